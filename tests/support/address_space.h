// Whether a test may limit the address space of the tool it runs (ulimit -v).
#ifndef TIVORNA_TESTS_SUPPORT_ADDRESS_SPACE_H
#define TIVORNA_TESTS_SUPPORT_ADDRESS_SPACE_H

namespace test_support {

// The sanitizers' shadow memory needs more address space than any limit set here.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_limits_hold = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool address_space_limits_hold = false;
#else
constexpr bool address_space_limits_hold = true;
#endif
#else
constexpr bool address_space_limits_hold = true;
#endif

}  // namespace test_support

#endif
