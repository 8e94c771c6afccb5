// The shared object of a container's controls: the sorted registry, the mouse hand-over between
// instances, and what ManageGDIToken does where there is no window or no GDI+.
#include "control/cross_comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A control as the shared object sees it: counts the calls it receives.
class cFakeControl : public ICrossComm {
public:
    std::shared_ptr<cCrossComm> CrossTalkClass() const noexcept override { return nullptr; }
    void ReleaseMouseCapture() noexcept override { ++releases; }
    uintptr_t Id() const { return CrossCommIdentity(this); }
    int releases = 0;
};

using Ids = std::vector<intptr_t>;

TEST(CrossCommRegistry, KeepsIdentitiesSortedAndUnique) {
    cCrossComm comm;
    comm.AddRef(300);
    comm.AddRef(100);
    comm.AddRef(200);
    EXPECT_EQ(comm.RegisteredInstances(), (Ids{100, 200, 300}));
    comm.AddRef(200);
    comm.AddRef(0);
    EXPECT_EQ(comm.RegisteredInstances(), (Ids{100, 200, 300}));
    comm.RemoveRef(100);
    EXPECT_EQ(comm.RegisteredInstances(), (Ids{200, 300}));
    comm.RemoveRef(999);
    EXPECT_EQ(comm.RegisteredInstances(), (Ids{200, 300}));
    comm.RemoveRef(300);
    comm.RemoveRef(200);
    EXPECT_TRUE(comm.RegisteredInstances().empty());
}

TEST(CrossCommRegistry, OrderIsSignedAndSurvivesManyInsertions) {
    cCrossComm comm;
    // Insert in a scrambled order, with values on both sides of zero.
    Ids want;
    for (int i = 0; i < 40; ++i) {
        const intptr_t v = intptr_t((i * 17) % 40) - 20;
        if (v != 0) {
            comm.AddRef(uintptr_t(v));
            want.push_back(v);
        }
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(comm.RegisteredInstances(), want);
    for (size_t i = 0; i < want.size(); i += 2)
        comm.RemoveRef(uintptr_t(want[i]));
    Ids left;
    for (size_t i = 1; i < want.size(); i += 2)
        left.push_back(want[i]);
    EXPECT_EQ(comm.RegisteredInstances(), left);
}

TEST(CrossCommCapture, HandOverReleasesThePreviousInstanceOnce) {
    cFakeControl a, b;
    cCrossComm comm;
    comm.AddRef(a.Id());
    comm.AddRef(b.Id());
    comm.CapturedControl(a.Id()); // from none: nobody to tell
    EXPECT_EQ(a.releases, 0);
    comm.CapturedControl(b.Id());
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(comm.CapturedControl(), b.Id());
    comm.CapturedControl(b.Id()); // the same again: nothing
    EXPECT_EQ(b.releases, 0);
    comm.RemoveRef(b.Id()); // clears without a call
    EXPECT_EQ(comm.CapturedControl(), 0u);
    EXPECT_EQ(b.releases, 0);
    comm.CapturedControl(a.Id());
    comm.CapturedControl(0); // giving the mouse up to nobody still tells the holder
    EXPECT_EQ(a.releases, 2);
}

TEST(CrossCommCapture, RemovingAnotherInstanceKeepsTheCapture) {
    cFakeControl a, b;
    cCrossComm comm;
    comm.AddRef(a.Id());
    comm.AddRef(b.Id());
    comm.CapturedControl(a.Id());
    comm.RemoveRef(b.Id());
    EXPECT_EQ(comm.CapturedControl(), a.Id());
    // An unregistered identity that holds the capture is still released by RemoveRef.
    cCrossComm other;
    other.CapturedControl(b.Id());
    other.RemoveRef(b.Id());
    EXPECT_EQ(other.CapturedControl(), 0u);
}

TEST(CrossCommGdiplus, NoWindowStartsNothing) {
    cCrossComm comm;
    const plat::sGdiplusCounts before = plat::GdiplusCallCounts();
    comm.ManageGDIToken(0);
    EXPECT_EQ(comm.gdiToken(), 0u);
    EXPECT_EQ(plat::GdiplusCallCounts().startups, before.startups);
}

} // namespace
