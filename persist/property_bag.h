// The property bag a host hands a control when the control's settings are read or written: typed
// values under names compared without regard to case. A write whose value equals the default
// given with it stores nothing, and a read of an absent name yields the default, so a bag holds
// only what differs from a control's defaults.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class eBagKind : uint8_t { Bytes = 1, Int32 = 2, Int16 = 3, Boolean = 4, Float = 5, Picture = 6 };

// One stored value. Numbers of every kind live in `number` (Boolean as 0 or 1) or `real`; a
// picture is the bytes of an image file the system's picture loader reads (icon, cursor, bitmap,
// GIF...), and an empty one is no picture.
struct sBagValue {
    eBagKind kind = eBagKind::Int32;
    int32_t number = 0;
    float real = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const sBagValue& o) const noexcept;
    bool operator!=(const sBagValue& o) const noexcept { return !(*this == o); }
};

class cPropertyBag {
public:
    struct sEntry {
        std::string name;
        sBagValue value;
    };

    // Reads convert between the numeric kinds the way a variant would (a stored 16-bit value read
    // as 32-bit, a Boolean read as a number gives -1 for true); a stored value of another family
    // (bytes asked as a number, or the reverse) counts as absent.
    int32_t ReadInt32(const std::string& name, int32_t defaultValue) const;
    int16_t ReadInt16(const std::string& name, int16_t defaultValue) const;
    bool ReadBoolean(const std::string& name, bool defaultValue) const;
    float ReadFloat(const std::string& name, float defaultValue) const;
    std::vector<uint8_t> ReadBytes(const std::string& name, const std::vector<uint8_t>& defaultValue = {}) const;
    // Empty when there is none.
    std::vector<uint8_t> ReadPicture(const std::string& name) const;

    void WriteInt32(const std::string& name, int32_t value, int32_t defaultValue);
    void WriteInt16(const std::string& name, int16_t value, int16_t defaultValue);
    void WriteBoolean(const std::string& name, bool value, bool defaultValue);
    void WriteFloat(const std::string& name, float value, float defaultValue);
    // Byte arrays have no default: they are always stored, empty ones too.
    void WriteBytes(const std::string& name, std::vector<uint8_t> value);
    // The default of a picture is none: an empty picture is not stored.
    void WritePicture(const std::string& name, std::vector<uint8_t> imageFile);

    // Whatever kind, as stored; null when absent.
    const sBagValue* Find(const std::string& name) const noexcept;
    bool Contains(const std::string& name) const noexcept { return Find(name) != nullptr; }
    // Stores a value as it is (form files and tests); replaces an entry of the same name.
    void Put(const std::string& name, sBagValue value);
    void Remove(const std::string& name) noexcept;
    void Clear() noexcept { m_entries.clear(); }

    // In the order first written.
    const std::vector<sEntry>& Entries() const noexcept { return m_entries; }
    bool operator==(const cPropertyBag& o) const noexcept {
        return m_entries.size() == o.m_entries.size() && pvSame(o);
    }

    // ASCII letters compare without regard to case; other bytes exactly.
    static bool SameName(const std::string& a, const std::string& b) noexcept;

private:
    bool pvSame(const cPropertyBag& o) const noexcept;
    void pvStoreUnlessDefault(const std::string& name, sBagValue value, const sBagValue& defaultValue);
    std::vector<sEntry> m_entries;
};

} // namespace host
