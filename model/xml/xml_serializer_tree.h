#pragma once
// A compact read-only tree of a serializer document, for reading objects
// out of a file without the general tree: the nodes lie in one array and
// their texts in the document itself, so walking them costs no calls and
// little memory.
//
// It reads only the plain form that the serializer's files have: a
// declaration, elements, attributes, text with the predefined and numeric
// character references, and raw sections. A document with anything else
// (comments, processing instructions, a document type, other entities) or
// that is not well formed is refused, and the caller reads it through the
// general parser, which knows it all and reports the errors. Where it
// accepts a document it gives the texts that the general parser gives under
// the serializer's options (line ends as LF, whitespace in attribute values
// as spaces, whitespace-only text kept only as an element's only child).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TXMLCompactTree {
    static constexpr uint32_t kNone = UINT32_MAX;
    // Texts that differ from their bytes in the document (references,
    // line ends, another character set) are kept apart, marked so.
    static constexpr uint32_t kInArena = 0x80000000u;
    struct Span {
        uint32_t offset = 0;
        uint32_t length = 0;
    };

public:
    enum class Kind : uint8_t { Element, Text, CData };

private:
    struct NodeData {
        Span text; // an element's name, a text's value
        uint32_t firstChild = kNone;
        uint32_t next = kNone;
        uint32_t firstAttribute = 0;
        uint16_t attributeCount = 0;
        Kind kind = Kind::Element;
    };
    struct AttributeData {
        Span name;
        Span value;
    };

public:
    class Node {
    public:
        Node() = default;
        explicit operator bool() const { return tree_ != nullptr; }
        bool IsElement() const { return Data().kind == Kind::Element; }
        std::string_view Name() const { return IsElement() ? tree_->View(Data().text) : std::string_view(); }
        // The text of a text or raw section node.
        std::string_view Value() const { return IsElement() ? std::string_view() : tree_->View(Data().text); }
        Node FirstChild() const { return At(Data().firstChild); }
        Node NextSibling() const { return At(Data().next); }
        // The first child element of that name (matched exactly).
        Node Child(std::string_view name) const
        {
            for (Node c = FirstChild(); c; c = c.NextSibling())
                if (c.IsElement() && Same(c.Name(), name))
                    return c;
            return {};
        }
        // The value of the first attribute of that name; empty when none.
        std::string_view Attribute(std::string_view name) const
        {
            const NodeData& d = Data();
            for (uint32_t i = 0; i < d.attributeCount; ++i) {
                const AttributeData& a = tree_->attributes_[d.firstAttribute + i];
                if (Same(tree_->View(a.name), name))
                    return tree_->View(a.value);
            }
            return {};
        }
        // The value of the first text or raw section child; empty when none.
        std::string_view Text() const
        {
            for (Node c = FirstChild(); c; c = c.NextSibling())
                if (!c.IsElement())
                    return c.Value();
            return {};
        }

    private:
        friend class TXMLCompactTree;
        // Names are a few bytes: compared here rather than by a call.
        static bool Same(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i] != b[i])
                    return false;
            return true;
        }
        Node(const TXMLCompactTree* tree, uint32_t index) : tree_(tree), index_(index) {}
        Node At(uint32_t index) const { return index == kNone ? Node() : Node(tree_, index); }
        const NodeData& Data() const { return tree_->nodes_[index_]; }

        const TXMLCompactTree* tree_ = nullptr;
        uint32_t index_ = 0;
    };

    // Reads the document from start on; its bytes are UTF-8, or 8-bit
    // characters whose UTF-8 texts the table gives. The tree refers into the
    // text, which must outlive it. Answers false, with the tree empty, for a
    // document it does not take; standalone receives the declaration's
    // standalone value or stays as it was.
    bool Parse(std::string_view text, size_t start, const std::array<std::string, 256>* table, std::string& standalone);
    // The first element of the document.
    Node Root() const { return nodes_.empty() ? Node() : Node(this, 0); }

private:
    std::string_view View(Span s) const
    {
        const char* base = s.offset & kInArena ? arena_.data() + (s.offset & ~kInArena) : text_ + s.offset;
        return std::string_view(base, s.length);
    }

    const char* text_ = nullptr;
    std::string arena_;
    std::vector<NodeData> nodes_;
    std::vector<AttributeData> attributes_;

    friend class TXMLCompactParser;
};
