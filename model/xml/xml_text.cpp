/*
 * Prints pugixml documents as text in a chosen encoding, and checks, decodes and normalizes the
 * text of documents to be read. For printing, PrintDocument creates a TTextWriter, whose
 * constructor writes the declaration, lets PrintChildren walk the nodes into it and takes the
 * finished string. For reading, ReadDocumentBytes decides how the bytes are to be understood and
 * DecodeDocument applies that; CheckDocumentText and NormalizeLines work on text by themselves.
 * Both directions share the character sets that FindCharset builds once and keeps, and it throws
 * EConvertError for an encoding it cannot serve.
 */
#include "model/xml/xml_text.h"

#include <cctype>

#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace xmltext {

// An 8-bit character set: the UTF-8 text of each byte and the way back.
struct Charset {
    // Indexed by the byte. ReadDocumentBytes hands out a pointer to this table.
    std::array<std::string, 256> decode;
    // Keyed by code point. A character without an entry cannot be written in this set, and Encode
    // then picks a substitute.
    std::unordered_map<uint32_t, unsigned char> encode;
};

namespace {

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
    // Goes through unsigned char so that the masks and comparisons below do not meet negative
    // values.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len = 0;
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
        return 0;
    }
    // A sequence cut off by the end of the string is invalid, and checking it here keeps the loop
    // from reading past the end.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and values
    // above 0x10FFFF are no characters either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Decodes each of the 256 byte values by itself to fill both directions of the table.
std::unique_ptr<Charset> BuildCharset(int codePage)
{
    auto cs = std::make_unique<Charset>();
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        std::string& utf8 = cs->decode[static_cast<size_t>(byte)];
        utf8 = DecodeCodePage(std::string_view(&in, 1), codePage);
        uint32_t cp = 0;
        // Only a byte that gives exactly one character can be written back. When two bytes give
        // the same character, emplace keeps the lower one. This comes before the replacement is
        // filled in, so a byte that decoded to nothing does not become the way to write U+FFFD.
        if (!utf8.empty() && DecodeUtf8(utf8, 0, cp) == utf8.size())
            cs->encode.emplace(cp, static_cast<unsigned char>(byte));
        // A byte that the character set lacks reads as a replacement.
        if (utf8.empty())
            AppendUtf8(utf8, 0xFFFD);
    }
    return cs;
}

// The 8-bit character sets that files declare; none for UTF-8, which passes
// through.
const Charset* FindCharset(std::string_view name, bool& utf8)
{
    static std::mutex mutex;
    static std::unordered_map<int, std::unique_ptr<Charset>> cache;
    const int codePage = CodePageFromName(name);
    utf8 = codePage == kCodePageUtf8;
    if (utf8)
        return nullptr;
    // The two UTF-16 forms are refused even if the platform knows them, because a table of single
    // bytes cannot describe them.
    if (codePage == 0 || codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE || !CodePageSupported(codePage))
        throw EConvertError("Unsupported encoding \"" + std::string(name) + "\"");
    // Held while the set is built too, so two threads asking for the same one do not both build
    // it.
    std::lock_guard lock(mutex);
    // If building throws, the slot stays null and the next call tries again. Entries are not
    // removed and the sets lie behind unique_ptr, so the answered pointer stays good when the map
    // grows.
    auto& slot = cache[codePage];
    if (!slot)
        slot = BuildCharset(codePage);
    return slot.get();
}

// Answers the quoted value after "encoding" in the declaration, or an empty string when there is
// no declaration, no such value or no closing quote. Either kind of quote is taken, with blanks
// allowed around the '='.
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

namespace {

// Goes through a temporary string; Encode needs it only for the replacement character.
void AppendUtf8(TTextSink& out, uint32_t cp)
{
    std::string s;
    AppendUtf8(s, cp);
    out += s;
}

// Documents of one program are alike in size: starting with room for the
// largest one so far spares the copies of a growing buffer.
std::atomic<size_t> sizeHint{1 << 16};

void PrintLeaf(TTextWriter& w, pugi::xml_node n)
{
    switch (n.type()) {
    case pugi::node_pcdata: w.Text(n.value()); break;
    case pugi::node_cdata: w.CData(n.value()); break;
    case pugi::node_comment: w.Comment(n.value()); break;
    case pugi::node_pi: w.Instruction(n.name(), n.value()); break;
    // Other kinds, such as a declaration node, pass on no content. The writer's constructor has
    // already written the declaration from the options.
    default: w.Nothing(); break;
    }
}

// The children of `parent`, depth first, without recursion.
void PrintChildren(TTextWriter& w, pugi::xml_node parent)
{
    // Every Open gets its Close, either at once for an element without children or while climbing
    // back. For <a><b/>t</a> the calls are Open a, Open b, Close, Text t, Close. The climb ends on
    // reaching `parent`, which is not closed because it was not opened here.
    pugi::xml_node n = parent.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            w.Open(n.name());
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                w.Attribute(a.name(), a.value());
            if (pugi::xml_node child = n.first_child()) {
                n = child;
                continue;
            }
            w.Close();
        } else {
            PrintLeaf(w, n);
        }
        // On to the next sibling, closing the elements that end here.
        while (!n.next_sibling()) {
            n = n.parent();
            if (n == parent)
                return;
            w.Close();
        }
        n = n.next_sibling();
    }
}

bool IsXmlChar(uint32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

} // namespace

// Makes room for at least n more bytes. The size rises by 256 KB or by n if that is more, while
// the capacity at least doubles when it is exceeded, so the text is seldom copied. With 300000
// bytes used and a small n the new size is 562144.
void TTextSink::Grow(size_t n)
{
    constexpr size_t kPiece = 256 * 1024;
    const size_t used = p_ ? size() : 0;
    const size_t wanted = used + std::max(n, kPiece);
    if (wanted > buf_.capacity())
        buf_.reserve(std::max(buf_.capacity() * 2, wanted));
    buf_.resize(wanted);
    // Both pointers are set anew because reserve may have moved the buffer.
    p_ = buf_.data() + used;
    end_ = buf_.data() + buf_.size();
}

// Tries the lookup that the writer's constructor makes, so true means that this lookup will not
// throw for the encoding. The character set it builds stays in the cache for the printing that
// follows.
bool CanPrintEncoding(const std::string& encoding)
{
    try {
        bool utf8 = false;
        FindCharset(encoding.empty() ? "UTF-8" : encoding, utf8);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

TTextWriter::TTextWriter(const TPrintOptions& options)
    : out_(sizeHint.load(std::memory_order_relaxed)), cs_(nullptr), wellFormated_(options.wellFormated)
{
    bool utf8 = false;
    // Comes before the first output, so an unsupported encoding throws with nothing written. cs_
    // stays null for UTF-8, which Encode takes as the sign to copy sequences unchanged.
    cs_ = FindCharset(options.encoding.empty() ? "UTF-8" : options.encoding, utf8);
    out_ += "<?xml version=\"1.0\"";
    // Without a name the attribute is left out and the text is UTF-8, which is what XML assumes
    // then.
    if (!options.encoding.empty()) {
        out_ += " encoding=\"";
        out_ += options.encoding;
        out_ += '"';
    }
    if (!options.standalone.empty()) {
        out_ += " standalone=\"";
        out_ += options.standalone;
        out_ += '"';
    }
    out_ += "?>\r\n";
}

std::string TTextWriter::Take()
{
    size_t previous = sizeHint.load(std::memory_order_relaxed);
    // Leaves a sixteenth to spare: a text of 160000 bytes asks for 170000 next time.
    const size_t wanted = out_.size() + out_.size() / 16;
    // A failed exchange loads the current value into previous, so the loop stops once another
    // thread has stored a hint as large. Relaxed order is enough because no other data depends on
    // the number.
    while (wanted > previous && !sizeHint.compare_exchange_weak(previous, wanted, std::memory_order_relaxed)) {
    }
    return out_.Take();
}

void TTextWriter::CData(std::string_view value)
{
    BeginChild(true);
    // "]]>" cannot stand inside one section: split it over two.
    out_ += "<![CDATA[";
    size_t pos;
    while ((pos = value.find("]]>")) != std::string_view::npos) {
        // The cut falls between "]]" and '>': "a]]>b" comes out as <![CDATA[a]]]]><![CDATA[>b]]>.
        // The '>' stays in value, so the next search cannot find the same place again.
        Raw(value.substr(0, pos + 2));
        out_ += "]]><![CDATA[";
        value.remove_prefix(pos + 2);
    }
    Raw(value);
    out_ += "]]>";
    EndChild(true);
}

void TTextWriter::Comment(std::string_view value)
{
    BeginChild(false);
    out_ += "<!--";
    Raw(value);
    out_ += "-->";
    EndChild(false);
}

void TTextWriter::Instruction(std::string_view name, std::string_view value)
{
    BeginChild(false);
    out_ += "<?";
    out_ += name;
    if (!value.empty()) {
        out_ += ' ';
        Raw(value);
    }
    out_ += "?>";
    EndChild(false);
}

// Characters that the encoding cannot hold become references in text; raw
// sections have no such form and take a question mark.
void TTextWriter::Encode(std::string_view s, size_t& i, bool references)
{
    uint32_t cp = 0;
    size_t len = DecodeUtf8(s, i, cp);
    // An invalid byte is replaced by U+FFFD and passed alone, so the decoding starts afresh at the
    // next byte. The code point is set here because a failed DecodeUtf8 may leave a partial one.
    if (!len) {
        cp = 0xFFFD;
        len = 1;
    }
    if (!cs_) {
        // A genuine U+FFFD is three bytes long, so length 1 with this code point can only be the
        // replacement made above.
        if (len == 1 && cp == 0xFFFD)
            AppendUtf8(out_, cp);
        else
            out_.append(s.substr(i, len));
    } else if (const auto it = cs_->encode.find(cp); it != cs_->encode.end()) {
        out_ += static_cast<char>(it->second);
    } else if (references) {
        // The longest reference, "&#1114111;", has ten characters and fits with its terminator.
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(cp));
        out_.append(buf, static_cast<size_t>(n));
    } else {
        out_ += '?';
    }
    i += len;
}

// Line ends come out as CR LF whatever they were (LF, CR or CR LF), as the
// document's lines are joined.
size_t TTextWriter::LineEnd(std::string_view s, size_t i)
{
    // Expects s[i] to be CR or LF and answers the index after the line end. "\r\n" is passed as
    // one, while "\n\r" gives two line ends.
    out_ += "\r\n";
    return s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? i + 2 : i + 1;
}

// Copies the bytes from i that need no care; answers where it stopped.
size_t TTextWriter::CopyPlain(std::string_view s, size_t i, unsigned char kind)
{
    // The table has one bit for each kind of output, so the same loop serves raw sections, texts
    // and attribute values. The answer equals i when the first byte already needs care.
    size_t run = i;
    while (run < s.size() && (kPlainBytes[static_cast<unsigned char>(s[run])] & kind))
        ++run;
    out_.append(s.data() + i, run - i);
    return run;
}

void TTextWriter::Raw(std::string_view s)
{
    size_t i = 0;
    // CopyPlain may stop without moving, so both branches have to go past at least one byte or the
    // loop would not end.
    while ((i = CopyPlain(s, i, kPlainRaw)) < s.size()) {
        if (s[i] == '\r' || s[i] == '\n')
            i = LineEnd(s, i);
        else
            Encode(s, i, false);
    }
}

void TTextWriter::Escaped(std::string_view s, bool attribute)
{
    const unsigned char kind = attribute ? kPlainAttribute : kPlainText;
    size_t i = 0;
    while ((i = CopyPlain(s, i, kind)) < s.size()) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            Encode(s, i, true);
            // Encode has already moved i past the whole sequence, so the increment at the end of
            // the loop must be skipped. The same holds after LineEnd.
            continue;
        }
        switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"': out_ += "&quot;"; break;
        case '\t': out_ += "&#9;"; break;
        case '\n':
        case '\r':
            if (!attribute) {
                i = LineEnd(s, i);
                continue;
            }
            // A literal line end in an attribute value would read back as a space. As a reference
            // it survives: "a\nb" is written as a&#10;b.
            out_ += c == '\n' ? "&#10;" : "&#13;";
            break;
        default: out_ += c;
        }
        ++i;
    }
}

std::string PrintDocument(const pugi::xml_document& document, const TPrintOptions& options)
{
    TTextWriter writer(options);
    PrintChildren(writer, document);
    return writer.Take();
}

// Answers an empty string when it finds nothing, else a message about the first problem with its
// byte offset. It builds no tree and looks for three things: NUL bytes, references to characters
// that XML does not allow, and elements nested too deep.
std::string CheckDocumentText(std::string_view text)
{
    auto at = [](const std::string& what, size_t offset) { return what + " at offset " + std::to_string(offset); };
    const size_t n = text.size();
    // Whether the reference at text[i] ('&') is one to a character XML
    // allows (or no character reference at all); moves past what it read.
    auto reference = [&](size_t& i) {
        ++i;
        if (i >= n || text[i] != '#')
            return true;
        ++i;
        const bool hex = i < n && text[i] == 'x';
        if (hex)
            ++i;
        uint64_t cp = 0;
        size_t digits = 0;
        for (; i < n; ++i, ++digits) {
            const unsigned char d = static_cast<unsigned char>(text[i]);
            if (!(hex ? std::isxdigit(d) : std::isdigit(d)))
                break;
            const int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
            // Holding the value at 0x110000, just above the last code point, prevents overflow
            // however many digits follow, and IsXmlChar still refuses the result.
            cp = std::min<uint64_t>(cp * (hex ? 16 : 10) + static_cast<uint64_t>(v), 0x110000);
        }
        // Only a complete reference can be bad: "&#0;" is, while "&#;" and one without its ';' are
        // not counted as character references. After a named one such as "&amp;" only the '&' has
        // been passed, and the rest is scanned as ordinary text.
        return !(i < n && text[i] == ';' && digits > 0 && !IsXmlChar(static_cast<uint32_t>(cp)));
    };
    const std::string badReference = "reference to a character that XML does not allow";
    int depth = 0;
    size_t p = 0;
    auto skipTo = [&](std::string_view end) {
        // When the ending is missing, p goes to the end of the text and the scan is over.
        const size_t q = text.find(end, p);
        p = q == std::string_view::npos ? n : q + end.size();
    };
    while (p < n) {
        const char c = text[p];
        if (c == '\0')
            return at("NUL byte", p);
        if (c == '&') {
            const size_t start = p;
            if (!reference(p))
                return at(badReference, start);
            continue;
        }
        if (c != '<') {
            ++p;
            continue;
        }
        const size_t start = p;
        const std::string_view rest = text.substr(p);
        if (rest.substr(0, 4) == "<!--" || rest.substr(0, 9) == "<![CDATA[" || rest.substr(0, 2) == "<?") {
            // The content is skipped in one step because '&' and '<' have no meaning there; "&#0;"
            // in a comment is no reference. Only NUL bytes are still looked for, and the offset
            // reported is that of the section's start.
            skipTo(rest[1] == '?' ? "?>" : rest[2] == '-' ? "-->" : "]]>");
            if (text.substr(start, p - start).find('\0') != std::string_view::npos)
                return at("NUL byte", start);
        } else if (rest.substr(0, 2) == "</" || rest.substr(0, 2) == "<!") {
            if (rest[1] == '/')
                --depth;
            skipTo(">");
        } else {
            // A start tag; quoted attribute values may hold '>' and
            // references.
            char quote = 0;
            // Follows the quotes so that the '>' in <a b="x>y"> does not end the tag. References
            // are checked only between quotes.
            for (++p; p < n && (quote || text[p] != '>');) {
                const char t = text[p];
                if (t == '\0')
                    return at("NUL byte", p);
                if (quote && t == '&') {
                    const size_t ref = p;
                    if (!reference(p))
                        return at(badReference, ref);
                    continue;
                }
                if (quote ? t == quote : (t == '"' || t == '\''))
                    quote = quote ? 0 : t;
                ++p;
            }
            // A tag that ends in "/>" opens no level. Exactly kMaxDocumentDepth open elements are
            // still accepted, and the offset given is that of the tag that goes beyond.
            if (p < n && text[p - 1] != '/' && ++depth > kMaxDocumentDepth)
                return at("elements nested deeper than " + std::to_string(kMaxDocumentDepth) + " levels", start);
            ++p;
        }
    }
    return {};
}

TDocumentBytes ReadDocumentBytes(std::string_view text)
{
    TDocumentBytes result;
    // A UTF-8 byte order mark settles the encoding: the declaration is not read, and start lets
    // the callers leave the mark out.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        result.declared = "UTF-8";
        result.start = 3;
        return result;
    }
    result.declared = DeclaredEncoding(text);
    if (result.declared.empty())
        result.declared = "UTF-8";
    const bool ascii = IsAscii(text);
    bool utf8 = false;
    // Looked up even for pure ASCII bytes, so an unsupported declaration throws whatever the
    // content is.
    const Charset* cs = FindCharset(result.declared, utf8);
    // UTF-8 bytes under an 8-bit declaration are taken as UTF-8: files
    // edited by hand often keep the old declaration.
    if (ascii || utf8 || IsValidUtf8(text))
        return result;
    // Reached only for bytes that an 8-bit set has to translate. The table belongs to the cached
    // character set, so the result does not own it.
    result.table = &cs->decode;
    return result;
}

std::string DecodeDocument(const std::string& bytes, std::string& declared)
{
    const TDocumentBytes form = ReadDocumentBytes(bytes);
    // This is the name from the declaration even when the bytes were taken as UTF-8 in spite of
    // it.
    declared = form.declared;
    const std::string_view text = std::string_view(bytes).substr(form.start);
    if (!form.table)
        return std::string(text);
    const auto& table = *form.table;
    std::string out;
    // Letters above ASCII grow to two bytes or more in UTF-8, and an eighth more room covers texts
    // where they are few.
    out.reserve(bytes.size() + bytes.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        // Eight bytes at a time through the ASCII runs between letters.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            // Tests the top bit of all eight bytes at once, whatever the byte order. The loop
            // after this one then finds the exact byte: with ten ASCII bytes before an 0xE9, this
            // one passes eight and the next one two.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        out.append(text.data() + start, i - start);
        if (i >= text.size())
            break;
        out += table[static_cast<unsigned char>(text[i++])];
    }
    return out;
}

namespace {

// True when every line already ends with CR LF (the form this program
// writes), so the text can be taken as it is.
bool LinesNormal(std::string_view text)
{
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
        return false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Two passes are needed: this one finds an LF without a CR before it, the next a CR without an
    // LF after it, as in "a\rb\r\n".
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        if (p == begin || p[-1] != '\r')
            return false;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p)
        if (p + 1 == end || p[1] != '\n')
            return false;
    return true;
}

} // namespace

// Gives every line a CR LF end, the last one too: "a\rb" becomes "a\r\nb\r\n". A final line end
// gains no further one, and an empty text stays empty.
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
        out += "\r\n";
        if (i < text.size()) {
            // Passes the CR of a CR LF here and its LF below, so that the pair counts as one line
            // end.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++i;
        }
    }
    return out;
}

} // namespace xmltext
