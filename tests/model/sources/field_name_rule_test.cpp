#include "kernel/field_names.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/file_data_source.h"
#include "platform/text.h"
#include "vector/layer_vector.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Pieces of names, among them letters whose case mappings change a name's
// length (ß to SS, the ligature ﬁ to FI), fold into ASCII (the long s, the
// Kelvin sign) or part ways by direction (the dotless and the dotted i, the
// final sigma), Polish letters, and blanks that the rule trims at the ends.
const char* const kPieces[] = {"a", "A",  "s", "S", "ss", "SS", "ß", "ẞ", "ſ", "fi", "FI", "ﬁ", "ą", "Ą",
                               "k", "K",  "K", "i", "I",  "ı",  "İ", "σ", "ς", "Σ",  "x",  "1", " "};

std::string RandomName(std::mt19937& random)
{
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1), length(1, 3);
    std::string name;
    for (size_t n = length(random); n > 0; --n)
        name += kPieces[piece(random)];
    return name;
}

// Each place that matches field or column names, asked whether `b` names
// what `a` names.
struct Verdicts {
    bool kernelLookup, sourceSearch, headerCheck;
};

Verdicts Ask(const testsupport::TempDir& dir, const std::string& a, const std::string& b)
{
    Verdicts v{};
    TGIS_LayerVector layer;
    layer.AddField(a, gisFieldTypeString, 10, 0);
    v.kernelLookup = layer.FindField(b) >= 0;

    TPoleZrodlaDanychCollection fields;
    fields.DodajPole()->SetNazwa(a);
    v.sourceSearch = fields.ZnajdzPole(b) != nullptr;

    const std::string path = dir.file("n.csv");
    testsupport::WriteFile(path, a + ";" + b + "\n1;2\n");
    TPlikCSVZrodloDanych csv;
    csv.SetSciezka(path);
    csv.Naglowek = true;
    try {
        csv.OdczytajPola();
    } catch (const std::runtime_error& e) {
        v.headerCheck = std::string(e.what()).find("różnią się tylko wielkością liter") != std::string::npos;
    }

    // A column named after `b` beside one named `a` gets a name of its own,
    // whatever the numbering made of it; the kernel is the judge of "its own".
    TPlikCSVZrodloDanych made;
    made.DodajPolePliku(a);
    const std::string named = made.DodajPolePliku(b)->GetNazwa();
    EXPECT_LT(layer.FindField(named), 0) << "\"" << named << "\" after \"" << a << "\"";
    return v;
}

} // namespace

// Seeded pairs of names, half of them one name spelt in other cases: the
// layer's field lookup, a data source's field search, the check of a CSV
// header take two names for one exactly alike, so that no header the check
// lets through holds two columns that one field reads, and a new column is
// never named as one the layer reads already. The capitals a table is
// written with name the field they came from and no other. 300 pairs, about
// two seconds under the sanitizers.
TEST(FieldNameRule, EveryPlaceTakesTwoNamesForOneAlike)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    std::mt19937 random(127);
    int same = 0, apart = 0;
    for (int k = 0; k < 300; ++k) {
        const std::string a = RandomName(random);
        std::string b;
        if (k % 2) {
            b = RandomName(random);
        } else {
            // The same name with every letter in the other case, by Qt's
            // full mappings: at times one name, at times not.
            b = k % 4 ? Utf8Upper(a) : Utf8Lower(a);
        }
        if (TrimView(a).empty() || TrimView(b).empty() || a == b)
            continue;
        SCOPED_TRACE("\"" + a + "\" and \"" + b + "\"");
        const Verdicts v = Ask(dir, a, b);
        EXPECT_EQ(v.sourceSearch, v.kernelLookup);
        EXPECT_EQ(v.headerCheck, v.kernelLookup);
        (v.kernelLookup ? same : apart)++;

        TGIS_LayerVector layer;
        layer.AddField(a, gisFieldTypeString, 10, 0);
        EXPECT_EQ(layer.FindField(GisFieldNameUpper(a)), 0) << GisFieldNameUpper(a);
        if (!v.kernelLookup) {
            layer.AddField(b, gisFieldTypeString, 10, 0);
            EXPECT_EQ(layer.FindField(GisFieldNameUpper(b)), 1) << GisFieldNameUpper(b);
        }
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(same, 50);
    EXPECT_GT(apart, 50);
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// The pairs the files brought: names alike only by a case mapping that
// changes their length are two names everywhere; Polish letters, the long s
// and the Kelvin sign fold to one.
TEST(FieldNameRule, NamedPairs)
{
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"Straße", "STRASSE", false}, {"ﬁeld", "FIELD", false}, {"ﬁeld", "field", false},
        {"ŁÓDŹ", "łódź", true},       {"ſ", "S", true},          {"K", "k", true},
        {" Id ", "ID", true},         {"ı", "I", false},         {"ς", "Σ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GisSameFieldName(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(GisFieldNameKey(c.a) == GisFieldNameKey(c.b), c.same) << c.a << " " << c.b;
    }
    EXPECT_EQ(GisFieldNameUpper("Straße"), "STRAßE");
    EXPECT_EQ(GisFieldNameUpper("ﬁeld"), "ﬁELD");
    EXPECT_EQ(GisFieldNameUpper("ılçe"), "ıLÇE");
    EXPECT_EQ(GisFieldNameUpper("łódź"), "ŁÓDŹ");
}
