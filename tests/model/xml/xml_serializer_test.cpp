/*
 * Checks how TXMLSerializer turns published properties, collections, string lists and pictures
 * into XML and back. Most tests fill a sample object, pass it through Save and Load, which set up
 * a new serializer as the report files use it, and compare texts or properties. Others set event
 * handlers on a serializer of their own. The serializer has a fast path and a general path for
 * both writing and reading, and several tests run the two side by side, since they must give the
 * same result. The last test covers KopiujWlasciwosci, which copies properties between objects
 * without XML.
 */
#include "model/xml/xml_serializer.h"
#include "model/xml/xml_text.h"

#include "model/base/log.h"
#include "model/base/sample_model.h"
#include "model/base/ui_services.h"
#include "support/test_support.h"
#include "model/base/picture.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <locale.h>
#include <stdexcept>

namespace {

// The three special classes together, which have content beyond published properties: lines of
// text, collection items and picture data.
constexpr TxsSpecialClassType kAllSpecial = xsBit(scTStrings) | xsBit(scTCollection) | xsBit(scTBitmap);

// A serializer set up as the report files use it.
std::unique_ptr<TXMLSerializer> ReportSerializer()
{
    auto s = std::make_unique<TXMLSerializer>();
    s->GetXMLSettings()->SetWellFormated(true);
    s->GetXMLSettings()->SetEncoding("ISO-8859-2");
    // A new serializer sorts properties by name. Zero clears that option, so the properties come
    // out in the order in which they were declared, and the golden file depends on it.
    s->SetStorageOptions(0);
    s->SetSpecialClasses(kAllSpecial);
    return s;
}

// Fills the report with values that are hard to write: markup characters and quotes in a name, a
// euro sign that ISO-8859-2 lacks, a colour with its top bit set, line ends inside texts, and a
// collection with items of two classes. The golden file holds exactly these values, so a change
// here needs a new golden file.
void FillSample(TProbaRaport& r)
{
    r.Nazwa = "Raport <1> & \"Łódź\" €";
    // Below -2147483648, so a path through 32 bits would change the number.
    r.Licznik = -5000000000LL;
    r.Aktywny = true;
    // Days since 1899-12-30 with the time as a fraction: day 45000 is 2023-03-15 and a quarter of
    // a day is 06:00.
    r.Data = 45000.25;
    r.GetStyl()->Kolor = static_cast<int32_t>(0xFF000009u);
    r.GetStyl()->Opcje = 5;
    r.GetStyl()->Skala = 0.1;
    auto* a = static_cast<TProbaPole*>(r.GetPola()->Add());
    a->Nazwa = "Pole A";
    // The second item is of a derived class with a property of its own, so reading it back needs
    // the class named in the file and not just the collection's item class.
    auto* b = static_cast<TProbaPoleFormula*>(r.GetPola()->AddItem(TProbaPoleFormula::StaticClassInfo()));
    b->Nazwa = "Wzór";
    b->Rodzaj = rpLiczba;
    b->Widoczne = false;
    b->GetFormula()->SetText("[A] + 1\r\n{komentarz}");
    r.GetNotatki()->SetText("linia 1\r\nlinia 2");
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    img.setPixel(1, 1, qRgb(200, 100, 0));
    r.GetLogo()->SetBitmap(img);
}

// Each call uses a new serializer, so the text holds this one object and nothing from an earlier
// save. The name becomes the name attribute that Load later searches for.
std::string Save(TPersistent& object, const std::string& name = "Raport")
{
    auto s = ReportSerializer();
    s->SaveObject(&object, name);
    return s->GetXML();
}

// Items are created by the class that the file names, as the report does
// for its field items.
void CreateItemsByClass(TXMLSerializer& s)
{
    s.OnLoadingCollectionItem = [](TObjectCollection* c, const std::string& cls, bool& created) {
        // For a class that is not registered, created keeps the value it came with and the handler
        // adds nothing.
        if (const TClassInfo* info = FindClass(cls)) {
            c->AddItem(*info);
            created = true;
        }
    };
}

// Options and the item handler have to be in place before LoadObject, which is where they take
// effect. The options replace the zero set by ReportSerializer, and the name must be that of the
// saved element.
void Load(TPersistent& object, const std::string& xml, uint32_t options = 0, const std::string& name = "Raport")
{
    auto s = ReportSerializer();
    s->SetStorageOptions(options);
    CreateItemsByClass(*s);
    s->SetXML(xml);
    s->LoadObject(&object, name);
}

// Wraps hand-written class elements in the declaration and root element that the serializer itself
// writes, so that a test spells out only the part it is about.
std::string Document(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-2\" standalone=\"yes\"?>\r\n<classes>" + body + "</classes>\r\n";
}

// Sets the zone of the process for one test and restores it.
class ZoneScope {
public:
    // The old value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv gave. The tzset call makes the C library take up the new zone for later conversions.
    explicit ZoneScope(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old, hadOld_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    // Tells a TZ that was not set from one set to an empty text. The two mean different things to
    // the C library, and old_ is empty in both cases.
    bool hadOld_ = false;
};

// Has one property that can only be read and one that can be written, to show how loading and
// copying treat a value they cannot set.
class TProbaWersja : public TPersistent {
    GEVRA_PERSISTENT(TProbaWersja)
public:
    int32_t Wersja = 7;
    int32_t GetWersja() const { return Wersja; }
    std::string Nazwa;
};

GEVRA_PUBLISH(TProbaWersja, TPersistent, "TProbaWersja", p)
{
    // Only a getter is given, which makes the property read-only.
    p.Integer("Wersja", &TProbaWersja::GetWersja);
    p.String("Nazwa", &TProbaWersja::Nazwa);
}

// Carries a single Variant, whose type is known only at run time and so has to be written to the
// XML together with the value.
class TProbaWariant : public TPersistent {
    GEVRA_PERSISTENT(TProbaWariant)
public:
    Variant Wartosc;
};

GEVRA_PUBLISH(TProbaWariant, TPersistent, "TProbaWariant", p) { p.Var("Wartosc", &TProbaWariant::Wartosc); }

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The input must have
// bare line feeds: an existing CR LF would come out with two carriage returns.
std::string NormalizeLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

TEST(XMLSerializerTest, FloatTexts)
{
    // Each pair is checked in both directions and compared exactly, without a tolerance. The cases
    // also mark where the exponent form begins: 123456789012345 with its fifteen digits stays
    // plain while 1234567890123456.8 gets E15, and 0.00001 stays plain while -1.5e-7 does not.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.5"},
                 {0.1, "0.1"},
                 {-2, "-2"},
                 {1e20, "1E20"},
                 {-1.5e-7, "-1.5E-7"},
                 {123456789012345.0, "123456789012345"},
                 {0.00001, "0.00001"},
                 // The shortest text that reads back as the same double, in
                 // the same form: fifteen digits would lose the last bits.
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1.0 / 3.0, "0.3333333333333333"},
                 {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
                 {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
                 {std::numeric_limits<double>::denorm_min(), "5E-324"},
                 {1234567890123456.8, "1.2345678901234568E15"},
                 {98765.43210987654, "98765.43210987654"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TXMLSerializer::FloatToXSText(c.value), c.text);
        EXPECT_EQ(TXMLSerializer::XSTextToFloat(c.text), c.value) << c.text;
    }
    // The decimal separator in the files is a point whatever the user's locale, so a comma is an
    // error and is not read as 0.5.
    EXPECT_THROW(TXMLSerializer::XSTextToFloat("0,5"), Exception);
    // Earlier files hold the largest double rounded to fifteen digits, just
    // past it: that is the largest double. Beyond that rounding, and below
    // the smallest double, a number is still refused.
    EXPECT_EQ(TXMLSerializer::XSTextToFloat("1.79769313486232E308"), std::numeric_limits<double>::max());
    EXPECT_EQ(TXMLSerializer::XSTextToFloat("-1.79769313486232E308"), -std::numeric_limits<double>::max());
    for (const char* text : {"1.7976931348624E308", "1E309", "-1E400"})
        EXPECT_THROW(TXMLSerializer::XSTextToFloat(text), EConvertError) << text;
}

TEST(XMLSerializerTest, FloatsIgnoreACommaLocale)
{
    // A locale whose decimal separator is a comma, built for this test.
    testsupport::TempDir dir;
    const std::string locale = dir.file("pl_PL.UTF-8");
    ASSERT_EQ(testsupport::Run("localedef -i pl_PL -f UTF-8 " + testsupport::ShellQuote(locale) + " >/dev/null 2>&1"),
              0);
    // LOCPATH makes newlocale look in the temporary folder for the locale just compiled. It is
    // needed only for that call and is removed right after it.
    setenv("LOCPATH", dir.path().c_str(), 1);
    locale_t comma = newlocale(LC_ALL_MASK, "pl_PL.UTF-8", nullptr);
    unsetenv("LOCPATH");
    ASSERT_NE(comma, nullptr);
    // uselocale switches the calling thread only. The returned locale is kept so that it can be
    // put back at the end.
    const locale_t previous = uselocale(comma);
    char probe[16];
    // Proves that the comma locale is really in force. Without this probe the test could pass
    // while the C library still wrote points.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");

    TProbaStyl styl;
    styl.Skala = 0.5;
    const std::string xml = Save(styl, "Styl");
    EXPECT_NE(xml.find("<property name=\"Skala\" type=\"Double\">0.5</property>"), std::string::npos);
    TProbaStyl back;
    // A value other than the default and other than 0.5, so that a load that set nothing would be
    // noticed.
    back.Skala = 7;
    Load(back, xml, 0, "Styl");
    EXPECT_EQ(back.Skala, 0.5);

    // The earlier locale goes back first, because a locale must not be freed while the thread
    // still uses it.
    uselocale(previous);
    freelocale(comma);
}

TEST(XMLSerializerTest, IntegerColourAndSetTexts)
{
    TProbaStyl styl;
    // The colour is stored as a signed 32-bit number: 0xFF000009 is 4278190089, and less
    // 4294967296 that gives the -16777207 expected in the text. The set is written as its bit
    // mask, so bits 0 and 2 give 5.
    styl.Kolor = static_cast<int32_t>(0xFF000009u);
    styl.Opcje = 0b101;
    const std::string xml = Save(styl, "Styl");
    EXPECT_NE(xml.find("<property name=\"Kolor\" type=\"Integer\">-16777207</property>"), std::string::npos);
    EXPECT_NE(xml.find("<property name=\"Opcje\" type=\"Integer\">5</property>"), std::string::npos);
    TProbaStyl back;
    Load(back, xml, 0, "Styl");
    EXPECT_EQ(static_cast<uint32_t>(back.Kolor), 0xFF000009u);
    EXPECT_EQ(back.Opcje, 5u);
}

TEST(XMLSerializerTest, DateTexts)
{
    // Texts with a zone are converted to the local zone, so the expected values below hold only
    // with the zone fixed to UTC.
    ZoneScope utc("UTC");
    // 2024-03-05 is day 45356 after 1899-12-30.
    const double noon = 45356 + (13 * 3600 + 45 * 60 + 30.25) / 86400.0;
    EXPECT_EQ(TXMLSerializer::DateTimeToXSText(noon, 0), "2024-03-05T13:45:30.250Z");
    // The second argument is the zone's offset in minutes. It only adds the suffix and does not
    // shift the clock time: 13:45:30 stays as it is with 60, written +01:00, and with -90, written
    // -01:30.
    EXPECT_EQ(TXMLSerializer::DateTimeToXSText(noon, 60), "2024-03-05T13:45:30.250+01:00");
    EXPECT_EQ(TXMLSerializer::DateTimeToXSText(noon, -90), "2024-03-05T13:45:30.250-01:30");
    EXPECT_EQ(TXMLSerializer::DateTimeToXSText(0, 0), "1899-12-30T00:00:00.000Z");

    // A fraction of a day is not exact in binary, so the result is compared within 1e-9 of a day,
    // which is less than a tenth of a millisecond.
    EXPECT_NEAR(TXMLSerializer::XSTextToDateTime("2024-03-05T13:45:30.250"), noon, 1e-9);
    EXPECT_EQ(TXMLSerializer::XSTextToDateTime("2024-03-05"), 45356);
    // A zone in the text is brought into the local zone (UTC here).
    EXPECT_NEAR(TXMLSerializer::XSTextToDateTime("2024-03-05T14:45:30.250+01:00"), noon, 1e-9);
    EXPECT_NEAR(TXMLSerializer::XSTextToDateTime("2024-03-05T13:45:30.250Z"), noon, 1e-9);

    // The message quotes only the part that failed: the time, the date, or both joined by a space
    // when neither can be read. The cases include a missing seconds field, a point with no digits
    // after it, and 30 February, which has the right form but is no real day.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"2024-03-05T13:45", "'13:45' is not a valid time"},
        {"2024-03-05T13:45:30.", "'13:45:30.' is not a valid time"},
        {"2024-03-05T13:45:30.x", "'13:45:30.x' is not a valid time"},
        {"2024-03-05T13:xx:30", "'13:xx:30' is not a valid time"},
        {"2024-xx-05T13:45:30", "'2024-xx-05' is not a valid date"},
        {"2024-02-30", "'2024-02-30' is not a valid date"},
        {"abcdT1x:00:00", "'abcd 1x:00:00' is not a valid date and time"},
    };
    for (const auto& b : bad) {
        try {
            TXMLSerializer::XSTextToDateTime(b.text);
            ADD_FAILURE() << b.text;
        } catch (const EXSDateTimeException& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

TEST(XMLSerializerTest, DateVariantsCarryTheLocalZone)
{
    const double noon = 45356.5;
    const struct {
        const char* tz;
        const char* text;
    } zones[] = {{"UTC", "2024-03-05T12:00:00.000Z"}, {"XXX-1", "2024-03-05T12:00:00.000+01:00"}};
    for (const auto& z : zones) {
        ZoneScope scope(z.tz);
        TProbaWariant w;
        w.Wartosc = Variant::FromDate(noon);
        const std::string xml = Save(w, "W");
        EXPECT_NE(xml.find(std::string("<property name=\"Wartosc\" type=\"Date\">") + z.text + "</property>"),
                  std::string::npos)
            << xml;
        // Read in the same zone, the suffix cancels out and the original day number comes back.
        TProbaWariant back;
        Load(back, xml, 0, "W");
        EXPECT_EQ(back.Wartosc.Type(), VariantType::Date);
        EXPECT_NEAR(back.Wartosc.AsDate(), noon, 1e-9);
    }
    // Other variants keep their type names and values.
    for (const Variant& v : {Variant(42), Variant(7LL), Variant("tekst"), Variant(true), Variant(2.5)}) {
        TProbaWariant w;
        w.Wartosc = v;
        TProbaWariant back;
        Load(back, Save(w, "W"), 0, "W");
        EXPECT_TRUE(back.Wartosc.Identical(v)) << VarToStr(v);
    }
}

TEST(XMLSerializerTest, GoldenReportFile)
{
    TProbaRaport r;
    FillSample(r);
    const std::string xml = Save(r);
    const std::string golden = testsupport::ReadFile(testsupport::SourcePath("tests/model/data/report.xml"));
    EXPECT_EQ(xml, golden);

    // Read back and written again: the same bytes.
    TProbaRaport back;
    // The target already holds one item of the plain class, so the load has to end with the file's
    // two items and not append them to what was there.
    back.GetPola()->Add();
    Load(back, golden);
    EXPECT_EQ(back.Nazwa, r.Nazwa);
    ASSERT_EQ(back.GetPola()->Count(), 2);
    // Item classes come from the file through the handler that Load installs. Without it the
    // second item would be a TProbaPole and would lose its formula.
    EXPECT_EQ(back.GetPola()->Item<TProbaPole>(1)->ClassName(), "TProbaPoleFormula");
    EXPECT_EQ(back.GetLogo()->Bitmap().pixel(1, 1), qRgb(200, 100, 0));
    EXPECT_EQ(Save(back), golden);

    // Independent readers accept the file and its ISO-8859-2 text.
    testsupport::TempDir dir;
    const std::string path = dir.file("report.gvr");
    auto s = ReportSerializer();
    s->SaveObject(&r, "Raport");
    ASSERT_TRUE(s->SaveToFile(path));
    // The bytes on disk must equal the text in memory, with no change of encoding or line ends on
    // the way.
    EXPECT_EQ(testsupport::ReadFile(path), golden);
    std::string err;
    EXPECT_EQ(testsupport::Run("xmllint --noout " + testsupport::ShellQuote(path), nullptr, &err), 0) << err;
    std::string out;
    // Prints the encoding that lxml detected, the first Nazwa in the document, which is the
    // report's own, and the Nazwa of the second item. The euro sign arrives through its character
    // reference, as the encoding has no byte for it.
    const std::string script =
        "import sys\n"
        "from lxml import etree\n"
        "t = etree.parse(sys.argv[1])\n"
        "print(t.docinfo.encoding)\n"
        "print(t.xpath('//property[@name=\"Nazwa\"]')[0].text)\n"
        "print(t.xpath('//class[@name=\"Item_2\"]/properties/property[@name=\"Nazwa\"]')[0].text)\n";
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " + testsupport::ShellQuote(script) + " " +
                                   testsupport::ShellQuote(path),
                               &out, &err),
              0)
        << err;
    EXPECT_EQ(out, "ISO-8859-2\nRaport <1> & \"Łódź\" €\nWzór\n");
}

// A new document is printed straight from the objects; a handler that sees
// the nodes makes the serializer build the tree first. Whatever follows the
// save, both give the same bytes.
TEST(XMLSerializerTest, PrintedTextMatchesTheTree)
{
    TProbaRaport r;
    FillSample(r);
    // Adds what a printer can get wrong: a tab, the different line ends, the sequence that closes
    // a raw section, a character of four UTF-8 bytes, and a byte that is never valid in UTF-8.
    r.Nazwa += "\ttab\r\nCR LF\rCR ]]> \xF0\x9F\x98\x80 \xFF";
    TProbaStyl styl;
    styl.Skala = -0.5;

    // Each step acts after the save, when the text may already have been printed. A changed
    // setting, a further object or an edit of the tree must then show in the text just as if the
    // tree had existed from the start.
    const std::vector<std::pair<const char*, std::function<void(TXMLSerializer&)>>> afterwards = {
        {"nothing", [](TXMLSerializer&) {}},
        {"no indentation", [](TXMLSerializer& s) { s.GetXMLSettings()->SetWellFormated(false); }},
        {"UTF-8", [](TXMLSerializer& s) { s.GetXMLSettings()->SetEncoding("UTF-8"); }},
        {"standalone no", [](TXMLSerializer& s) { s.GetXMLSettings()->SetStandalone(TxsStandaloneType::No); }},
        {"a second object", [&](TXMLSerializer& s) { s.SaveObject(&styl, "Styl"); }},
        {"the same object again", [&](TXMLSerializer& s) { s.SaveObject(&r, "Raport"); }},
        {"cleared for another", [&](TXMLSerializer& s) { s.SaveObject(&styl, "Styl", true); }},
        {"a node added",
         [](TXMLSerializer& s) {
             // Edits the document directly, so the tree handed out here has to hold the object
             // that was saved before.
             s.XMLDocument().document_element().append_child("extra").text().set("x");
             s.SaveObject(nullptr, "none");
         }},
    };
    for (const auto& [what, then] : afterwards) {
        auto printed = ReportSerializer();
        printed->SaveObject(&r, "Raport");
        then(*printed);
        auto built = ReportSerializer();
        // The handler does nothing; its presence alone makes the serializer build the tree.
        built->OnObjectSave = [](TXMLSerializer*, TPersistent*, const std::string&, pugi::xml_node) {};
        built->SaveObject(&r, "Raport");
        then(*built);
        EXPECT_EQ(printed->GetXML(), built->GetXML()) << what;
        // Asks for the tree after the text was taken, so a serializer that only printed has to
        // supply one here as well.
        EXPECT_EQ(printed->XMLDocument().document_element().first_child().attribute("classname").value(),
                  std::string(built->XMLDocument().document_element().first_child().attribute("classname").value()))
            << what;
    }

    // The printed document reads back like any other.
    auto printed = ReportSerializer();
    // Loads from the serializer that did the saving, without a SetXML in between.
    printed->SaveObject(&r, "Raport");
    TProbaRaport back;
    printed->LoadObject(&back, "Raport");
    EXPECT_EQ(back.Licznik, r.Licznik);
    EXPECT_EQ(back.GetPola()->Count(), 2);
    EXPECT_EQ(back.GetStyl()->Skala, r.GetStyl()->Skala);
}

// A document that is only read goes through the compact tree when it takes
// it, and through the general tree otherwise; a handler that sees nodes
// forces the general one. Both must load the same objects and fail alike.
TEST(XMLSerializerTest, CompactReadingMatchesTheTree)
{
    const std::string golden = testsupport::ReadFile(testsupport::SourcePath("tests/model/data/report.xml"));
    // Changes the first occurrence only. If the text is not in the golden file, the test is marked
    // as failed, since the case would otherwise compare the unchanged file and prove nothing.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    // The name exactly as the golden file has it: the bytes A3 F3 64 BC are "Łódź" in ISO-8859-2,
    // and the euro sign is a character reference. It must follow any change of the name in
    // FillSample.
    const std::string nazwa =
        "<property name=\"Nazwa\" type=\"String\">Raport &lt;1&gt; &amp; \"\xA3\xF3\x64\xBC\" &#8364;</property>";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\" standalone=\"yes\"?>";
    // The order matters: the checks after the loop pick the entries 1, 2, 12 and 18 by index and
    // take the last four as a group. Add a new case just before those four, or adjust the indexes.
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"the golden file", golden},
        {"references",
         replaced(
             nazwa,
             "<property name=\"Nazwa\" type=\"String\">&lt;&amp;&gt;&quot;&apos;&#65;&#x142;&#X41;&#322;</property>")},
        {"line ends in text", replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">a\r\nb\rc\nd\r</property>")},
        {"line ends and tabs in attributes", replaced("name=\"Raport\"", "name=\"Rap\r\nort\"\tname =\t'x'")},
        {"whitespace alone", replaced(nazwa, "<property name=\"Nazwa\" type=\"String\"> \r\n\t</property>")},
        {"whitespace around an element",
         replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">  <x/>  </property>")},
        {"a raw section",
         replaced(nazwa, "<property name=\"Nazwa\" type=\"String\"><![CDATA[<a>\r\n&amp;]]></property>")},
        {"a comment", replaced(nazwa, "<!-- c --><property name=\"Nazwa\" type=\"String\">x</property>")},
        {"another entity", replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">a&nbsp;b</property>")},
        {"a bare ampersand", replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">a & b</property>")},
        {"a character reference out of range",
         replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">&#0;&#1114112;</property>")},
        {"a less-than in an attribute", replaced("name=\"Raport\"", "name=\"Rap<ort\"")},
        {"standalone no", replaced(declaration, "<?xml version='1.0' encoding='ISO-8859-2' standalone='no'?>")},
        {"UTF-8 under an 8-bit declaration",
         replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">\xC5\x81\xC3\xB3\x64\xC5\xBA</property>")},
        {"a byte-order mark",
         "\xEF\xBB\xBF" +
             replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">\xC5\x81\xC3\xB3\x64\xC5\xBA</property>")},
        {"no declaration", replaced(declaration + "\r\n", "")},
        {"numbers with spaces and signs", replaced("<property name=\"Licznik\" type=\"Int64\">-5000000000</property>",
                                                   "<property name=\"Licznik\" type=\"Int64\"> +5 </property>"
                                                   "<property name=\"Data\" type=\"Double\">.5</property>")},
        {"a bad number", replaced("-5000000000", "5x")},
        {"mismatched tags", replaced("</properties>", "</propertie>")},
        {"an unclosed element", golden.substr(0, golden.size() - 12)},
        {"text after the root", golden + "x"},
        {"a second root", golden + "<classes/>"},
        {"a processing instruction", replaced(nazwa, "<?pi x?>")},
        {"a NUL byte",
         replaced(nazwa, std::string("<property name=\"Nazwa\" type=\"String\">a") + '\0' + "b</property>")},
        {"a NUL reference", replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">ab&#0;cd</property>")},
        {"a surrogate reference", replaced(nazwa, "<property name=\"Nazwa\" type=\"String\">a&#xD800;b</property>")},
        {"a control character reference", replaced("name=\"Raport\"", "name=\"Rap&#1;ort\"")},
    };
    // Turns the outcome into a word, so that two loads can be compared even when both fail: the
    // kind of error, or else the standalone setting read from the declaration. The object is the
    // caller's and keeps what was read before an error.
    const auto load = [](const std::string& text, bool general, TProbaRaport& into) -> std::string {
        auto s = ReportSerializer();
        CreateItemsByClass(*s);
        if (general)
            s->OnObjectLoad = [](TXMLSerializer*, TPersistent*, const std::string&, pugi::xml_node) {};
        s->SetXML(text);
        try {
            s->LoadObject(&into, "Raport");
        } catch (const EXSSetPropertyException&) {
            return "set property error";
        } catch (const EXSSerializationException&) {
            return "parse error";
        }
        return s->GetXMLSettings()->GetStandalone() == TxsStandaloneType::Yes ? "yes" : "no";
    };
    for (const auto& [what, text] : documents) {
        TProbaRaport compact, general;
        const std::string a = load(text, false, compact);
        const std::string b = load(text, true, general);
        EXPECT_EQ(a, b) << what;
        // Compares the whole objects, also after a failed load, so both readers must have set the
        // same properties before they stopped.
        EXPECT_EQ(Save(compact), Save(general)) << what;
        EXPECT_EQ(compact.Nazwa, general.Nazwa) << what;
    }
    TProbaRaport r;
    EXPECT_EQ(load(documents[1].second, false, r), "yes");
    // The decimal reference 322 and the hexadecimal 142 are the same letter. A reference with a
    // capital X is not decoded and stays in the text as written.
    EXPECT_EQ(r.Nazwa, "<&>\"'A\xC5\x82&#X41;\xC5\x82");
    EXPECT_EQ(load(documents[2].second, false, r), "yes");
    // CR LF counts as one line end and a lone CR as another, so the four different ends in the
    // source each become a single line feed.
    EXPECT_EQ(r.Nazwa, "a\nb\nc\nd\n");
    EXPECT_EQ(load(documents[12].second, false, r), "no");
    EXPECT_EQ(load(documents[18].second, false, r), "parse error");
    // The four cases with a NUL, a surrogate or a control character end as parse errors. The loop
    // above would also accept two readers that both loaded them.
    for (std::size_t i = documents.size() - 4; i < documents.size(); ++i)
        EXPECT_EQ(load(documents[i].second, false, r), "parse error") << documents[i].first;
}

// Nesting beyond the stated limit is refused by both readers with the same
// message; a tree deeper than that, however made, prints without running
// out of stack.
TEST(XMLSerializerTest, DeepDocumentsAreRefusedAndPrintedWithoutRecursion)
{
    // A hundred times the limit of 1000 levels, and deep enough that a printer calling itself once
    // per level could run out of stack.
    const int depth = 100000;
    std::string deep;
    for (int i = 0; i < depth; ++i)
        deep += "<a>";
    for (int i = 0; i < depth; ++i)
        deep += "</a>";
    std::vector<std::string> messages;
    // The first pass takes the compact reader and the second the general one, forced by the empty
    // handler.
    for (const bool general : {false, true}) {
        auto s = ReportSerializer();
        if (general)
            s->OnObjectLoad = [](TXMLSerializer*, TPersistent*, const std::string&, pugi::xml_node) {};
        s->SetXML(Document(deep));
        TProbaRaport r;
        try {
            s->LoadObject(&r, "Raport");
            ADD_FAILURE() << "loaded";
        } catch (const EXSSerializationException& e) {
            messages.push_back(e.what());
        }
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_NE(messages[0].find("1000 levels"), std::string::npos) << messages[0];

    // Built by hand, because neither reader would let a tree of this depth through.
    pugi::xml_document tree;
    pugi::xml_node n = tree.append_child("classes");
    for (int i = 0; i < depth; ++i)
        n = n.append_child("a");
    n.append_child(pugi::node_pcdata).set_value("x");
    const std::string text = xmltext::PrintDocument(tree, xmltext::TPrintOptions{});
    EXPECT_NE(text.find("<a>x</a>"), std::string::npos);
    // Each of the 100000 nested elements has one slash in its closing tag and the root adds one
    // more. A lost or doubled closing tag would change the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '/'), depth + 1);
}

TEST(XMLSerializerTest, ElementsAttributesAndOrder)
{
    TProbaStyl styl;
    // Made without ReportSerializer, so that the defaults show: sorted properties, no indentation
    // and ISO-8859-1 in the declaration.
    auto s = std::make_unique<TXMLSerializer>();
    EXPECT_TRUE(s->GetStorageOptions() & xsBit(soSortProperties));
    s->SaveObject(&styl, "Styl");
    // Sorted by name, no indentation, the declaration of a fresh document.
    EXPECT_EQ(s->GetXML(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
                           "<classes><class classname=\"TProbaStyl\" name=\"Styl\"><properties>"
                           "<property name=\"Kolor\" type=\"Integer\">16711680</property>"
                           "<property name=\"Opcje\" type=\"Integer\">0</property>"
                           "<property name=\"Skala\" type=\"Double\">1</property>"
                           "<property name=\"Szerokosc\" type=\"Integer\">1</property>"
                           "</properties></class></classes>\r\n");

    // Declaration order without sorting; an empty string is an empty element.
    TProbaPole pole;
    const std::string xml = Save(pole, "P");
    EXPECT_NE(xml.find("<properties>\r\n      <property name=\"Nazwa\" type=\"String\"/>\r\n"
                       "      <property name=\"Rodzaj\""),
              std::string::npos)
        << xml;
    // Classes without published properties have no properties element.
    TStringList lines;
    // The search text has no closing bracket, so it would find an empty element as well as an
    // opening tag.
    EXPECT_EQ(Save(lines, "L").find("<properties"), std::string::npos);
}

TEST(XMLSerializerTest, ReadingSkipsWhatItCannotSet)
{
    // Class and object name differ in case from TProbaPole and "P" and are still found, as are the
    // lower-case type and value of Widoczne. The unknown property is passed over without an error.
    const std::string xml = Document("<class classname=\"tprobapole\" name=\"p\"><properties>"
                                     "<property name=\"Nieznana\" type=\"String\">x</property>"
                                     "<property name=\"nazwa\" type=\"String\"></property>"
                                     "<property name=\"Widoczne\" type=\"enumeration\">false</property>"
                                     "</properties></class>"
                                     "<class classname=\"TProbaWersja\" name=\"Raport\"><properties>"
                                     "<property name=\"Wersja\" type=\"Integer\">99</property>"
                                     "<property name=\"Nazwa\" type=\"String\">n</property>"
                                     "</properties></class>");
    TProbaPole pole;
    pole.Nazwa = "keep";
    Load(pole, xml, 0, "P");
    EXPECT_EQ(pole.Nazwa, "keep");
    // The empty element leaves the old name in place, and the setter is not even called.
    EXPECT_EQ(pole.setterCalls, 0);
    EXPECT_FALSE(pole.Widoczne);

    TProbaWersja r;
    Load(r, xml);
    // The 99 in the file is passed over because the property is read-only, and reading goes on to
    // the next property. Copying is stricter and throws.
    EXPECT_EQ(r.Wersja, 7);
    EXPECT_EQ(r.Nazwa, "n");
    // Copying cannot set a read-only property.
    TProbaWersja copy;
    EXPECT_THROW(KopiujWlasciwosci(&r, &copy), EPropertyError);

    // No element of that class and name: nothing is read.
    TProbaPole other;
    other.Nazwa = "same";
    Load(other, xml, 0, "Q");
    EXPECT_EQ(other.Nazwa, "same");
}

TEST(XMLSerializerTest, SetPropertyErrors)
{
    // The bad value stands between two good ones, so the checks can tell what was read before the
    // error from what was read after it.
    const std::string xml = Document("<class classname=\"TProbaPole\" name=\"P\"><properties>"
                                     "<property name=\"Nazwa\" type=\"String\">before</property>"
                                     "<property name=\"Rodzaj\" type=\"Enumeration\">rpNieMa</property>"
                                     "<property name=\"Widoczne\" type=\"Enumeration\">False</property>"
                                     "</properties></class>");
    {
        TProbaPole pole;
        try {
            Load(pole, xml, 0, "P");
            ADD_FAILURE();
        } catch (const EXSSetPropertyException& e) {
            EXPECT_STREQ(e.what(), "XML Serializer. Cannot set property value");
        }
        // A failed load is not rolled back: the property read before the error keeps its new
        // value.
        EXPECT_EQ(pole.Nazwa, "before");
        EXPECT_TRUE(pole.Widoczne); // the rest is not read
    }
    {
        TProbaPole pole;
        // With this option the bad property keeps its earlier value and the rest is read.
        Load(pole, xml, xsBit(soIgnoreSetPropertyError), "P");
        EXPECT_FALSE(pole.Widoczne);
        EXPECT_EQ(pole.Rodzaj, rpTekst);
    }
    {
        TProbaPole pole;
        auto s = ReportSerializer();
        std::string seen;
        s->OnSetPropertyError = [&](TXMLSerializer*, const std::string& name, pugi::xml_node, const std::exception&,
                                    bool& handled) {
            seen += name;
            // Setting handled has the same effect as the option above, but for one error at a
            // time. Without it the exception would go on to the caller.
            handled = true;
        };
        s->SetXML(xml);
        s->LoadObject(&pole, "P");
        EXPECT_EQ(seen, "Rodzaj");
        EXPECT_FALSE(pole.Widoczne);
    }
    {
        // A number where a number cannot be.
        TProbaStyl styl;
        EXPECT_THROW(Load(styl,
                          Document("<class classname=\"TProbaStyl\" name=\"S\"><properties>"
                                   "<property name=\"Szerokosc\" type=\"Integer\">1.5x</property>"
                                   "</properties></class>"),
                          0, "S"),
                     EXSSetPropertyException);
    }
}

TEST(XMLSerializerTest, CollectionsEndWithTheFilesItems)
{
    const std::string xml =
        Document("<class classname=\"TProbaPola\" name=\"Pola\"><customdata>"
                 "<class classname=\"TProbaPole\" name=\"Item_1\"><properties><property name=\"Nazwa\" "
                 "type=\"String\">a</property></properties></class>"
                 "<class classname=\"TProbaPoleFormula\" name=\"Item_2\"><properties><property name=\"Nazwa\" "
                 "type=\"String\">b</property></properties></class>"
                 "<class classname=\"TProbaPole\" name=\"Item_3\"><properties><property name=\"Nazwa\" "
                 "type=\"String\">c</property></properties></class>"
                 "</customdata></class>");
    for (const uint32_t options : {0u, xsBit(soRecreateCollectionItems)}) {
        // The collection starts with fewer items than the file's three, or with more: missing ones
        // have to be added and surplus ones removed, both with and without recreating the items.
        for (const int before : {0, 2, 5}) {
            TProbaPola pola;
            std::vector<TObjectCollectionItem*> old;
            for (int i = 0; i < before; ++i) {
                old.push_back(pola.Add());
                // Marks the earlier items, so that one left in place without being read would show
                // up in the checks.
                static_cast<TProbaPole*>(old.back())->Nazwa = "old";
            }
            Load(pola, xml, options, "Pola");
            ASSERT_EQ(pola.Count(), 3);
            EXPECT_EQ(pola.Item<TProbaPole>(0)->Nazwa, "a");
            EXPECT_EQ(pola.Item<TProbaPole>(1)->Nazwa, "b");
            // An item of the plain class may already stand at this place, yet the result must have
            // the class from the file, even when the option to recreate items is off.
            EXPECT_EQ(pola.Item<TProbaPole>(1)->ClassName(), "TProbaPoleFormula");
            EXPECT_EQ(pola.Item<TProbaPole>(2)->Nazwa, "c");
        }
    }
    // Without a handler items are of the item class; an item whose class
    // differs from the file's is not read.
    TProbaPola pola;
    auto s = ReportSerializer();
    s->SetXML(xml);
    s->LoadObject(&pola, "Pola");
    ASSERT_EQ(pola.Count(), 3);
    EXPECT_EQ(pola.Item<TProbaPole>(1)->ClassName(), "TProbaPole");
    EXPECT_EQ(pola.Item<TProbaPole>(1)->Nazwa, "");
    // A mismatch of classes costs only the item concerned; the one after it is read as usual.
    EXPECT_EQ(pola.Item<TProbaPole>(2)->Nazwa, "c");
}

TEST(XMLSerializerTest, EventsCanSkip)
{
    TProbaRaport r;
    FillSample(r);
    auto s = ReportSerializer();
    // Skipping an object drops its class element but not the property element around it, which is
    // why the text still has a Styl property of type Object.
    s->OnObjectSaving = [](TXMLSerializer*, TPersistent* o, const std::string&, pugi::xml_node, bool& skip) {
        skip = o->ClassName() == "TProbaStyl";
    };
    s->OnPropertySaving = [](TXMLSerializer*, TPersistent*, const std::string&, const std::string& p, bool& skip) {
        skip = p == "Licznik";
    };
    std::vector<std::string> saved;
    s->OnObjectSave = [&](TXMLSerializer*, TPersistent*, const std::string& n, pugi::xml_node node) {
        saved.push_back(n + ":" + node.attribute("classname").value());
    };
    s->SaveObject(&r, "Raport");
    const std::string xml = s->GetXML();
    EXPECT_EQ(xml.find("Licznik"), std::string::npos);
    EXPECT_EQ(xml.find("classname=\"TProbaStyl\""), std::string::npos);
    EXPECT_NE(xml.find("name=\"Styl\" type=\"Object\""), std::string::npos);
    // The handler runs for an object once its content is written, so nested objects are reported
    // first and the report itself comes last.
    EXPECT_EQ(saved.back(), "Raport:TProbaRaport");
    EXPECT_EQ(saved.size(), 7u); // two items, two string lists, the collection, picture, report

    auto reader = ReportSerializer();
    // The text comes from Save, which has no handlers, so the name is present in it and its
    // absence afterwards is due to the reader's handler alone.
    reader->SetXML(Save(r));
    reader->OnPropertyLoading = [](TXMLSerializer*, TPersistent*, const std::string&, const std::string& p,
                                   pugi::xml_node, bool& skip) { skip = p == "Nazwa"; };
    TProbaRaport back;
    reader->LoadObject(&back, "Raport");
    EXPECT_EQ(back.Nazwa, "");
    EXPECT_EQ(back.Licznik, r.Licznik);
}

TEST(XMLSerializerTest, FilesLoadAndSave)
{
    testsupport::TempDir dir;
    auto s = ReportSerializer();
    // A missing file is an ordinary outcome and gives false, while a file that is there but is not
    // well-formed XML throws.
    EXPECT_FALSE(s->LoadFromFile(dir.file("missing.gvr")));
    testsupport::WriteFile(dir.file("bad.gvr"), "<?xml version=\"1.0\"?><classes><class></classes>");
    EXPECT_THROW(s->LoadFromFile(dir.file("bad.gvr")), EXSSerializationException);

    // An ISO-8859-2 file with LF line ends reads into UTF-8, and its text
    // comes back with CR LF.
    const std::string latin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\" standalone=\"yes\"?>\n<classes>\n"
                               "<class classname=\"TProbaPole\" name=\"P\"><properties>"
                               "<property name=\"Nazwa\" type=\"String\">\xA3\xF3\x64\xBC &#8364;</property>"
                               "</properties></class>\n</classes>\n";
    testsupport::WriteFile(dir.file("p.gvr"), latin2);
    auto reader = ReportSerializer();
    int loaded = 0;
    reader->OnXMLLoad = [&](TXMLSerializer*) { ++loaded; };
    // Spaces around the file name are cut off before the file is opened.
    ASSERT_TRUE(reader->LoadFromFile("  " + dir.file("p.gvr") + " "));
    EXPECT_EQ(loaded, 1);
    // Only the line ends differ from the file: the text keeps its ISO-8859-2 bytes. The conversion
    // to UTF-8 shows in the property value below.
    EXPECT_EQ(reader->GetXML(), NormalizeLf(latin2));
    TProbaPole pole;
    reader->LoadObject(&pole, "P");
    EXPECT_EQ(pole.Nazwa, "Łódź €");
}

TEST(XMLSerializerTest, FailedSaveKeepsTheOldFile)
{
    testsupport::TempDir dir;
    TProbaStyl styl;
    auto s = ReportSerializer();
    s->SaveObject(&styl, "Styl");
    int saved = 0;
    // Counts the calls of the save handler. It runs for a save that succeeds, so the count has to
    // stay at 1 through the two failed saves below.
    s->OnXMLSave = [&](TXMLSerializer*) { ++saved; };

    const std::string path = dir.file("r.gvr");
    testsupport::WriteFile(path, "old");
    ASSERT_TRUE(s->SaveToFile(path));
    EXPECT_EQ(testsupport::ReadFile(path), s->GetXML());
    EXPECT_EQ(saved, 1);

    // A folder where the file should be, or a missing folder: false, and
    // nothing changes on disk.
    std::filesystem::create_directory(dir.file("folder.gvr"));
    EXPECT_FALSE(s->SaveToFile(dir.file("folder.gvr")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.gvr")));
    EXPECT_FALSE(s->SaveToFile(dir.file("nowhere/r.gvr")));
    EXPECT_EQ(saved, 1);
    // Counts the entries of the folder to find temporary files that a failed save might have left
    // behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2); // r.gvr and the folder: no temporary file left

    // Without a name and without FileName there is nothing to save.
    EXPECT_FALSE(s->SaveToFile());
    s->SetFileName(path);
    EXPECT_TRUE(s->SaveToFile());
}

TEST(XMLSerializerTest, AFailedSaveLogsItsCause)
{
    testsupport::TempDir dir, logDir;
    TLog log;
    log.CreateLogFile(logDir.path().string());
    // The log lives on this test's stack, so the pointer has to be taken back before the test
    // ends.
    SetUiLog(&log);
    TProbaStyl styl;
    auto s = ReportSerializer();
    s->SaveObject(&styl, "Styl");
    std::filesystem::create_directory(dir.file("folder.gvr"));
    EXPECT_FALSE(s->SaveToFile(dir.file("folder.gvr")));
    // An exception from a handler does not reach the caller: the save returns false and the
    // exception's text goes to the log.
    s->OnXMLSave = [](TXMLSerializer*) { throw std::runtime_error("handler gone"); };
    EXPECT_FALSE(s->SaveToFile(dir.file("r.gvr")));
    SetUiLog(nullptr);

    // The log is in CP1250: the file names and causes are what is compared.
    const std::string logged = testsupport::ReadFile(log.GetFileName());
    const size_t folder = logged.find(dir.file("folder.gvr") + "\": ");
    ASSERT_NE(folder, std::string::npos) << logged;
    // The quote, colon and space after the path take three characters, so the cause begins at path
    // length plus 3. A line end beyond plus 4 means that at least two characters of a cause were
    // written.
    EXPECT_GT(logged.find('\n', folder), folder + dir.file("folder.gvr").size() + 4) << "a cause follows";
    EXPECT_NE(logged.find(dir.file("r.gvr") + "\": handler gone"), std::string::npos) << logged;
}

TEST(XMLSerializerTest, Base64OfPictures)
{
    // A picture larger than one line of Base64 and than one block of 510 bytes.
    TPicture pic;
    // Even at three bytes a pixel, the 400 pixels take 1200 bytes, or 1600 characters of Base64,
    // which is more than 21 lines of 76. A block of 510 bytes divides by three and so gives 680
    // characters with no padding in the middle of the text.
    QImage img(20, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixel(x, y, qRgb(x * 12, y * 12, (x + y) * 6));
    pic.SetBitmap(img);
    const std::string xml = Save(pic, "Obraz");
    // The 9 is the length of the opening mark of the raw section, so the slice holds only the
    // Base64 text.
    const size_t start = xml.find("<![CDATA[") + 9;
    const size_t end = xml.find("]]>");
    const std::string b64 = xml.substr(start, end - start);
    size_t lineStart = 0;
    size_t lines = 0;
    // Each line that ends in CR LF must be exactly 76 characters long. When the loop ends,
    // lineStart is at the last line, which may be shorter.
    for (size_t pos; (pos = b64.find("\r\n", lineStart)) != std::string::npos; lineStart = pos + 2, ++lines)
        EXPECT_EQ(pos - lineStart, 76u);
    EXPECT_GT(lines, 10u);
    EXPECT_LE(b64.size() - lineStart, 76u);
    TPicture back;
    Load(back, xml, 0, "Obraz");
    // Converted first, because the picture may come back in another pixel format and images of
    // different formats do not compare as equal.
    EXPECT_EQ(back.Bitmap().convertToFormat(QImage::Format_RGB32), img);

    TPicture empty;
    TPicture cleared;
    cleared.SetBitmap(img);
    // An empty picture in the file must clear the one already there and not leave it in place.
    Load(cleared, Save(empty, "Obraz"), 0, "Obraz");
    EXPECT_TRUE(cleared.Empty());
}

// A picture's bytes depend only on the picture: a new image carries the
// screen's resolution where a GUI runs (96 dpi, as an offscreen screen
// gives) and 100 dpi where none does, and is written at 100 dpi either way.
// A BMP read from a file keeps its own resolution, so that a report read
// and written again is the same bytes.
TEST(XMLSerializerTest, PicturesAreWrittenAtAResolutionOfTheirOwn)
{
    // Reads two little-endian 32-bit numbers from the BMP header: the horizontal resolution at
    // byte 38 and the vertical one at byte 42, both in dots per metre. Bytes are taken as unsigned
    // so that values from 0x80 up do not turn negative, and the top byte is widened before its
    // shift so that it cannot overflow an int.
    const auto resolution = [](const std::string& bmp) {
        const auto word = [&bmp](std::size_t at) {
            const auto* p = reinterpret_cast<const unsigned char*>(bmp.data()) + at;
            return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        };
        return std::pair{word(38), word(42)};
    };
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    std::string written[2];
    // 96 dpi is 3780 dots per metre and 100 dpi is 3937.
    for (const int dotsPerMeter : {3780, 3937}) {
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        TPicture pic;
        pic.SetBitmap(img);
        // The comparison serves as the index: 0 for 3780 and 1 for 3937.
        written[dotsPerMeter == 3937] = pic.SaveToBmp();
        EXPECT_EQ(resolution(written[dotsPerMeter == 3937]), std::pair(3937u, 3937u)) << dotsPerMeter;
    }
    EXPECT_EQ(written[0], written[1]);
    // A BMP of 72 dpi across and none given down comes back as it was.
    std::string read = written[0];
    // Overwrites the two header fields with the low byte first: 2835 is 0x0B13 and becomes 13 0B
    // 00 00. The pixels stay as they were.
    for (const auto& [at, value] : {std::pair{38, 2835u}, std::pair{42, 0u}})
        for (int i = 0; i < 4; ++i)
            read[static_cast<std::size_t>(at + i)] = static_cast<char>(value >> (8 * i));
    TPicture pic;
    ASSERT_TRUE(pic.LoadFromBmp(read));
    EXPECT_EQ(pic.SaveToBmp(), read);
    // Replaced by a new bitmap of the screen's resolution, the picture is
    // written at 100 dpi again.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    pic.SetBitmap(img);
    EXPECT_EQ(resolution(pic.SaveToBmp()), std::pair(3937u, 3937u));
}

TEST(DeepCopyTest, CopyWritesTheSameFile)
{
    TProbaRaport source;
    FillSample(source);
    // An item of a derived class that is no field kind becomes an item of
    // the collection's own class, which lacks its properties: keep to the
    // item class here.
    source.GetPola()->Delete(1);
    source.GetPola()->Add();
    source.GetPola()->Item<TProbaPole>(1)->Rodzaj = rpData;
    TProbaRaport target;
    // Four items against the source's two, and below three lines of notes against two, so the copy
    // has to remove what is left over and not just overwrite.
    for (int i = 0; i < 4; ++i)
        target.GetPola()->Add();
    target.GetNotatki()->SetText("stare\r\nlinie\r\ntrzy");
    KopiujWlasciwosci(&source, &target);
    // The picture is not a published property: the copy leaves it alone.
    target.GetLogo()->SetBitmap(source.GetLogo()->Bitmap());
    EXPECT_EQ(Save(target), Save(source));
    ASSERT_EQ(target.GetPola()->Count(), 2);
    EXPECT_EQ(target.GetNotatki()->Lines(), source.GetNotatki()->Lines());

    // Copying needs a target with every property of the source.
    TProbaPole plain;
    TProbaPoleFormula formula;
    // The formula item has a Formula property that the plain one lacks, so copying fails in this
    // direction. The other way round the target has everything that the source has.
    EXPECT_THROW(KopiujWlasciwosci(&formula, &plain), EPropertyError);
    EXPECT_NO_THROW(KopiujWlasciwosci(&plain, &formula));
}
