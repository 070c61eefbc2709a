// The owner of a HANDLE: either failure value holds none, and a real handle is closed once.
#include "caserun/platform/system/owned_handle.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "caserun/platform/native/win32.hpp"

namespace {

using caserun::platform::OwnedHandle;
namespace win32 = caserun::platform::win32;

// The call fails for a handle that is not open, which makes it a probe; the flags themselves are
// not used.
bool is_open(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != 0;
}

TEST(OwnedHandle, TheNullHandleAndInvalidHandleValueHoldNone) {
    // Windows functions differ in how they report failure: CreateEventW returns null, CreateFileW
    // returns INVALID_HANDLE_VALUE. The view and the owner taken from it must both read either as
    // empty.
    for (HANDLE failed : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
        win32::Handle handle(failed);
        EXPECT_FALSE(handle.valid());
        EXPECT_FALSE(handle.take().is_open());
    }
}

TEST(OwnedHandle, TheLastHolderClosesOnceAndAMoveLeavesNone) {
    // An unnamed event is just a cheap real handle here; it is never signalled or waited on.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        win32::Handle view(event);
        OwnedHandle first = view.take();
        EXPECT_FALSE(view.valid());
        OwnedHandle second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(win32::handle_of(second), event);
        EXPECT_TRUE(is_open(event));
    }
    EXPECT_FALSE(is_open(event));
}

}  // namespace
