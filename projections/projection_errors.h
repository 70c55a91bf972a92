#pragma once
// How the legacy datum and projection code raises its kernel messages, and
// the case-free key under which its lists file codes.
#include <string>

#include "kernel/gis_messages.h"

// Raises EGIS_Exception with the message text, a name for its "%s" and an
// integer for its "%d".
[[noreturn]] void GisProjectionRaise(const std::string& message, const std::string& name, int value);
// Raises EGIS_Exception named with the value as the platform writes floats.
[[noreturn]] void GisProjectionRaiseValue(const std::string& message, double value);
// The upper-cased code: codes compare without regard to case.
std::string GisProjectionKey(const std::string& code);
