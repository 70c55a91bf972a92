#pragma once
// Errors of the model's own containers. They stand apart from the kernel's
// EGIS_Exception: a bad index here is a programming error of a caller, not
// bad data in a file.
#include "platform/errors.h"

// Raised by the integer lists for an index outside the list or a rejected
// duplicate.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Raised by the hashed lists for a slot outside the container or a slot whose
// entry was deleted.
class EDIContainerError : public Exception {
public:
    using Exception::Exception;
};
