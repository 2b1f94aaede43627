// Error classes of the FTN library and the printf-style message formatting they use.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace ftn {

// The base of every error the library raises: one line of text, nothing else.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A precondition of the caller was broken (a programming error, not bad input).
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A text that should hold a number or a date does not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An operating-system file operation failed; the text carries the system's reason.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// Raises EAssertionFailed with "Assertion failure (unit, line N)".
[[noreturn]] void AssertionFailure(const char* unit, int line);

}  // namespace ftn

// Checks a precondition; `unit` names the library unit the check belongs to.
#define FTN_ASSERT(cond, unit)                                \
    do {                                                      \
        if (!(cond)) ::ftn::AssertionFailure(unit, __LINE__); \
    } while (0)
