/*
 * Formats printf-style text into strings of any length and builds the assertion error from it.
 */
#include "Exception.h"

#include <cstdio>
#include <vector>

namespace ftn {

std::string FormatV(const char* fmt, va_list args)
{
    // The first pass consumes its argument list, so it gets a copy and `args` stays fresh for the
    // second. A 255-character result still fits `small`; 256 goes to the heap.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return fmt;
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

void AssertionFailure(const char* unit, int line)
{
    throw EAssertionFailed(Format("Assertion failure (%s, line %d)", unit, line));
}

}  // namespace ftn
