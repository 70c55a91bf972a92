#pragma once
// Exception types that stand in for the classes of the original runtime
// library. Every error the program raises derives from Exception, so the
// outermost handler can show any of them with one catch.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// An internal contract was broken ("Assertion failure", "0002 Untested case").
// Never raised for bad data: data errors are EGIS_Exception.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: the operation stops and no message is shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};

// A text that is not a number, date or other value it was meant to be.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A Variant that cannot be converted or combined as asked.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

// Integer or floating division by zero in Variant arithmetic.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception("Division by zero") {}
    using Exception::Exception;
};

// Raises EAssertionFailed with the text when the condition is false. Use for
// contracts between units, never for checks on file or user data.
inline void GisAssert(bool condition, const char* text = "Assertion failure")
{
    if (!condition)
        throw EAssertionFailed(text);
}
