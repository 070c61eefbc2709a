// Whether this test is built under AddressSanitizer, whose runtime takes a fault in a child
// process itself (its own report and status) before any handler of the library sees it.
#pragma once

namespace platform_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace platform_test
