#pragma once
// Whole-file reading and safe replacement. A replaced file is written to a
// temporary name beside it, flushed to disk and renamed over the old one, so
// a failure at any point leaves the previous file intact.
#include <string>
#include <string_view>

// The bytes of the file; false (with `error` set when given) when it cannot
// be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Writes the bytes to path + "~tmp", fsyncs it, renames it over `path` and
// fsyncs the folder. Returns false (with `error` set when given) and removes
// the temporary file when any step fails; the old file is then untouched.
bool ReplaceFileSafely(const std::string& path, std::string_view bytes, std::string* error = nullptr);
