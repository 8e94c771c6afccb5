/*
 * Keeps the bag's entries in one vector in the order first written and finds a name by a linear
 * scan with SameName. Numeric and picture writes go through pvStoreUnlessDefault, which removes
 * the entry when the value equals the default given with it and stores it otherwise. Byte arrays
 * go straight to Put. Each Read finds the entry, converts between the numeric kinds, and falls
 * back to the caller's default when the entry is absent, of another family, or out of range. Bag
 * equality compares entries position by position.
 */
#include "persist/property_bag.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace host {

namespace {

bool IsNumeric(eBagKind k) {
    return k == eBagKind::Int32 || k == eBagKind::Int16 || k == eBagKind::Boolean || k == eBagKind::Float;
}

sBagValue Number(eBagKind kind, int32_t n) {
    sBagValue v;
    v.kind = kind;
    v.number = n;
    return v;
}

// A float to an integer as a variant conversion does: rounded half to even, and out-of-range
// values, which the conversion would refuse, counted as absent by the caller.
bool FloatToInt(float f, int64_t lo, int64_t hi, int32_t& out) {
    if (!std::isfinite(f))
        return false;
    const double r = std::nearbyint(double(f));
    // The range check is done in double before the cast, because converting an out-of-range double
    // to int32_t is undefined; for example, 40000.0 against the Int16 bounds returns false.
    if (r < double(lo) || r > double(hi))
        return false;
    out = int32_t(r);
    return true;
}

} // namespace

bool sBagValue::operator==(const sBagValue& o) const noexcept {
    if (kind != o.kind)
        return false;
    switch (kind) {
    case eBagKind::Bytes:
    case eBagKind::Picture:
        return bytes == o.bytes;
    case eBagKind::Float:
        // memcmp makes a NaN equal to one with the same bits, although NaN != NaN. The == test
        // makes +0 and -0 equal, so a -0 written against a default of 0 is not stored.
        return std::memcmp(&real, &o.real, sizeof real) == 0 || real == o.real;
    default:
        return number == o.number;
    }
}

// Only A to Z are folded, by adding 32, so "Caption" matches "CAPTION", but bytes of 128 and
// above, such as UTF-8 letters, must match exactly.
bool cPropertyBag::SameName(const std::string& a, const std::string& b) noexcept {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

const sBagValue* cPropertyBag::Find(const std::string& name) const noexcept {
    for (const sEntry& e : m_entries)
        if (SameName(e.name, name))
            return &e.value;
    return nullptr;
}

void cPropertyBag::Put(const std::string& name, sBagValue value) {
    for (sEntry& e : m_entries)
        if (SameName(e.name, name)) {
            // The stored spelling of the name and its position are kept; only the value is
            // replaced.
            e.value = std::move(value);
            return;
        }
    m_entries.push_back({name, std::move(value)});
}

void cPropertyBag::Remove(const std::string& name) noexcept {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (SameName(it->name, name)) {
            m_entries.erase(it);
            return;
        }
}

// Only operator== calls this, after it has checked that the sizes are equal, so o.m_entries[i] is
// in range. Because entries are compared by position, the same entries in another order make the
// bags unequal.
bool cPropertyBag::pvSame(const cPropertyBag& o) const noexcept {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!SameName(m_entries[i].name, o.m_entries[i].name) || m_entries[i].value != o.m_entries[i].value)
            return false;
    return true;
}

void cPropertyBag::pvStoreUnlessDefault(const std::string& name, sBagValue value, const sBagValue& defaultValue) {
    // A bag is written afresh on every save, so a value back at its default must not linger.
    if (value == defaultValue)
        Remove(name);
    else
        Put(name, std::move(value));
}

int32_t cPropertyBag::ReadInt32(const std::string& name, int32_t defaultValue) const {
    const sBagValue* v = Find(name);
    if (!v || !IsNumeric(v->kind))
        return defaultValue;
    if (v->kind == eBagKind::Boolean)
        return v->number ? -1 : 0;
    int32_t n = defaultValue;
    if (v->kind == eBagKind::Float)
        return FloatToInt(v->real, INT32_MIN, INT32_MAX, n) ? n : defaultValue;
    return v->number;
}

int16_t cPropertyBag::ReadInt16(const std::string& name, int16_t defaultValue) const {
    const sBagValue* v = Find(name);
    if (!v || !IsNumeric(v->kind))
        return defaultValue;
    if (v->kind == eBagKind::Boolean)
        return v->number ? int16_t(-1) : int16_t(0);
    int32_t n = v->number;
    if (v->kind == eBagKind::Float && !FloatToInt(v->real, INT16_MIN, INT16_MAX, n))
        return defaultValue;
    // A stored Int32 of 70000 read as Int16 yields the default; it is not truncated.
    return n < INT16_MIN || n > INT16_MAX ? defaultValue : int16_t(n);
}

bool cPropertyBag::ReadBoolean(const std::string& name, bool defaultValue) const {
    const sBagValue* v = Find(name);
    if (!v || !IsNumeric(v->kind))
        return defaultValue;
    // Any nonzero number reads as true, including an Int16 of 5 or a float NaN.
    return v->kind == eBagKind::Float ? v->real != 0 : v->number != 0;
}

float cPropertyBag::ReadFloat(const std::string& name, float defaultValue) const {
    const sBagValue* v = Find(name);
    if (!v || !IsNumeric(v->kind))
        return defaultValue;
    if (v->kind == eBagKind::Float)
        return v->real;
    if (v->kind == eBagKind::Boolean)
        return v->number ? -1.f : 0.f;
    // Large integers may round in the conversion; for example, 16777217 reads as 16777216.0f.
    return float(v->number);
}

std::vector<uint8_t> cPropertyBag::ReadBytes(const std::string& name, const std::vector<uint8_t>& defaultValue) const {
    const sBagValue* v = Find(name);
    return v && v->kind == eBagKind::Bytes ? v->bytes : defaultValue;
}

std::vector<uint8_t> cPropertyBag::ReadPicture(const std::string& name) const {
    const sBagValue* v = Find(name);
    return v && v->kind == eBagKind::Picture ? v->bytes : std::vector<uint8_t>();
}

void cPropertyBag::WriteInt32(const std::string& name, int32_t value, int32_t defaultValue) {
    pvStoreUnlessDefault(name, Number(eBagKind::Int32, value), Number(eBagKind::Int32, defaultValue));
}

void cPropertyBag::WriteInt16(const std::string& name, int16_t value, int16_t defaultValue) {
    pvStoreUnlessDefault(name, Number(eBagKind::Int16, value), Number(eBagKind::Int16, defaultValue));
}

void cPropertyBag::WriteBoolean(const std::string& name, bool value, bool defaultValue) {
    // True is stored as 1, so reads as a number still give -1 for it.
    pvStoreUnlessDefault(name, Number(eBagKind::Boolean, value ? 1 : 0),
                         Number(eBagKind::Boolean, defaultValue ? 1 : 0));
}

void cPropertyBag::WriteFloat(const std::string& name, float value, float defaultValue) {
    sBagValue v, d;
    v.kind = d.kind = eBagKind::Float;
    v.real = value;
    d.real = defaultValue;
    pvStoreUnlessDefault(name, std::move(v), d);
}

void cPropertyBag::WriteBytes(const std::string& name, std::vector<uint8_t> value) {
    sBagValue v;
    v.kind = eBagKind::Bytes;
    v.bytes = std::move(value);
    // This bypasses pvStoreUnlessDefault, so even an empty array leaves an entry.
    Put(name, std::move(v));
}

void cPropertyBag::WritePicture(const std::string& name, std::vector<uint8_t> imageFile) {
    // `none` is a picture with no bytes, so an empty imageFile equals it and any earlier entry is
    // removed.
    sBagValue v, none;
    v.kind = none.kind = eBagKind::Picture;
    v.bytes = std::move(imageFile);
    pvStoreUnlessDefault(name, std::move(v), none);
}

} // namespace host
