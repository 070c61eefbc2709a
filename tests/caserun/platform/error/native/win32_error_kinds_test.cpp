// The categories of Win32 error codes.
#include "caserun/platform/error/native/win32_error_kinds.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using caserun::platform::ErrorKind;

namespace {

// Codes that callers handle alike share a kind, such as 2 and 3 for NotFound or 109 and 232 for
// BrokenPipe. A code without a category must come back as Uncategorized, not as an error or a
// neighbour's kind.
TEST(Win32ErrorKinds, MapsCodesToCategories) {
    // The codes are 64 bits wide, so 0xC0000005 stays a positive number instead of turning
    // negative as it would in 32 bits.
    const std::vector<std::pair<std::int64_t, ErrorKind>> table = {
        {2, ErrorKind::NotFound},          {3, ErrorKind::NotFound},
        {5, ErrorKind::PermissionDenied},  {87, ErrorKind::InvalidInput},
        {109, ErrorKind::BrokenPipe},      {232, ErrorKind::BrokenPipe},
        {80, ErrorKind::AlreadyExists},    {183, ErrorKind::AlreadyExists},
        {112, ErrorKind::StorageFull},     {39, ErrorKind::StorageFull},
        {8, ErrorKind::OutOfMemory},       {145, ErrorKind::DirectoryNotEmpty},
        {267, ErrorKind::NotADirectory},   {206, ErrorKind::InvalidFilename},
        {258, ErrorKind::TimedOut},        {120, ErrorKind::Unsupported},
        {10035, ErrorKind::WouldBlock},    {10061, ErrorKind::ConnectionRefused},
        {193, ErrorKind::Uncategorized},   {0, ErrorKind::Uncategorized},
        {-1, ErrorKind::Uncategorized},    {0xC0000005LL, ErrorKind::Uncategorized},
    };
    // EXPECT keeps the loop going, so one run shows every wrong row.
    for (const auto& [code, kind] : table) {
        EXPECT_EQ(caserun::platform::win32_error_kind(code), kind)
            << code << " gave " << caserun::platform::kind_name(caserun::platform::win32_error_kind(code));
    }
}

}  // namespace
