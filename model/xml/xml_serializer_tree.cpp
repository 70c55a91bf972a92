/*
 * Turns a document's bytes into a TXMLCompactTree in one forward scan without recursion. Parse
 * resets the tree and hands it to a TXMLCompactParser, whose Run looks at the byte after a '<' and
 * calls the method for that markup. These methods move p_ past what they read, append to the
 * tree's nodes and attributes, and keep the elements still open on stack_. A string becomes an
 * offset into the document, or into arena_ when Decode had to change it. A step that answers false
 * ends the scan, and Parse then empties the tree, so the steps need not undo what they have added.
 */
#include "model/xml/xml_serializer_tree.h"

#include <cstring>

namespace {

// Classes of bytes, one table for all the tests of the scanner.
enum : unsigned char {
    kSpace = 1,
    kNameStart = 2,
    kNameChar = 4,
    kTextSpecial = 8,       // a text cannot keep it as it is
    kAttributeSpecial = 16, // nor can an attribute value
    kCDataSpecial = 32,     // nor a raw section
    kHigh = 64              // not ASCII
};

// A byte may be in several classes, so one lookup answers several questions and a scan can gather
// the classes of a whole run. '\r', for instance, is a space and also special in texts, attribute
// values and raw sections, because it is not kept in any of them.
struct ByteClasses {
    unsigned char of[256] = {};
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c) {
            // Bytes from 0x80 up count as name starts, so a UTF-8 name passes byte by byte without
            // being decoded.
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
            unsigned char k = 0;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                k |= kSpace;
            if (start)
                k |= kNameStart | kNameChar;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                k |= kNameChar;
            if (c == '&' || c == '\r')
                k |= kTextSpecial | kAttributeSpecial;
            if (c == '\r')
                k |= kCDataSpecial;
            if (c >= 0x80)
                k |= kHigh;
            // A tab or line feed has to become a space in an attribute value. '<' is marked so
            // that Decode gets to see it and refuse it, as the search for the closing quote runs
            // over it.
            if (c == '\n' || c == '\t' || c == '<')
                k |= kAttributeSpecial;
            of[c] = k;
        }
    }
};
const ByteClasses kBytes;

// The cast matters where char is signed: byte 0xE9 would otherwise index the table at -23.
inline bool Is(char c, unsigned char kind) { return (kBytes.of[static_cast<unsigned char>(c)] & kind) != 0; }

bool IsSpace(char c) { return Is(c, kSpace); }

// Needs room for four bytes and answers how many it wrote. It does not judge the code point, which
// Reference has done before the call. 0xE9 takes two bytes: 0xC0 | 3 gives C3 and 0x80 | 0x29
// gives A9.
size_t PutUtf8(char* out, uint32_t cp)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

// Serves one Run over one document. p_ is the next unread byte and only moves forward, and the
// bytes are read through b_ without being copied.
class TXMLCompactParser {
public:
    TXMLCompactParser(TXMLCompactTree& tree, std::string_view text, size_t start,
                      const std::array<std::string, 256>* table)
        : tree_(tree), b_(text.data()), n_(text.size()), p_(start), table_(table)
    {
    }

    bool Run(std::string& standalone)
    {
        // The top bit of a span's offset marks the arena, so offsets into the document must stay
        // below 0x80000000.
        if (n_ >= TXMLCompactTree::kInArena)
            return false;
        // The byte after "<?xml" tells the declaration from an instruction whose name only begins
        // like it, such as <?xml-stylesheet. That one goes on to the loop, where OpenTag refuses
        // it because '?' starts no name.
        if (Starts("<?xml") && p_ + 5 < n_ && (IsSpace(b_[p_ + 5]) || b_[p_ + 5] == '?') && !Declaration(standalone))
            return false;
        // Set when the stack is empty again after a close tag or a self-closing root. A document
        // that is empty or holds only blanks leaves it false and is refused.
        bool rootDone = false;
        while (p_ < n_) {
            if (b_[p_] != '<') {
                if (!TextRun())
                    return false;
                continue;
            }
            if (p_ + 1 >= n_)
                return false;
            const char c = b_[p_ + 1];
            if (c == '/') {
                if (stack_.empty() || !CloseTag())
                    return false;
                if (stack_.empty())
                    rootDone = true;
            } else if (c == '!') {
                // A raw section inside the root is the one "<!" form taken; a comment or a
                // document type ends the scan here.
                if (stack_.empty() || !Starts("<![CDATA[") || !CData())
                    return false;
            } else {
                // A second root element is refused.
                if (stack_.empty() && rootDone)
                    return false;
                if (!OpenTag())
                    return false;
                if (stack_.empty())
                    rootDone = true;
            }
        }
        return rootDone && stack_.empty();
    }

private:
    using NodeData = TXMLCompactTree::NodeData;
    using Span = TXMLCompactTree::Span;
    static constexpr uint32_t kNone = TXMLCompactTree::kNone;

    // Remembering the last child lets Append link a new one without walking the siblings. Both
    // fields are indexes because nodes_ may move in memory as it grows.
    struct Open {
        uint32_t node;
        uint32_t lastChild;
    };

    bool Starts(const char* s) const
    {
        const size_t len = std::strlen(s);
        return n_ - p_ >= len && std::memcmp(b_ + p_, s, len) == 0;
    }

    void SkipSpaces()
    {
        while (p_ < n_ && IsSpace(b_[p_]))
            ++p_;
    }

    // The span refers to the document and not to the arena, and CloseTag relies on that when it
    // compares names through b_.
    bool Name(Span& out)
    {
        if (p_ >= n_ || !Is(b_[p_], kNameStart))
            return false;
        const size_t start = p_++;
        while (p_ < n_ && Is(b_[p_], kNameChar))
            ++p_;
        out = {static_cast<uint32_t>(start), static_cast<uint32_t>(p_ - start)};
        // Names in another character set than UTF-8 are not worth a
        // conversion: files name their elements in ASCII.
        if (table_)
            for (size_t i = start; i < p_; ++i)
                if (Is(b_[i], kHigh))
                    return false;
        return true;
    }

    // A new node, linked as the last child of the open element.
    uint32_t Append(TXMLCompactTree::Kind kind)
    {
        const auto index = static_cast<uint32_t>(tree_.nodes_.size());
        tree_.nodes_.push_back(NodeData{});
        tree_.nodes_.back().kind = kind;
        // With nothing open the node stays unlinked: it is the root, or the scratch node of
        // Declaration.
        if (!stack_.empty()) {
            Open& parent = stack_.back();
            if (parent.lastChild == kNone)
                tree_.nodes_[parent.node].firstChild = index;
            else
                tree_.nodes_[parent.lastChild].next = index;
            parent.lastChild = index;
        }
        return index;
    }

    // A reference at b_[r] ('&'), added to the arena; answers false for one
    // that is not predefined or numeric.
    bool Reference(size_t& r, size_t end)
    {
        static const struct {
            const char* name;
            char c;
        } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        // The view stops at end, so a reference cut off by a '<' or by the closing quote is not
        // completed from the bytes after it.
        const std::string_view rest(b_ + r + 1, end - r - 1);
        for (const auto& e : kNamed)
            if (rest.substr(0, std::strlen(e.name)) == e.name) {
                tree_.arena_ += e.c;
                r += 1 + std::strlen(e.name);
                return true;
            }
        if (rest.empty() || rest[0] != '#')
            return false;
        size_t i = 1;
        const bool hex = i < rest.size() && rest[i] == 'x';
        if (hex)
            ++i;
        uint32_t cp = 0;
        size_t digits = 0;
        for (; i < rest.size() && rest[i] != ';'; ++i, ++digits) {
            const char c = rest[i];
            int v = -1;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            // An eighth digit is refused, even after leading zeros. This also keeps cp from
            // overflowing, as seven hex digits reach 0xFFFFFFF at most.
            if (v < 0 || digits >= 7)
                return false;
            cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        if (i >= rest.size() || digits == 0 || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        char utf8[4];
        tree_.arena_.append(utf8, PutUtf8(utf8, cp));
        // Steps over '&', the i bytes before the ';' and the ';' itself. For "&#233;" i is 4, so r
        // moves by 6, the length of the reference.
        r += 1 + i + 1;
        return true;
    }

    // The text of b_[start, end) as the general parser gives it: a span of
    // the document when it needs no change, else its changed copy in the
    // arena. The kind is the byte class that needs care in such a text.
    bool Decode(size_t start, size_t end, unsigned char kind, Span& out)
    {
        // High bytes need care only when a table translates them. Without one they are copied as
        // they stand, so the kHigh branch below is not reached with a null table_.
        const unsigned char special = table_ ? kind | kHigh : kind;
        size_t r = start;
        while (r < end && !Is(b_[r], special))
            ++r;
        if (r == end) {
            out = {static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
            return true;
        }
        std::string& arena = tree_.arena_;
        // Kept as an offset because the appends below may move the arena's buffer.
        const size_t at = arena.size();
        arena.append(b_ + start, r - start);
        while (r < end) {
            const char c = b_[r];
            if (!Is(c, special)) {
                size_t q = r + 1;
                while (q < end && !Is(b_[q], special))
                    ++q;
                arena.append(b_ + r, q - r);
                r = q;
            } else if (c == '&') {
                if (!Reference(r, end))
                    return false;
            } else if (c == '\r') {
                arena += kind == kAttributeSpecial ? ' ' : '\n';
                // CR LF counts as one line end: "a\r\nb" gives "a\nb" in a text and "a b" in an
                // attribute value.
                r += r + 1 < end && b_[r + 1] == '\n' ? 2 : 1;
            } else if (Is(c, kHigh)) {
                arena += (*table_)[static_cast<unsigned char>(c)];
                ++r;
            } else if (c == '<') {
                // Of the three kinds only attribute values have '<' as a special byte. What is
                // left for the last branch is their tabs and line feeds.
                return false;
            } else {
                arena += ' ';
                ++r;
            }
        }
        // An arena offset shares its word with the kInArena bit, so the arena has the same size
        // limit as the document.
        if (arena.size() >= TXMLCompactTree::kInArena)
            return false;
        out = {static_cast<uint32_t>(at) | TXMLCompactTree::kInArena, static_cast<uint32_t>(arena.size() - at)};
        return true;
    }

    bool TextRun()
    {
        // Texts are short: one pass finds their end and learns whether they
        // are blank and whether they need decoding.
        const size_t start = p_;
        size_t end = p_;
        // Ends up with the classes common to all bytes of the run, while any collects those of at
        // least one. Run calls this on a byte other than '<', so the run is not empty and the
        // start value does not survive.
        unsigned char all = 0xFF;
        unsigned char any = 0;
        while (end < n_ && b_[end] != '<') {
            const unsigned char k = kBytes.of[static_cast<unsigned char>(b_[end])];
            all &= k;
            any |= k;
            ++end;
        }
        const bool blank = (all & kSpace) != 0;
        p_ = end;
        // Outside the root blanks are passed over and anything else is refused. No node is made in
        // either case, which keeps the root at index 0.
        if (stack_.empty())
            return blank;
        // Whitespace between elements is layout, not text, unless it is
        // all that an element holds.
        if (blank && !(stack_.back().lastChild == kNone && end + 1 < n_ && b_[end + 1] == '/'))
            return true;
        Span value{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
        if ((any & (table_ ? kTextSpecial | kHigh : kTextSpecial)) && !Decode(start, end, kTextSpecial, value))
            return false;
        const uint32_t node = Append(TXMLCompactTree::Kind::Text);
        tree_.nodes_[node].text = value;
        return true;
    }

    bool CData()
    {
        // Run has already matched the nine bytes of "<![CDATA[". An empty section still gives a
        // node, with a text of length zero.
        const size_t start = p_ + 9;
        const std::string_view rest(b_ + start, n_ - start);
        const size_t close = rest.find("]]>");
        if (close == std::string_view::npos)
            return false;
        Span value;
        if (!Decode(start, start + close, kCDataSpecial, value))
            return false;
        const uint32_t node = Append(TXMLCompactTree::Kind::CData);
        tree_.nodes_[node].text = value;
        p_ = start + close + 3;
        return true;
    }

    // Attributes up to the end of a tag; answers the byte that ended it.
    bool Attributes(uint32_t node, char& ending)
    {
        NodeData& d = tree_.nodes_[node];
        // All attributes of an element are read before its first child is opened, so they lie side
        // by side and a start and a count are enough to find them.
        d.firstAttribute = static_cast<uint32_t>(tree_.attributes_.size());
        while (true) {
            const size_t before = p_;
            SkipSpaces();
            if (p_ >= n_)
                return false;
            if (b_[p_] == '>' || b_[p_] == '/' || b_[p_] == '?') {
                // p_ stays on the ending byte. The caller decides whether that ending fits, as '?'
                // is right only for the declaration.
                ending = b_[p_];
                return true;
            }
            TXMLCompactTree::AttributeData a;
            // An attribute must have whitespace before it: a="1"b="2" is refused at b, where
            // SkipSpaces did not move.
            if (p_ == before || !Name(a.name))
                return false;
            SkipSpaces();
            if (p_ >= n_ || b_[p_] != '=')
                return false;
            ++p_;
            SkipSpaces();
            if (p_ >= n_ || (b_[p_] != '"' && b_[p_] != '\''))
                return false;
            const char quote = b_[p_++];
            const unsigned char special = table_ ? kAttributeSpecial | kHigh : kAttributeSpecial;
            size_t end = p_;
            unsigned char any = 0;
            while (end < n_ && b_[end] != quote) {
                any |= kBytes.of[static_cast<unsigned char>(b_[end])];
                ++end;
            }
            if (end >= n_)
                return false;
            a.value = {static_cast<uint32_t>(p_), static_cast<uint32_t>(end - p_)};
            if ((any & special) && !Decode(p_, end, kAttributeSpecial, a.value))
                return false;
            p_ = end + 1;
            // The count has 16 bits, so an element with more than 65535 attributes is refused
            // rather than letting it wrap to zero.
            if (tree_.nodes_[node].attributeCount == UINT16_MAX)
                return false;
            tree_.attributes_.push_back(a);
            ++tree_.nodes_[node].attributeCount;
        }
    }

    // Puts the element in the tree before its attributes are read, since they are counted in its
    // node. It goes on the stack only when it can have content, so "<a/>" leaves the stack as it
    // was.
    bool OpenTag()
    {
        ++p_;
        Span name;
        if (!Name(name))
            return false;
        const uint32_t node = Append(TXMLCompactTree::Kind::Element);
        tree_.nodes_[node].text = name;
        char ending = 0;
        if (!Attributes(node, ending))
            return false;
        if (ending == '/') {
            if (p_ + 1 >= n_ || b_[p_ + 1] != '>')
                return false;
            p_ += 2;
            return true;
        }
        if (ending != '>')
            return false;
        ++p_;
        stack_.push_back({node, kNone});
        return true;
    }

    bool CloseTag()
    {
        p_ += 2;
        const Span open = tree_.nodes_[stack_.back().node].text;
        // Asks for at least one byte more than the name, which makes the read of b_[p_] after the
        // comparison stay inside the document.
        if (n_ - p_ <= open.length)
            return false;
        for (uint32_t i = 0; i < open.length; ++i)
            if (b_[p_ + i] != b_[open.offset + i])
                return false;
        p_ += open.length;
        // A longer name that begins with the open one, such as </ab> for <a>, must not close it.
        if (Is(b_[p_], kNameChar))
            return false;
        SkipSpaces();
        if (p_ >= n_ || b_[p_] != '>')
            return false;
        ++p_;
        stack_.pop_back();
        return true;
    }

    // The declaration's pseudo-attributes go in a scratch node that is
    // dropped afterwards.
    bool Declaration(std::string& standalone)
    {
        p_ += 5;
        const uint32_t node = Append(TXMLCompactTree::Kind::Element);
        char ending = 0;
        if (!Attributes(node, ending) || ending != '?' || p_ + 1 >= n_ || b_[p_ + 1] != '>')
            return false;
        p_ += 2;
        const NodeData& d = tree_.nodes_[node];
        for (uint32_t i = 0; i < d.attributeCount; ++i) {
            const auto& a = tree_.attributes_[d.firstAttribute + i];
            if (tree_.View(a.name) == "standalone") {
                standalone = tree_.View(a.value);
                break;
            }
        }
        // The next element then gets index 0, where Root looks for it. The arena keeps what Decode
        // may have added, and later spans simply start behind it.
        tree_.nodes_.clear();
        tree_.attributes_.clear();
        return true;
    }

    TXMLCompactTree& tree_;
    const char* b_;
    size_t n_;
    size_t p_;
    // Null when the bytes are taken as UTF-8.
    const std::array<std::string, 256>* table_;
    std::vector<Open> stack_;
};

bool TXMLCompactTree::Parse(std::string_view text, size_t start, const std::array<std::string, 256>* table,
                            std::string& standalone)
{
    nodes_.clear();
    attributes_.clear();
    arena_.clear();
    text_ = text.data();
    // About one node for every 40 bytes of a report file.
    nodes_.reserve(text.size() / 40);
    attributes_.reserve(text.size() / 40);
    // Run may read the declaration and still fail further on, so it fills a copy that reaches the
    // caller only on success.
    std::string declared = standalone;
    TXMLCompactParser parser(*this, text, start, table);
    if (!parser.Run(declared)) {
        nodes_.clear();
        attributes_.clear();
        arena_.clear();
        text_ = nullptr;
        return false;
    }
    standalone = declared;
    return true;
}
