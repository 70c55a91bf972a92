#pragma once
// The kernel's one exception class for the errors it detects itself, with
// its message taken from the message table (kernel/gis_messages.h).
#include <memory>
#include <string>

#include "platform/errors.h"

// Formats a message text with a name and an integer, the way every kernel
// message is formatted: directives take the arguments in order, name first;
// "%s" needs the name and "%d" (also "%u", "%x") the integer, with the
// optional index ("%1:d"), left-justify flag, width and precision of the
// original runtime's Format, and "%%" is a percent sign. Arguments the text
// does not use are ignored. A text whose directives do not fit (a malformed
// directive, a directive of another kind, or one more directive than
// arguments) is returned exactly as given. The text itself never reaches
// printf-style formatting.
std::string GisFormatMessage(const std::string& text, const std::string& name, int value);

class EGIS_Exception : public Exception {
public:
    // `text` is the current text of a message variable (or a literal).
    EGIS_Exception(const std::string& text, const std::string& name, int value);
    // The numbered message (36 for "0036 ..."); an unknown number gives the
    // number itself as the text.
    EGIS_Exception(int number, const std::string& name, int value);

    const std::string& Name() const noexcept { return name_; }
    int Value() const noexcept { return value_; }

private:
    std::string name_;
    int value_;
};

// Frees an owned object and clears the owner; an empty owner is left alone.
template <class T>
void GisFreeObject(std::unique_ptr<T>& object) noexcept
{
    object.reset();
}
