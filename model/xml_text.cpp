/*
 * Turns a pugixml tree into the bytes of a document in its declared encoding, and turns document
 * bytes back into UTF-8. PrintDocument looks up the character set, then lets a Printer walk the
 * nodes and append to a Sink, which hands over the finished string at the end. DecodeDocument
 * finds the declared name and maps the bytes through the same character sets, read in the other
 * direction. Those sets are built on first use and shared by both directions, behind a mutex.
 * NormalizeLines stands apart and only rewrites line ends.
 */
#include "model/xml_text.h"

#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace xmltext {

namespace {

// An 8-bit character set: the UTF-8 text of each byte and the way back.
struct Charset {
    // An empty entry stands for a byte that decoded to nothing; DecodeDocument writes U+FFFD in
    // its place.
    std::array<std::string, 256> decode;
    // Keyed by code point. Where two bytes decode to the same character, emplace keeps the first,
    // so the lower byte is the one printed.
    std::unordered_map<uint32_t, unsigned char> encode;
};

// Does not check cp: surrogates or values beyond U+10FFFF would be encoded like any other number.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; answers its length, 0 when invalid.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass the
    // test for ASCII below.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len = 0;
    // The smallest code point that needs a sequence of this length. It exposes overlong forms: C0
    // 80 decodes to 0, which is below 0x80, and is refused.
    uint32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above cannot begin a sequence.
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Surrogates are refused even when their bits are well formed, as UTF-8 has no place for them.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::unique_ptr<Charset> BuildCharset(int codePage)
{
    auto cs = std::make_unique<Charset>();
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        std::string& utf8 = cs->decode[static_cast<size_t>(byte)];
        utf8 = DecodeCodePage(std::string_view(&in, 1), codePage);
        uint32_t cp = 0;
        // The lengths agree only if the byte decoded to exactly one valid character. Other bytes
        // get no way back, so the printer never writes them for a character.
        if (DecodeUtf8(utf8, 0, cp) == utf8.size())
            cs->encode.emplace(cp, static_cast<unsigned char>(byte));
    }
    return cs;
}

// The 8-bit character sets that files declare; none for UTF-8, which passes
// through.
const Charset* FindCharset(std::string_view name, bool& utf8)
{
    // The lock is held while a table is built, so threads asking for the same code page wait for
    // one table. Entries are never removed and each Charset has its own allocation, so the
    // returned pointer stays valid when the map grows and may be used without the lock.
    static std::mutex mutex;
    static std::unordered_map<int, std::unique_ptr<Charset>> cache;
    const int codePage = CodePageFromName(name);
    utf8 = codePage == kCodePageUtf8;
    if (utf8)
        return nullptr;
    // UTF-16 is refused because a Charset has one entry per single byte. The exception leaves
    // before the cache is touched.
    if (codePage == 0 || codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE ||
        !CodePageSupported(codePage))
        throw EConvertError("Unsupported encoding \"" + std::string(name) + "\"");
    std::lock_guard lock(mutex);
    auto& slot = cache[codePage];
    if (!slot)
        slot = BuildCharset(codePage);
    return slot.get();
}

// Bytes that the printer copies as they are.
struct PlainTables {
    bool text[256];
    bool attribute[256];
    bool raw[256];
    PlainTables()
    {
        for (int c = 0; c < 256; ++c) {
            // CR and LF are plain in no table: the printer must see each one to write it as CR LF
            // or, in an attribute, as a reference.
            const bool ascii = c < 0x80 && c != '\r' && c != '\n';
            raw[c] = ascii;
            text[c] = ascii && c != '&' && c != '<' && c != '>';
            attribute[c] = text[c] && c != '"' && c != '\t';
        }
    }
};
const PlainTables kPlain;
const bool* const kPlainText = kPlain.text;
const bool* const kPlainAttribute = kPlain.attribute;
const bool* const kPlainRaw = kPlain.raw;

// The printer's output: appends of a few bytes each, millions of them for
// a large report, so the common path is a bounds check and a copy into
// room already made rather than a call into std::string.
class Sink {
public:
    // The capacity is reserved at once, but opened for writing a piece at
    // a time: zeroing a piece just before it is written keeps it in cache.
    explicit Sink(size_t capacity)
    {
        buf_.reserve(capacity);
        Grow(0);
    }

    Sink& operator+=(char c)
    {
        if (p_ == end_)
            Grow(1);
        *p_++ = c;
        return *this;
    }
    Sink& operator+=(std::string_view s)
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
        // Until here the string's length is that of the opened region, not of the text; this cuts
        // off the unwritten tail. The sink must not be appended to afterwards.
        buf_.resize(size());
        p_ = end_ = nullptr;
        return std::move(buf_);
    }

private:
    // Opens room for at least n more bytes. The string's size covers all opened bytes, while p_
    // marks the end of the text. With 262144 bytes opened and full, Grow(1) opens up to 524288.
    // Capacity at least doubles when exceeded, so repeated growth does not copy the text for every
    // piece.
    void Grow(size_t n)
    {
        constexpr size_t kPiece = 256 * 1024;
        // Taken as an offset before the reserve, which may move the buffer and leave p_ and end_
        // dangling; both are set anew below.
        const size_t used = p_ ? size() : 0;
        const size_t wanted = used + std::max(n, kPiece);
        if (wanted > buf_.capacity())
            buf_.reserve(std::max(buf_.capacity() * 2, wanted));
        buf_.resize(wanted);
        p_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }

    std::string buf_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

void AppendUtf8(Sink& out, uint32_t cp)
{
    std::string s;
    AppendUtf8(s, cp);
    out += s;
}

// Element and Node call each other down the tree, and everything goes to out in document order.
// The charset is borrowed and must outlive the printer; a null one means that the output is UTF-8.
class Printer {
public:
    Printer(const Charset* charset, bool wellFormated, size_t capacity)
        : out(capacity), cs_(charset), wf_(wellFormated)
    {
    }

    void Element(pugi::xml_node n, int depth)
    {
        out += '<';
        out += n.name();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            out += ' ';
            out += a.name();
            out += "=\"";
            Escaped(a.value(), true);
            out += '"';
        }
        const pugi::xml_node first = n.first_child();
        if (!first) {
            out += "/>";
            return;
        }
        out += '>';
        for (pugi::xml_node c = first; c; c = c.next_sibling()) {
            // Text, comments and instructions stay inline, because white space added around them
            // would become part of the element's content.
            const bool block = wf_ && (c.type() == pugi::node_element || c.type() == pugi::node_cdata);
            if (block) {
                // Only the first child needs a break before it, as each block child is followed by
                // one. That break is indented for the parent, so it serves both the closing tag
                // and, with two more spaces, the next block child. At depth 1 the children stand
                // at four spaces and the closing tag at two.
                if (c == first)
                    NewLine(depth);
                out += "  ";
            }
            Node(c, depth + 1);
            if (block)
                NewLine(depth);
        }
        out += "</";
        out += n.name();
        out += '>';
    }

    void Node(pugi::xml_node n, int depth)
    {
        switch (n.type()) {
        case pugi::node_element:
            Element(n, depth);
            break;
        case pugi::node_pcdata:
            Escaped(n.value(), false);
            break;
        case pugi::node_cdata: {
            // "]]>" cannot stand inside one section: split it over two.
            std::string_view v = n.value();
            out += "<![CDATA[";
            size_t pos;
            // The cut falls after the two brackets, so neither section holds the full mark: a]]>b
            // is printed as <![CDATA[a]]]]><![CDATA[>b]]>, which reads back as the same text.
            while ((pos = v.find("]]>")) != std::string_view::npos) {
                Raw(v.substr(0, pos + 2));
                out += "]]><![CDATA[";
                v.remove_prefix(pos + 2);
            }
            Raw(v);
            out += "]]>";
            break;
        }
        case pugi::node_comment:
            out += "<!--";
            Raw(n.value());
            out += "-->";
            break;
        case pugi::node_pi:
            out += "<?";
            out += n.name();
            if (*n.value()) {
                out += ' ';
                Raw(n.value());
            }
            out += "?>";
            break;
        // Declarations and document types inside the tree print nothing; PrintDocument writes its
        // own declaration from the options.
        default:
            break;
        }
    }

    Sink out;

private:
    void NewLine(int depth)
    {
        out += "\r\n";
        out.Spaces(static_cast<size_t>(depth) * 2);
    }

    // Characters that the encoding cannot hold become references in text;
    // raw sections have no such form and take a question mark.
    void Encode(std::string_view s, size_t& i, bool references)
    {
        uint32_t cp = 0;
        size_t len = DecodeUtf8(s, i, cp);
        // An invalid byte is replaced by U+FFFD and counts as one byte, so the caller's loop
        // always moves on and resumes at the next byte.
        if (!len) {
            cp = 0xFFFD;
            len = 1;
        }
        if (!cs_) {
            // A genuine U+FFFD in the text is three bytes long, so length 1 marks a replaced byte,
            // whose own bytes must not be copied.
            if (len == 1 && cp == 0xFFFD)
                AppendUtf8(out, cp);
            else
                out.append(s.substr(i, len));
        } else if (const auto it = cs_->encode.find(cp); it != cs_->encode.end()) {
            out += static_cast<char>(it->second);
        } else if (references) {
            // The number is decimal: the euro sign, U+20AC, becomes &#8364; in a set that lacks
            // it.
            out += "&#";
            out += std::to_string(cp);
            out += ';';
        } else {
            out += '?';
        }
        i += len;
    }

    // Line ends come out as CR LF whatever they were (LF, CR or CR LF), as
    // the document's lines are joined.
    size_t LineEnd(std::string_view s, size_t i)
    {
        out += "\r\n";
        // A CR LF pair is consumed as one, or it would come out as two line ends. The caller must
        // have found CR or LF at i.
        return s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? i + 2 : i + 1;
    }

    // Copies the bytes from i that need no care; answers where it stopped.
    size_t CopyPlain(std::string_view s, size_t i, const bool* plain)
    {
        size_t run = i;
        while (run < s.size() && plain[static_cast<unsigned char>(s[run])])
            ++run;
        out.append(s.data() + i, run - i);
        return run;
    }

    // Copies markup characters unescaped, as comments, instructions and CDATA have no escapes.
    // Whatever stops the plain run is either a line end or a byte from 0x80 up.
    void Raw(std::string_view s)
    {
        size_t i = 0;
        while ((i = CopyPlain(s, i, kPlainRaw)) < s.size()) {
            if (s[i] == '\r' || s[i] == '\n')
                i = LineEnd(s, i);
            else
                Encode(s, i, false);
        }
    }

    void Escaped(std::string_view s, bool attribute)
    {
        // In text, quotes and tabs are plain, so their cases below are reached for attributes
        // only. Encode and LineEnd move i themselves, which is why those branches skip the
        // increment at the end of the loop.
        const bool* plain = attribute ? kPlainAttribute : kPlainText;
        size_t i = 0;
        while ((i = CopyPlain(s, i, plain)) < s.size()) {
            const char c = s[i];
            if (static_cast<unsigned char>(c) >= 0x80) {
                Encode(s, i, true);
                continue;
            }
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
            case '\r':
                if (!attribute) {
                    i = LineEnd(s, i);
                    continue;
                }
                // A parser turns a literal tab or line break in an attribute value into a space;
                // as a reference the character survives being read back.
                out += c == '\n' ? "&#10;" : "&#13;";
                break;
            default:
                out += c;
            }
            ++i;
        }
    }

    const Charset* cs_;
    bool wf_;
};

// Reads the name from the XML declaration, with either kind of quote and with white space around
// the equals sign. The answer is empty when the declaration is missing, unfinished or names no
// encoding. The search ends at the first ?>, so the word encoding in the body is not mistaken for
// it.
std::string DeclaredEncoding(std::string_view text)
{
    if (text.substr(0, 5) != "<?xml")
        return {};
    const size_t end = text.find("?>");
    if (end == std::string_view::npos)
        return {};
    const std::string_view decl = text.substr(0, end);
    const size_t key = decl.find("encoding");
    if (key == std::string_view::npos)
        return {};
    size_t pos = key + 8;
    while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n'))
        ++pos;
    if (pos >= decl.size() || decl[pos] != '=')
        return {};
    ++pos;
    while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n'))
        ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\''))
        return {};
    const char quote = decl[pos];
    const size_t close = decl.find(quote, pos + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(decl.substr(pos + 1, close - pos - 1));
}

} // namespace

std::string PrintDocument(const pugi::xml_document& document, const TPrintOptions& options)
{
    bool utf8 = false;
    // With no encoding given, the text is written as UTF-8 and the declaration leaves the
    // attribute out. An unsupported name raises here, before any output is made.
    const Charset* cs = FindCharset(options.encoding.empty() ? "UTF-8" : options.encoding, utf8);
    // Documents of one program are alike in size: starting with room for
    // the largest one so far spares the copies of a growing buffer.
    static std::atomic<size_t> sizeHint{1 << 16};
    Printer printer(cs, options.wellFormated, sizeHint.load(std::memory_order_relaxed));
    printer.out += "<?xml version=\"1.0\"";
    if (!options.encoding.empty())
        printer.out += " encoding=\"" + options.encoding + "\"";
    if (!options.standalone.empty())
        printer.out += " standalone=\"" + options.standalone + "\"";
    printer.out += "?>\r\n";
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
        printer.Node(n, 0);
        printer.out += "\r\n";
    }
    size_t previous = sizeHint.load(std::memory_order_relaxed);
    // A sixteenth is added so that a slightly larger document still fits: 1,600,000 bytes give a
    // hint of 1,700,000.
    const size_t wanted = printer.out.size() + printer.out.size() / 16;
    // A failed exchange reloads previous, so the loop ends once this value is stored or another
    // thread has stored one at least as large. Relaxed order is enough, since the hint affects
    // only the capacity and not the text.
    while (wanted > previous && !sizeHint.compare_exchange_weak(previous, wanted, std::memory_order_relaxed)) {
    }
    return printer.out.Take();
}

std::string DecodeDocument(const std::string& bytes, std::string& declared)
{
    std::string_view text = bytes;
    // A byte-order mark outranks the declaration, which is not even looked at, and is dropped from
    // the result.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        declared = "UTF-8";
        return std::string(text.substr(3));
    }
    declared = DeclaredEncoding(text);
    if (declared.empty())
        declared = "UTF-8";
    const bool ascii = IsAscii(text);
    bool utf8 = false;
    // Looked up before the shortcuts below, so an unsupported name raises even when the text is
    // pure ASCII. Past those shortcuts cs is not null, as the UTF-8 case has returned.
    const Charset* cs = FindCharset(declared, utf8);
    // UTF-8 bytes under an 8-bit declaration are taken as UTF-8: files
    // edited by hand often keep the old declaration.
    if (ascii || utf8 || IsValidUtf8(text))
        return bytes;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        // Eight bytes at a time through the ASCII runs between letters.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            // Tests the top bit of all eight bytes at once, whatever the byte order. The loop
            // after this one finds the exact byte and handles a tail shorter than eight.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        out.append(text.data() + start, i - start);
        if (i >= text.size())
            break;
        const unsigned char b = static_cast<unsigned char>(text[i++]);
        if (!cs->decode[b].empty())
            out += cs->decode[b];
        else
            AppendUtf8(out, 0xFFFD);
    }
    return out;
}

namespace {

// True when every line already ends with CR LF (the form this program
// writes), so the text can be taken as it is.
bool LinesNormal(std::string_view text)
{
    // Empty text also answers false; the slow path then returns an empty string for it.
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
        return false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Two passes are needed: this one finds an LF without a CR before it, the next a CR without an
    // LF after it.
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        if (p == begin || p[-1] != '\r')
            return false;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p)
        if (p + 1 == end || p[1] != '\n')
            return false;
    return true;
}

} // namespace

std::string NormalizeLines(std::string_view text)
{
    if (LinesNormal(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            ++i;
        out.append(text.data() + start, i - start);
        // Written for the last line too, even if it had no line end. A final line end adds no
        // empty line: "a", CR, "b", LF, LF, "c" gives four lines, a, b, an empty one and c, each
        // closed by CR LF.
        out += "\r\n";
        if (i < text.size()) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++i;
        }
    }
    return out;
}

} // namespace xmltext
