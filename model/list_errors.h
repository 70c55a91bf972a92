#pragma once
// Errors of the model's own containers. They stand apart from the kernel's
// EGIS_Exception: a bad index here is a programming error of a caller, not
// bad data in a file.
#include <stdexcept>
#include <string>

// Raised by the integer lists for an index outside the list or a rejected
// duplicate.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by the hashed lists for a slot outside the container or a slot whose
// entry was deleted.
class EDIContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
