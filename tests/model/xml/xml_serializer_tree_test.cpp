/*
 * Checks TXMLCompactTree against pugixml, one document at a time. Compare gives pugixml a decoded
 * copy of the text and the compact tree the raw text, and where both take the document ExpectSame
 * walks the two trees side by side. Taking a document that pugixml rejects is a failure, while
 * refusing one that pugixml accepts is not, so the table test also states for each case what the
 * compact tree must answer. The second test sends randomly damaged copies of a report file through
 * the same comparison.
 */
#include "model/xml/xml_serializer_tree.h"
#include "model/xml/xml_text.h"
#include "platform/errors.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <pugixml.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

// pugixml under the serializer's options is the reference: the compact tree
// must give the same names, attribute values and texts wherever it takes a
// document, and must refuse every document that pugixml rejects.
struct Reference {
    // The nodes of dom point into this buffer, so it has to stay alive and unchanged while dom is
    // in use. Being declared first, it is destroyed after dom.
    std::string buffer;
    pugi::xml_document dom;
    bool ok = false;
    // Stays "yes" when there is no declaration or it lacks the attribute. Compare starts the
    // compact tree's value the same way, so the two can be compared in every case.
    std::string standalone = "yes";
};

void ParseReference(const std::string& text, Reference& r)
{
    std::string declared;
    r.buffer = xmltext::DecodeDocument(text, declared);
    // The in-place load overwrites the buffer while parsing, which is why it works on the decoded
    // copy. That copy is read as UTF-8 whatever encoding its declaration still names.
    // parse_declaration keeps the declaration as a node for the loop below. parse_ws_pcdata_single
    // keeps blank text only where it is an element's sole child: the tab in "<d>\t</d>" stays, the
    // blanks between two elements go.
    r.ok = r.dom.load_buffer_inplace(r.buffer.data(), r.buffer.size(),
                                     pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                                     pugi::encoding_utf8);
    for (pugi::xml_node n = r.dom.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration)
            if (const pugi::xml_attribute a = n.attribute("standalone"))
                r.standalone = a.value();
}

// Compares one pair of nodes and then, recursively, their children; where grows into a path that
// names the failing node. The ASSERT macros leave only the current call, so after a mismatch in
// one child its siblings are still compared.
void ExpectSame(pugi::xml_node p, TXMLCompactTree::Node c, const std::string& where)
{
    ASSERT_TRUE(c) << where;
    // With the options above, anything that is not an element is text or a CDATA section, so only
    // its value is left to compare.
    ASSERT_EQ(p.type() == pugi::node_element, c.IsElement()) << where;
    if (!c.IsElement()) {
        EXPECT_EQ(std::string(p.value()), std::string(c.Value())) << where;
        return;
    }
    EXPECT_EQ(std::string(p.name()), std::string(c.Name())) << where;
    // Both sides are asked by name rather than by position. If a name occurs twice, pugixml
    // answers with the first one each time, and the compact tree has to do the same.
    for (pugi::xml_attribute a = p.first_attribute(); a; a = a.next_attribute())
        EXPECT_EQ(std::string(p.attribute(a.name()).value()), std::string(c.Attribute(a.name())))
            << where << " @" << a.name();
    // For pugixml this is the value of the first text or CDATA child, and an empty string when
    // there is none.
    EXPECT_EQ(std::string(p.text().get()), std::string(c.Text())) << where;
    // cc advances in step with pc. A child that the compact tree lacks fails the first assertion
    // of the recursive call, and a surplus one is left in cc after the loop.
    TXMLCompactTree::Node cc = c.FirstChild();
    for (pugi::xml_node pc = p.first_child(); pc; pc = pc.next_sibling(), cc = cc.NextSibling())
        ExpectSame(pc, cc, where + "/" + p.name());
    EXPECT_FALSE(cc) << where << ": more children";
}

// Answers whether the compact tree took the document.
bool Compare(const std::string& text, const std::string& what)
{
    Reference r;
    try {
        // Throws when DecodeDocument cannot read the encoding. ReadDocumentBytes, which prepares
        // the text for the compact tree, must then refuse it too, and the document counts as not
        // taken.
        ParseReference(text, r);
    } catch (const std::exception&) {
        // An encoding that neither can read.
        EXPECT_THAT([&] { xmltext::ReadDocumentBytes(text); },
                    testing::ThrowsMessage<EConvertError>(testing::StartsWith("Unsupported encoding \"")))
            << what;
        return false;
    }
    // The compact tree gets the undecoded text along with the start and table found here. The
    // comparison therefore covers its reading of letters as well as its parsing.
    const xmltext::TDocumentBytes bytes = xmltext::ReadDocumentBytes(text);
    TXMLCompactTree tree;
    std::string standalone = "yes";
    const bool took = tree.Parse(text, bytes.start, bytes.table, standalone);
    if (!r.ok) {
        EXPECT_FALSE(took) << what << ": pugixml rejects it";
        return took;
    }
    if (took) {
        EXPECT_EQ(standalone, r.standalone) << what;
        // document_element() steps over the declaration node, so both walks begin at the root
        // element.
        ExpectSame(r.dom.document_element(), tree.Root(), what);
    }
    return took;
}

// Only names the encoding and converts nothing: body goes in byte for byte. This lets a case put
// UTF-8 letters under an ISO-8859-2 declaration.
std::string Doc(const std::string& body, const std::string& encoding = "ISO-8859-2")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\" standalone=\"yes\"?>\r\n<classes>" + body +
           "</classes>\r\n";
}

} // namespace

TEST(XMLCompactTreeTest, MatchesPugixml)
{
    struct Case {
        const char* what;
        std::string text;
        // What Compare must return. It is false for malformed documents, but also for well-formed
        // ones that the compact tree declines, such as those with a comment or a document type.
        bool taken;
    };
    const std::vector<Case> cases = {
        {"the report file", testsupport::ReadFile(testsupport::SourcePath("tests/model/data/report.xml")), true},
        {"references", Doc("<p a=\"&lt;&amp;&gt;&quot;&apos;\">&#65;&#x142;&#322;&#x10FFFF; &lt;&gt;</p>"), true},
        {"line ends", Doc("<p a=\"1\r\n2\r3\n4\t5\">a\r\nb\rc\nd\r</p>"), true},
        {"whitespace", Doc("<a> \r\n </a><b> <c/> </b>\r\n  <d>\t</d>"), true},
        {"raw sections", Doc("<a><![CDATA[<x>&amp;\r\n]]></a><b><![CDATA[]]></b>"), true},
        {"quotes and spaces", Doc("<a x = 'it\"s' y\t=\"z\" />"), true},
        {"8-bit letters", Doc("<a n=\"\xA3\xF3\x64\xBC\">\xA3\xF3\x64\xBC</a>"), true},
        {"UTF-8 letters", Doc("<a n=\"\xC5\x81\">\xC5\x81\xC3\xB3</a>", "UTF-8"), true},
        {"UTF-8 under an 8-bit declaration", Doc("<a>\xC5\x81\xC3\xB3</a>"), true},
        {"a byte-order mark", "\xEF\xBB\xBF" + Doc("<a>x</a>", "UTF-8"), true},
        {"no declaration", "<classes><a/></classes>", true},
        {"a bare declaration", "<?xml?><classes/>", true},
        {"a declaration after space", " <?xml version=\"1.0\"?><classes/>", false},
        {"a name starting with a digit", "<classes><1a/></classes>", false},
        {"a space inside an empty tag's end", "<classes><a/ ></classes>", false},
        {"a close tag with space", "<classes><a></a ></classes>", true},
        {"a comment", Doc("<!-- c --><a/>"), false},
        {"a processing instruction", Doc("<?pi x?>"), false},
        {"a document type", "<!DOCTYPE classes>\r\n<classes/>", false},
        {"another entity", Doc("<a>&nbsp;</a>"), false},
        {"an ampersand alone", Doc("<a>a & b</a>"), false},
        {"a reference to nothing", Doc("<a>&#0;</a>"), false},
        {"a less-than in an attribute", Doc("<a x=\"<\"/>"), false},
        {"8-bit letters in a name", Doc("<\xA3/>"), false},
        {"mismatched tags", Doc("<a></b>"), false},
        {"an unclosed element", "<classes><a>", false},
        {"an unclosed attribute", "<classes a=\"x/>", false},
        {"attributes without space", "<classes a=\"x\"b=\"y\"/>", false},
        {"text after the root", "<classes/>x", false},
        {"two roots", "<classes/><classes/>", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(c.text, c.what), c.taken) << c.what;
}

// Damaged report files: whatever the compact tree takes, it reads as
// pugixml does, and it takes nothing that pugixml rejects.
TEST(XMLCompactTreeTest, DamagedFilesNeverReadOtherwise)
{
    const std::string golden = testsupport::ReadFile(testsupport::SourcePath("tests/model/data/report.xml"));
    // Mostly pieces of markup, which are likely to upset the structure. \xA3 is a letter in
    // ISO-8859-2 but no valid UTF-8 on its own.
    const std::string pieces[] = {"<",     ">",  "/", "&",   "\"",        "'",  "=",  " ",   "\r",   "\n",
                                  "&amp;", "&#", ";", "]]>", "<![CDATA[", "</", "/>", "<a>", "\xA3", "x"};
    // The fixed seed repeats the same damage on every run, so the number in a "damage" label is
    // enough to find a failing document again.
    std::mt19937 random(12);
    int taken = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string text = golden;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The text must not be empty here, as its size is the divisor. An edit removes at most
            // 4 bytes, so three edits cannot use up a file of more than 12. An erase that reaches
            // past the end is cut short there.
            const size_t at = random() % text.size();
            if (random() % 2)
                text.insert(at, pieces[random() % std::size(pieces)]);
            else
                text.erase(at, 1 + random() % 4);
        }
        taken += Compare(text, "damage " + std::to_string(i)) ? 1 : 0;
        // Compare reports through checks that do not end the test, so the loop has to stop by
        // itself at the first document that differs.
        if (::testing::Test::HasFailure())
            break;
    }
    // Some damage leaves the file well formed; those must have been read.
    EXPECT_GT(taken, 0);
}
