#pragma once
// The place of a call, taken where the call is written: give a parameter
// `tCallSite _where = tCallSite::current()` and the caller's file, line and
// function arrive with every call. Made from the compilers' own built-ins,
// which gcc and clang both have (the standard library's source_location is
// not there for every compiler that builds this code).
#include <cstdint>

struct tCallSite {
    static constexpr tCallSite current(const char* _file = __builtin_FILE(), std::uint32_t _line = __builtin_LINE(),
                                       const char* _function = __builtin_FUNCTION()) noexcept {
        return tCallSite{_file, _line, _function};
    }

    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr std::uint32_t line() const noexcept { return m_line; }
    constexpr const char* function_name() const noexcept { return m_function; }

    const char* m_file = "";
    std::uint32_t m_line = 0;
    const char* m_function = "";
};
