#pragma once
// The byte level of the serializer's files: printing a tree in the format
// that report files have (indentation, CR LF line ends, empty elements,
// character references for what the declared encoding cannot hold),
// decoding a file's declared encoding, number texts, and replacing a file
// safely.
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace xmltext {

struct TPrintOptions {
    std::string encoding = "ISO-8859-1";
    std::string standalone = "yes";
    bool wellFormated = false;
};

// The document's text: the declaration, then the tree; every line ends with
// CR LF. Raises EConvertError for an encoding it cannot write. The tree is
// walked without recursion, so that no depth exhausts the stack.
std::string PrintDocument(const pugi::xml_document& document, const TPrintOptions& options);

// False for an encoding that the printer cannot write.
bool CanPrintEncoding(const std::string& encoding);

struct Charset;

// For each byte, the kinds of text in which the printer copies it as it is.
enum : unsigned char { kPlainRaw = 1, kPlainText = 2, kPlainAttribute = 4 };
constexpr std::array<unsigned char, 256> MakePlainBytes()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool raw = c < 0x80 && c != '\r' && c != '\n';
        const bool text = raw && c != '&' && c != '<' && c != '>';
        const bool attribute = text && c != '"' && c != '\t';
        t[static_cast<size_t>(c)] = static_cast<unsigned char>((raw ? kPlainRaw : 0) | (text ? kPlainText : 0) |
                                                               (attribute ? kPlainAttribute : 0));
    }
    return t;
}
inline constexpr std::array<unsigned char, 256> kPlainBytes = MakePlainBytes();

// The printer's output: appends of a few bytes each, millions of them for
// a large report, so the common path is a bounds check and a copy into
// room already made rather than a call into std::string.
class TTextSink {
public:
    // The capacity is reserved at once, but opened for writing a piece at
    // a time: zeroing a piece just before it is written keeps it in cache.
    explicit TTextSink(size_t capacity)
    {
        buf_.reserve(capacity);
        Grow(0);
    }

    TTextSink& operator+=(char c)
    {
        if (p_ == end_)
            Grow(1);
        *p_++ = c;
        return *this;
    }
    TTextSink& operator+=(std::string_view s)
    {
        append(s.data(), s.size());
        return *this;
    }
    void append(const char* data, size_t n)
    {
        if (static_cast<size_t>(end_ - p_) < n)
            Grow(n);
        std::memcpy(p_, data, n);
        p_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    // Indentation: a handful of spaces, copied rather than set.
    void Spaces(size_t n)
    {
        static constexpr char kSpaces[] = "                                                                ";
        constexpr size_t kCount = sizeof kSpaces - 1;
        for (; n > kCount; n -= kCount)
            append(kSpaces, kCount);
        append(kSpaces, n);
    }
    size_t size() const { return static_cast<size_t>(p_ - buf_.data()); }
    std::string Take()
    {
        buf_.resize(size());
        p_ = end_ = nullptr;
        return std::move(buf_);
    }

private:
    void Grow(size_t n);

    std::string buf_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

// Prints a document as it is made, element by element, without a tree in
// between: the bytes are those that PrintDocument gives for the tree that
// the same calls would have built. Names given to Open must live until the
// element is closed.
class TTextWriter {
public:
    // Writes the declaration. Raises EConvertError for an encoding it cannot
    // write.
    explicit TTextWriter(const TPrintOptions& options);

    void Open(std::string_view name)
    {
        BeginChild(true);
        out_ += '<';
        out_ += name;
        stack_.push_back({name, false});
    }
    // Only before the element's first child.
    void Attribute(std::string_view name, std::string_view value)
    {
        out_ += ' ';
        out_ += name;
        out_.append("=\"", 2);
        if (Plain(value, kPlainAttribute))
            out_ += value;
        else
            Escaped(value, true);
        out_ += '"';
    }
    void Text(std::string_view value)
    {
        BeginChild(false);
        if (Plain(value, kPlainText))
            out_ += value;
        else
            Escaped(value, false);
        EndChild(false);
    }
    void CData(std::string_view value);
    void Comment(std::string_view value);
    void Instruction(std::string_view name, std::string_view value);
    // A node that prints nothing (a declaration or document type inside
    // the tree) but still counts as a child.
    void Nothing()
    {
        BeginChild(false);
        EndChild(false);
    }
    void Close()
    {
        const Level level = stack_.back();
        stack_.pop_back();
        if (!level.hasChildren) {
            out_.append("/>", 2);
        } else {
            out_.append("</", 2);
            out_ += level.name;
            out_ += '>';
        }
        EndChild(true);
    }
    // The text; the writer is spent.
    std::string Take();

private:
    struct Level {
        std::string_view name;
        bool hasChildren;
    };
    static bool Plain(std::string_view s, unsigned char kind)
    {
        return std::all_of(s.begin(), s.end(),
                           [kind](char c) { return (kPlainBytes[static_cast<unsigned char>(c)] & kind) != 0; });
    }

    // Block children (elements, raw sections) of an indented document
    // stand on lines of their own.
    void BeginChild(bool block)
    {
        if (stack_.empty())
            return;
        Level& parent = stack_.back();
        if (!parent.hasChildren)
            out_ += '>';
        if (block && wellFormated_) {
            if (!parent.hasChildren)
                NewLine(stack_.size() - 1);
            out_.append("  ", 2);
        }
        parent.hasChildren = true;
    }
    void EndChild(bool block)
    {
        if (stack_.empty())
            out_.append("\r\n", 2);
        else if (block && wellFormated_)
            NewLine(stack_.size() - 1);
    }
    void NewLine(size_t depth)
    {
        out_.append("\r\n", 2);
        out_.Spaces(depth * 2);
    }

    void Escaped(std::string_view s, bool attribute);
    void Raw(std::string_view s);
    void Encode(std::string_view s, size_t& i, bool references);
    size_t LineEnd(std::string_view s, size_t i);
    size_t CopyPlain(std::string_view s, size_t i, unsigned char kind);

    TTextSink out_;
    const Charset* cs_;
    bool wellFormated_;
    std::vector<Level> stack_;
};

// How a document's bytes become UTF-8: from start on (past a byte-order
// mark) as they are, or through the table of the 8-bit character set that
// it declares (the UTF-8 text of each byte). Raises EConvertError for an
// encoding it cannot read.
// The deepest nesting of elements a document may have. Report files nest a
// few dozen levels; the limit keeps every reader and printer of the tree
// within its stack.
inline constexpr int kMaxDocumentDepth = 1000;

// What both readers refuse alike before either looks at a document, so
// that they agree: NUL bytes, character references to characters that XML
// does not allow (NUL, surrogates, beyond U+10FFFF, control characters),
// and elements nested deeper than kMaxDocumentDepth. The text is the
// document's bytes in any encoding that keeps ASCII as it is. Empty when
// the document passes; else the reason, with the byte offset.
std::string CheckDocumentText(std::string_view text);

struct TDocumentBytes {
    std::string declared; // "UTF-8" when none is declared
    size_t start = 0;
    const std::array<std::string, 256>* table = nullptr;
};
TDocumentBytes ReadDocumentBytes(std::string_view text);

// The text in UTF-8, converted from the encoding that its declaration (or
// byte-order mark) names; declared receives that name ("UTF-8" when none is
// declared). Raises EConvertError for an encoding it cannot read.
std::string DecodeDocument(const std::string& bytes, std::string& declared);

// Lines split at CR LF, LF or CR and joined again with CR LF after each.
std::string NormalizeLines(std::string_view text);

} // namespace xmltext
