#pragma once
// Small text helpers for the UTF-8 strings the program keeps in memory.
// Case folding is Unicode-aware, so Polish letters compare and upper-case
// like their Latin cousins (ą ~ Ą).
#include <string>
#include <string_view>

// Trimming removes every character up to and including the blank (control
// characters too), as the original runtime's Trim did.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

std::string Utf8Upper(std::string_view text);
std::string Utf8Lower(std::string_view text);
// <0, 0, >0 after folding case of both texts.
int Utf8CompareNoCase(std::string_view a, std::string_view b);
bool Utf8SameText(std::string_view a, std::string_view b);

// ASCII-only folding, for keywords and file extensions.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool AsciiSameText(std::string_view a, std::string_view b);
bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix);
bool AsciiEndsWithNoCase(std::string_view text, std::string_view suffix);

bool IsValidUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);
