#pragma once
// What the check of a map's files, made when its layer opens, found wrong
// in them, as the user reads it: the file at fault and why, in one
// sentence. The load and the save of a layer tell it alike.
#include <exception>
#include <optional>
#include <string>

struct TWadaPlikuMapy {
    std::string Plik;  // the file whose bytes are wrong
    std::string Tekst; // "Plik … jest uszkodzony (obiekt nr 42)." and the like
};

// The fault that `e` reports, or nothing for an exception of another kind.
std::optional<TWadaPlikuMapy> OpiszWadePlikuMapy(const std::exception& e);
