/*
 * Tests the calculator that computes a field from a formula for one record of a layer's data
 * source. The fixture fills a small source and hands its fields to the calculator; its helper sets
 * a formula, runs it in the check mode and then evaluates it for a record. The check run does more
 * than validate, because it also requests the statistics that the later evaluation reads. Errors
 * take different ways: a formula that does not compile throws, the check mode shows a box, and the
 * normal mode keeps the text for the owner. Results are compared with numpy and with PROJ's cs2cs,
 * which must both be installed.
 */
#include "model/expressions/expression_calculator.h"

#include "crs/crs_catalogue.h"
#include "model/sources/data_source.h"

#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

// A negative value, a zero, a fraction and a wide span of sizes, so that the minimum, mean, median
// and the variances all come out different.
const std::vector<double> kLudnosc = {670000, 43000, -12, 55000.5, 0, 1e6};

// A layer whose source holds a few numeric fields, a text field and
// coordinates in degrees.
struct Fixture {
    Fixture()
    {
        // The program builds the coordinate system catalogue at start.
        if (!CSDatumList)
            BuildCrsCatalogue();
        // The fixture keeps a plain pointer to the source and uses it in the tests while the layer
        // is alive.
        source = layer.UtworzZrodlo(tzBazaDanych);
        std::vector<std::vector<Variant>> rows;
        // Row i becomes record i + 1. For i = 1, record 2, the values are LUDNOSC 43000, POW 5,
        // NAZWA "m1", DL 19, SZ -9 and sin 1; the latitudes alternate between the hemispheres.
        for (size_t i = 0; i < kLudnosc.size(); ++i)
            rows.push_back({Variant(kLudnosc[i]), Variant(double(i + 1) * 2.5), Variant("m" + std::to_string(i)),
                            Variant(18.0 + double(i)), Variant(i % 2 ? -double(i) * 9 : double(i) * 11),
                            Variant(int32_t(i))});
        // The columns must stand in the same order as the values pushed into each row. The last
        // field shares its name with a function: in record 4 it holds 3, yet the formula "sin 0"
        // gives 0 there.
        source->UstawDane({{"LUDNOSC", gisFieldTypeFloat},
                           {"POW", gisFieldTypeFloat},
                           {"NAZWA", gisFieldTypeString},
                           {"DL", gisFieldTypeFloat},
                           {"SZ", gisFieldTypeFloat},
                           {"sin", gisFieldTypeNumber}},
                          rows);
        source->OdczytajPola();
        source->ZbudujObiekty();
        // The name of the field being computed. The source has no such field, so nothing is hidden
        // from the formulas; a calculator named after an existing field does not know that field.
        calc.NazwaPola = "WYNIK";
        calc.UstawPola(source->GetPola());
    }
    // Checks the formula, then evaluates it for a record.
    double Value(const std::string& formula, int32_t record = 1, bool check = true)
    {
        // Compiles the formula and throws EParseError if it is not valid, before any evaluation
        // takes place.
        calc.UstawWyrazenie(formula);
        Variant v;
        if (check) {
            // The check run uses -1 because it belongs to no record. The flag must be taken back
            // before the real evaluation, or functions such as Count would still give their check
            // value, 1 instead of 6.
            calc.TrybSprawdzania = true;
            EXPECT_TRUE(calc.Oblicz(v, -1)) << formula;
            calc.TrybSprawdzania = false;
        }
        EXPECT_TRUE(calc.Oblicz(v, record)) << formula << ": " << calc.PierwszyBlad();
        return v.AsDouble();
    }
    // Declared before the layer and the calculator, so it is constructed first and destroyed last
    // and can receive messages during their whole life.
    FakeUiServices ui;
    TTestowaWarstwa layer{"Gminy"};
    TTestoweZrodloDanych* source;
    TKalkulatorWyrazen calc;
};

TEST(ExpressionCalculator, FieldsFunctionsAndSyntax)
{
    Fixture f;
    // A blank formula leaves the value as it was.
    f.calc.UstawWyrazenie("  ");
    Variant v = 42;
    EXPECT_TRUE(f.calc.Oblicz(v, 1));
    EXPECT_EQ(v.AsInteger(), 42);

    // Records count from 1, so record 2 is the second row: 43000 * 2 = 86000.
    EXPECT_DOUBLE_EQ(f.Value("LUDNOSC * 2", 2), 86000);
    // The calculator groups with square brackets: (2.5 + 1) * 2 = 7 for the first record.
    EXPECT_DOUBLE_EQ(f.Value("[POW + 1] * 2", 1), 7);
    EXPECT_DOUBLE_EQ(f.Value("ln(LUDNOSC)", 2), std::log(43000));
    // A field name in quotes is accepted as a numeric parameter and gives the same value as the
    // bare name.
    EXPECT_DOUBLE_EQ(f.Value("ln('LUDNOSC')", 2), std::log(43000));
    EXPECT_DOUBLE_EQ(f.Value("ln(12)", 2), std::log(12));
    EXPECT_DOUBLE_EQ(f.Value("Exp(1) + Log(100) + Sqrt(16) + Abs(-3) + Int(2.7) + Frac(2.75)"),
                     std::exp(1) + 2 + 4 + 3 + 2 + 0.75);
    // Int cuts towards zero and Frac keeps the sign, giving -2 and -0.75; rounding down would have
    // given -3 and 0.25.
    EXPECT_DOUBLE_EQ(f.Value("Int(-2.7) + Frac(-2.75)"), -2 - 0.75);
    // Infinities and not-a-number values are values.
    EXPECT_EQ(f.Value("ln(0)"), -INFINITY);
    EXPECT_TRUE(std::isnan(f.Value("Sqrt(-1)")));
    // Count: 1 in the check mode, else the number of records.
    EXPECT_DOUBLE_EQ(f.Value("Count"), 6);
    // A field named like a function is shadowed by it.
    EXPECT_DOUBLE_EQ(f.Value("sin 0", 4), 0);
    EXPECT_TRUE(f.ui.Komunikaty.empty());

    // Round brackets hold parameters; a list without a function is refused.
    EXPECT_THROW(f.calc.UstawWyrazenie("(POW + 1) * 2"), EParseError);
    try {
        f.calc.UstawWyrazenie("(POW + 1) * 2");
    } catch (const EParseError& e) {
        EXPECT_NE(std::string(e.what()).find("Wymagana jest funkcja lub wyrażenie"), std::string::npos) << e.what();
    }
    // The own field is unknown to its formula.
    TKalkulatorWyrazen own;
    // Unlike the fixture's calculator, this one is named after a field that exists, which makes a
    // formula referring to itself fail to compile.
    own.NazwaPola = "LUDNOSC";
    own.UstawPola(f.source->GetPola());
    EXPECT_THROW(own.UstawWyrazenie("LUDNOSC * 2"), EParseError);
    EXPECT_NO_THROW(own.UstawWyrazenie("POW * 2"));

    // A text field is unknown at evaluation: the error goes to the owner.
    f.calc.UstawWyrazenie("NAZWA * 2");
    // The formula compiles, since the name is known to the parser; the failure comes only when the
    // value is asked for.
    EXPECT_FALSE(f.calc.Oblicz(v, 1));
    EXPECT_NE(f.calc.PierwszyBlad().find("Nieznana funkcja"), std::string::npos) << f.calc.PierwszyBlad();
    EXPECT_TRUE(f.ui.Komunikaty.empty());
}

TEST(ExpressionCalculator, StatisticsAreRequestedInTheCheckModeAndEqualNumpy)
{
    Fixture f;
    // Never checked: the statistic was not computed.
    f.calc.UstawWyrazenie("Sum('LUDNOSC') / 2");
    Variant v;
    try {
        // Throws instead of returning false, because a statistic that was not requested is not
        // treated as a mistake in the formula.
        f.calc.Oblicz(v, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Próba pobrania nie wyznaczonej wartości. Wartosc twSuma dla pola LUDNOSC "
                                         "nie została wyznaczona.");
    }
    f.calc.UstawWyrazenie("Avg('BRAK')");
    EXPECT_THROW(f.calc.Oblicz(v, 1), std::runtime_error);

    // The order must match the list in the Python script below, since results are paired by
    // position.
    const char* functions[] = {"Sum",       "Avg",    "Min",     "Max",          "Variance",
                               "VarianceP", "Stddev", "StddevP", "SumOfSquares", "Median"};
    std::vector<double> ours;
    for (const char* name : functions)
        ours.push_back(f.Value(std::string(name) + "('LUDNOSC')", 3));
    // The ten checks together must have requested the full set of statistics for this one field.
    const auto* stats = f.source->GetPola()->ZnajdzPole("LUDNOSC")->GetWartosciStatystyczne();
    EXPECT_EQ(stats->GetWartosciDoWyznaczenia(), kWszystkieStatystyki);

    std::ostringstream values;
    // Seventeen significant digits are enough for a double to be read back unchanged, so numpy
    // works on the same numbers.
    values.precision(17);
    for (double d : kLudnosc)
        values << d << ",";
    // ddof=1 divides by n - 1, which corresponds to Variance and Stddev; numpy's default divides
    // by n, as VarianceP and StddevP do.
    const std::string script = "import numpy as np\nv = np.array([" + values.str() +
                               "])\nfor x in [v.sum(), v.mean(), v.min(), v.max(), v.var(ddof=1), v.var(), "
                               "v.std(ddof=1), v.std(), (v*v).sum(), np.median(v)]:\n    print(repr(float(x)))\n";
    std::string out, err;
    ASSERT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script), &out, &err), 0) << err;
    std::istringstream in(out);
    for (size_t i = 0; i < ours.size(); ++i) {
        double expected = 0;
        in >> expected;
        // The tolerance is relative for large results and absolute below 1. The sum of squares is
        // about 1.45e12, so it may differ by roughly 1450, while a result near zero may differ by
        // 1e-9.
        EXPECT_NEAR(ours[i], expected, 1e-9 * std::max(1.0, std::fabs(expected))) << functions[i];
    }
}

TEST(ExpressionCalculator, EveryParameterErrorText)
{
    Fixture f;
    // One text serves four mistakes: a text field, an unknown field, a number and a second
    // parameter.
    const std::string numericOnly =
        "Bład w definicji parametrów funkcji. Funkcja \"sum\" przyjmuje jeden parametr tekstowy którego nazwa "
        "odpowiada nazwie jednego z pól numerycznych.";
    const struct {
        const char* formula;
        std::string text;
    } cases[] = {
        {"Sum(LUDNOSC)", "Błąd w definicji parametrów funkcji. Funkcja \"sum\" przyjmuje jeden parametr tekstowy np. "
                         "sum('POPULATION')\n\rPodany parameter jest parametrem liczbowym bo nie jest ujęty w "
                         "cudzysłów."},
        {"Sum('NAZWA')", numericOnly},
        {"Sum('BRAK')", numericOnly},
        {"Sum(0)", numericOnly},
        {"Sum('LUDNOSC', 'POW')", numericOnly},
        {"ln('BRAK')", "Bład w definicji parametrów funkcji. Funkcja \"ln\" przyjmuje jeden parametr liczbowy np. "
                       "ln(12) lub wartośc pola np. ln(POPULATION)."},
        {"DegreeToMeter('x', 21)", "Bład w definicji parametrów funkcji. Funkcja \"degreetometer\" przyjmuje trzy "
                                   "parametry. Pierwszy tekstowy, kolejne cyfrowe lub wartosc pola."},
        {"DegreeToMeter('z', 21, 52)", "Bład w definicji parametrów funkcji. Funkcja \"degreetometer\" przyjmuje jako "
                                       "pierwszy parametr tekst o wartości 'x' lub 'y'."},
        {"DegreeToMeter('x', 'NAZWA', 52)", "Bład w definicji parametrów funkcji. Funkcja \"degreetometer\" "
                                            "przyjmuje jako drugi parametr liczbe lub wartośc pola numerycznego."},
        {"DegreeToMeter('y', 21, 'BRAK')", "Bład w definicji parametrów funkcji. Funkcja \"degreetometer\" "
                                           "przyjmuje jako trzeci parametr liczbe lub wartośc pola numerycznego."},
        {"power(2, 3)", "Bład w definicji parametrów funkcji. Funkcja \"power\" przyjmuje jeden parametr tekstowy "
                        "np. power('POPULATION')."},
    };
    for (const auto& c : cases) {
        // Emptied for each row so that the first message belongs to this formula. A formula may
        // show more than one.
        f.ui.Komunikaty.clear();
        // These formulas all compile; wrong parameters are found when the functions are run.
        f.calc.UstawWyrazenie(c.formula);
        f.calc.TrybSprawdzania = true;
        Variant v;
        EXPECT_FALSE(f.calc.Oblicz(v, -1)) << c.formula;
        // The check mode shows each error at once.
        ASSERT_FALSE(f.ui.Komunikaty.empty()) << c.formula;
        EXPECT_EQ(f.ui.Komunikaty[0].Tekst, c.text) << c.formula;
        EXPECT_EQ(f.ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Blad);
    }

    // The normal mode hands the error to its owner and shows nothing.
    f.ui.Komunikaty.clear();
    f.calc.TrybSprawdzania = false;
    // Both functions have wrong parameters, and the error kept for the owner is the first one met.
    f.calc.UstawWyrazenie("ln('BRAK') + power(2, 3)");
    Variant v;
    EXPECT_FALSE(f.calc.Oblicz(v, 1));
    // Index 5 is the ln('BRAK') row, so this number has to follow if rows are inserted above it.
    EXPECT_EQ(f.calc.PierwszyBlad(), cases[5].text);
    EXPECT_TRUE(f.ui.Komunikaty.empty());
    // DegreeToMeter with a bad selector is refused when checked but gives
    // the northing when evaluated.
    EXPECT_TRUE(f.calc.Oblicz(v, 1) == false);
    f.calc.UstawWyrazenie("DegreeToMeter('z', 21, 52)");
    EXPECT_TRUE(f.calc.Oblicz(v, 1));
    EXPECT_NEAR(v.AsDouble(), 5761038.2126, 1e-3);
}

TEST(ExpressionCalculator, DegreeToMeterAgreesWithProjOnBothSidesOfTheEquator)
{
    Fixture f;
    // Longitude 21 is the central meridian of UTM zone 34, where the easting is 500000 by
    // definition at any latitude. The letter case of the selector does not matter.
    EXPECT_NEAR(f.Value("DegreeToMeter('X', 21, 52)"), 500000, 1e-6);
    EXPECT_NEAR(f.Value("DegreeToMeter('x', 21, -33)"), 500000, 1e-6);
    struct Point {
        double lon, lat;
    };
    // Alternating hemispheres: each point gets its own hemisphere's
    // northing, whatever the first one was.
    const std::vector<Point> points = {{18.5, -33.9}, {21, 52},  {23.9, -0.5}, {19.2, 0.5},
                                       {22.1, 65},    {20, -70}, {24, 10},     {18, -10}};
    // The southern variant of the projection adds 10,000,000 m to the northing and needs its own
    // cs2cs call, so the points are split by hemisphere.
    for (const bool south : {false, true}) {
        std::string input;
        for (const Point& p : points)
            if ((p.lat < 0) == south)
                input += std::to_string(p.lon) + " " + std::to_string(p.lat) + "\n";
        testsupport::TempDir dir;
        testsupport::WriteFile(dir.file("in.txt"), input);
        std::string out, err;
        ASSERT_EQ(testsupport::Run("cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 " +
                                       std::string(south ? "+south " : "") + "+datum=WGS84 " +
                                       ShellQuote(dir.file("in.txt")),
                                   &out, &err),
                  0)
            << err;
        std::istringstream in(out);
        // Walks the points in the same order and with the same filter as when the input was
        // written, so that output lines and points stay paired.
        for (const Point& p : points) {
            if ((p.lat < 0) != south)
                continue;
            // cs2cs prints a height as third number. It has to be read as well, or the next point
            // would take it for its easting.
            double x = 0, y = 0, z = 0;
            in >> x >> y >> z;
            // The rest of the call after the selector, closing bracket included, shared by the
            // easting and the northing formula.
            const std::string args = std::to_string(p.lon) + ", " + std::to_string(p.lat) + ")";
            // The check run is skipped, so the first evaluation of a point cannot be helped by a
            // preceding one in the check mode.
            EXPECT_NEAR(f.Value("DegreeToMeter('x', " + args, 1, false), x, 1e-3) << args;
            EXPECT_NEAR(f.Value("DegreeToMeter('Y', " + args, 1, false), y, 1e-3) << args;
        }
    }
    // Fields as parameters, bare or quoted.
    EXPECT_DOUBLE_EQ(f.Value("DegreeToMeter('y', DL, SZ)", 2), f.Value("DegreeToMeter('y', 19, -9)", 2));
    // Record 3 has DL 20 and SZ 22, the same numbers as written out on the right.
    EXPECT_DOUBLE_EQ(f.Value("DegreeToMeter('x', 'DL', 'SZ')", 3), f.Value("DegreeToMeter('x', 20, 22)", 3));
}

} // namespace
