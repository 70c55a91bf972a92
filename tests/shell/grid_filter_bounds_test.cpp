// Filter bounds of every magnitude a double holds: denormal, tiny, huge,
// negative and infinite numbers are written into the filter's query text
// without overrunning anything, and the rows the dataset keeps are the
// rows that IEEE comparisons keep; the saved filter and the grid layout
// give each bound back bit for bit. NaN is no bound the query can hold: the
// builder refuses it as typed, the query text with the reason, and a saved
// filter that holds one still reads back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "shell/filter_builder.h"
#include "shell/grid_filter.h"
#include "shell/grid_layout.h"
#include "vector/layer_dataset.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

using O = TFilterOperator;
using Limits = std::numeric_limits<double>;

constexpr double kInf = Limits::infinity();
constexpr double kDenormMin = Limits::denorm_min();

// The numbers that serve both as rows and as bounds, each with its
// negative; none lies within the query language's 1e-12 of another.
std::vector<double> Magnitudes()
{
    const double positive[] = {kDenormMin, 2 * kDenormMin, 1e-310, Limits::min(), 1e-20, 2e-20, 1.5e-7, 0.25,
                               1,          1e290,          1e300,  Limits::max(), kInf};
    std::vector<double> out;
    for (const double d : positive) {
        out.push_back(d);
        out.push_back(-d);
    }
    return out;
}

bool Holds(O op, double x, const std::vector<double>& b)
{
    switch (op) {
    case O::Eq: return x == b[0];
    case O::Ne: return x != b[0];
    case O::Lt: return x < b[0];
    case O::Le: return x <= b[0];
    case O::Gt: return x > b[0];
    case O::Ge: return x >= b[0];
    case O::Between: return b[0] <= x && x <= b[1];
    case O::In: return std::find(b.begin(), b.end(), x) != b.end();
    default: return false;
    }
}

struct Table {
    Table()
    {
        layer.Open();
        layer.AddField("N", gisFieldTypeNumber, 10, 0);
        layer.AddField("F", gisFieldTypeFloat, 24, 0);
        rows = Magnitudes();
        rows.push_back(0.0);
        rows.push_back(Limits::quiet_NaN());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
            s->AddPart();
            s->AddPoint(GisPoint(static_cast<double>(i), 0));
            s->SetField("N", static_cast<int>(i));
            s->SetField("F", rows[i]);
        }
        ds.OpenLayer(&layer, GisMaxExtent(), "");
    }
    std::string Kept(const std::string& query)
    {
        ds.SetFilter(query);
        ds.SetFiltered(true);
        std::string kept;
        for (ds.First(); !ds.Eof(); ds.Next())
            kept += ds.GetFieldValue("N").AsString() + ",";
        return kept;
    }
    std::string Expected(O op, const std::vector<double>& bounds) const
    {
        std::string kept;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (Holds(op, rows[i], bounds))
                kept += std::to_string(i) + ",";
        return kept;
    }

    TGIS_LayerVector layer;
    TGIS_DataSet ds;
    std::vector<double> rows;
};

std::vector<Variant> Values(const std::vector<double>& bounds)
{
    std::vector<Variant> v;
    for (const double d : bounds)
        v.emplace_back(d);
    return v;
}

// Equal as the same bits: -0 stays -0 and each NaN a NaN.
bool SameBits(const TFilterNode& a, const TFilterNode& b)
{
    if (!(a == b) || a.Children.size() != b.Children.size())
        return false;
    for (std::size_t i = 0; i < a.Values.size(); ++i)
        if (a.Values[i].Type() == VariantType::Double && std::bit_cast<std::uint64_t>(a.Values[i].AsDouble()) !=
                                                             std::bit_cast<std::uint64_t>(b.Values[i].AsDouble()))
            return false;
    for (std::size_t i = 0; i < a.Children.size(); ++i)
        if (!SameBits(a.Children[i], b.Children[i]))
            return false;
    return true;
}

// The tree saved as a filter file and inside a grid layout, and read back.
void ExpectKeptWhole(const TFilterNode& tree)
{
    EXPECT_TRUE(SameBits(FilterFromXml(FilterToXml(tree), {"N", "F"}), tree)) << FilterToXml(tree);
    TGridLayout layout;
    layout.Filter = tree;
    layout.FilterActive = true;
    std::vector<std::string> problems;
    const TGridLayout back = GridLayoutFromJson(GridLayoutToJson(layout), {"N", "F"}, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(SameBits(back.Filter, tree));
    EXPECT_TRUE(back.FilterActive);
}

TEST(GridFilterBounds, EveryMagnitudeKeepsTheRowsIeeeKeepsAndComesBackWhole)
{
    Table t;
    struct Case {
        O op;
        std::vector<double> bounds;
    };
    std::vector<Case> cases;
    // Zero is left out of the single comparisons: the language takes every
    // number within 1e-12 of it as equal to it.
    for (const double b : Magnitudes())
        for (const O op : {O::Eq, O::Ne, O::Lt, O::Le, O::Gt, O::Ge})
            cases.push_back({op, {b}});
    const std::vector<std::vector<double>> pairs = {
        {kDenormMin, 1e290},
        {1e-20, 1e290},
        {-kInf, -1e-20},
        {-Limits::max(), kInf},
        {kDenormMin, 1e-310},
        {-kInf, kInf},
        {0.0, 0.0},
        {-kDenormMin, kDenormMin},
        {-0.0, 1e-20},
        {Limits::min(), 1e300},
        {1e300, Limits::max()},
        {kInf, kInf},
    };
    for (const auto& p : pairs)
        cases.push_back({O::Between, p});
    cases.push_back({O::In, {kDenormMin, -kInf, Limits::max()}});
    cases.push_back({O::In, {kInf, -1e-20, 1e-310, 0.0}});

    for (const Case& c : cases) {
        const TFilterNode tree = FilterGroup(false, {FilterCondition("F", c.op, Values(c.bounds))});
        std::string query;
        ASSERT_NO_THROW(query = FilterQueryText(tree)) << FilterToXml(tree);
        SCOPED_TRACE(query.size() > 400 ? query.substr(0, 200) + " ... " + query.substr(query.size() - 200) : query);
        EXPECT_EQ(t.Kept(query), t.Expected(c.op, c.bounds));
        ExpectKeptWhole(tree);
        // Read back, the tree writes the same text.
        EXPECT_EQ(FilterQueryText(FilterFromXml(FilterToXml(tree), {"N", "F"})), query);
    }
    // -0 keeps its sign through the files.
    ExpectKeptWhole(FilterGroup(false, {FilterCondition("F", O::Eq, {Variant(-0.0)})}));
}

TEST(GridFilterBounds, NanIsRefusedByTheQueryAndKeptByTheFiles)
{
    const double nan = Limits::quiet_NaN();
    const TFilterNode trees[] = {
        FilterGroup(false, {FilterCondition("F", O::Lt, {Variant(nan)})}),
        FilterGroup(false, {FilterCondition("F", O::Between, {Variant(1.0), Variant(nan)})}),
        FilterGroup(true, {FilterCondition("F", O::In, {Variant(2.0), Variant(nan)})}),
        FilterGroup(false, {FilterCondition("F", O::Eq, {Variant::FromDate(nan)})}),
    };
    for (const TFilterNode& tree : trees) {
        SCOPED_TRACE(FilterToXml(tree));
        try {
            FilterQueryText(tree);
            ADD_FAILURE() << "NaN written into a query";
        } catch (const EFilterError& e) {
            EXPECT_NE(std::string(e.what()).find("nie jest liczbą"), std::string::npos) << e.what();
        }
        ExpectKeptWhole(tree);
    }
}

// What the builder reads of typed numbers: the extremes as they are, the
// infinities too; a NaN or a number past the largest double is refused.
TEST(GridFilterBounds, TypedNumbersOfEveryMagnitude)
{
    TGridColumnInfo f;
    f.Name = f.Caption = "F";
    f.Type = TGIS_DataSetFieldType::Float;
    const struct {
        const char* text;
        double value; // NaN: refused
    } cases[] = {
        {"5e-324", kDenormMin},
        {"-4,9406564584124654e-324", -kDenormMin},
        {"1e-310", 1e-310},
        {"1e290", 1e290},
        {"-inf", -kInf},
        {"1.7976931348623157e308", Limits::max()},
        {"nan", Limits::quiet_NaN()},
        {"1e309", Limits::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Variant v;
        std::string error;
        const bool read = WartoscFiltru(c.text, f, v, error);
        EXPECT_EQ(read, !std::isnan(c.value)) << error;
        if (read)
            EXPECT_EQ(v.AsDouble(), c.value);
        else
            EXPECT_NE(error.find("nie jest liczbą"), std::string::npos) << error;
    }
}

} // namespace
