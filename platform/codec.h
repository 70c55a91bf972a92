#pragma once
// Code pages at the file and database boundaries. In memory all text is
// UTF-8; files keep their encodings (DBF in the layer's code page, report
// files ISO-8859-2, the files written in the system code page CP1250), and
// are converted here. Code pages are named by their Windows numbers.
#include <string>
#include <string_view>

constexpr int kCodePageUtf16LE = 1200;
constexpr int kCodePageUtf16BE = 1201;
constexpr int kCodePageIso8859_2 = 28592;
constexpr int kCodePageUtf8 = 65001;
// The system code page of the original program (Polish Windows).
constexpr int kCodePageSystem = 1250;

// True for the code pages the program converts: 1250-1258, 852, 437,
// 28591-28599 (ISO-8859-1..9), 65001, 1200, 1201 and the multibyte pages
// that iconv knows under "CP<number>".
bool CodePageSupported(int codePage);

// The number of a code page from a name ("CP1250", "windows-1250",
// "ISO-8859-2", "latin2", "UTF-8", "utf8", "UTF-16", "852", "IBM852"),
// compared without regard to case; 0 for a name it does not know.
int CodePageFromName(std::string_view name);

// The canonical name of a code page ("windows-1250", "ISO-8859-2", "UTF-8").
std::string CodePageName(int codePage);

// Bytes in the code page to UTF-8. Bytes that the code page leaves undefined
// map to the control character of the same number (as Windows does), so
// that decoding and encoding again gives the bytes back; invalid sequences
// of multibyte pages become U+FFFD. Raises EConvertError for an unsupported
// code page.
std::string DecodeCodePage(std::string_view bytes, int codePage);

// UTF-8 to bytes in the code page; characters the page cannot hold become
// `replacement`. Invalid UTF-8 input bytes are read as CP1252 characters, so
// nothing is dropped silently. Raises EConvertError for an unsupported page.
std::string EncodeCodePage(std::string_view utf8, int codePage, char replacement = '?');

// Bytes from one code page to another (through Unicode); the bytes are
// returned unchanged when the pages are equal.
std::string ConvertCodePage(std::string_view bytes, int from, int to);

// For reading files that may already have been saved as UTF-8: bytes that
// are valid UTF-8 and not plain ASCII are taken as they are, everything else
// is decoded from the code page.
std::string DecodeTolerant(std::string_view bytes, int codePage);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
