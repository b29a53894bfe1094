#pragma once
// Whether this build runs under the address sanitizer, with GCC's and
// Clang's ways of telling: QV_ADDRESS_SANITIZER for the preprocessor,
// platform::kAddressSanitizer for code.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
#define QV_ADDRESS_SANITIZER 0
#endif

namespace platform {

constexpr bool kAddressSanitizer = QV_ADDRESS_SANITIZER != 0;

}  // namespace platform
