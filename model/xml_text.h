#pragma once
// The byte level of the serializer's files: printing a tree in the format
// that report files have (indentation, CR LF line ends, empty elements,
// character references for what the declared encoding cannot hold),
// decoding a file's declared encoding, number texts, and replacing a file
// safely.
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace xmltext {

struct TPrintOptions {
    std::string encoding = "ISO-8859-1";
    std::string standalone = "yes";
    bool wellFormated = false;
};

// The document's text: the declaration, then the tree; every line ends with
// CR LF. Raises EConvertError for an encoding it cannot write.
std::string PrintDocument(const pugi::xml_document& document, const TPrintOptions& options);

// The text in UTF-8, converted from the encoding that its declaration (or
// byte-order mark) names; declared receives that name ("UTF-8" when none is
// declared). Raises EConvertError for an encoding it cannot read.
std::string DecodeDocument(const std::string& bytes, std::string& declared);

// Lines split at CR LF, LF or CR and joined again with CR LF after each.
std::string NormalizeLines(std::string_view text);

} // namespace xmltext
