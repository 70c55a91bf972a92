#include "kernel/sql_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "platform/text.h"

namespace {

// A record of named values served through the field callbacks; names are
// found without regard to case, as a layer finds its fields.
class Record {
public:
    Record()
    {
        Set("a", Variant(1));
        Set("b", Variant(2));
        Set("c", Variant(3));
        Set("x", Variant(1));
        Set("y", Variant(2));
        Set("z", Variant(3));
        Set("m1", Variant(-1));
        Set("i5", Variant(5));
        Set("pop", Variant(1500));
        Set("area", Variant(15.0));
        Set("name", Variant("Main St"));
        Set("t15", Variant("15,0"));
        Set("s", Variant("abc"));
        Set("e", Variant(""));
        Set("u", Variant("ABC_XY"));
        Set("pl", Variant("Łódź"));
        Set("de", Variant("Straße"));
        Set("lig", Variant("łódź ﬁx"));
        Set("n", Variant::Null());
        Set("my field", Variant(7));
        Set("long", Variant("abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789"));
    }
    void Set(const std::string& name, Variant v)
    {
        const std::string key = Utf8Upper(name);
        auto it = index_.find(key);
        if (it == index_.end()) {
            index_[key] = static_cast<int>(values_.size());
            values_.push_back(std::move(v));
        } else {
            values_[static_cast<std::size_t>(it->second)] = std::move(v);
        }
    }
    TGIS_SqlQuery::ValueCallback Values()
    {
        return [this](TGIS_Shape*, int pos) {
            ++valueCalls;
            return pos >= 0 && pos < static_cast<int>(values_.size()) ? values_[static_cast<std::size_t>(pos)]
                                                                      : Variant();
        };
    }
    TGIS_SqlQuery::PositionCallback Positions()
    {
        return [this](const std::string& name) {
            ++positionCalls;
            auto it = index_.find(Utf8Upper(name));
            return it == index_.end() ? -1 : it->second;
        };
    }
    int valueCalls = 0;
    int positionCalls = 0;

private:
    std::map<std::string, int> index_;
    std::vector<Variant> values_;
};

enum Expect { F, T, D }; // False, True, the caller's default

Expect Outcome(TGIS_SqlQuery& q, Record& r)
{
    const bool withTrue = q.EvaluateBoolean(nullptr, true, r.Values(), r.Positions());
    const bool withFalse = q.EvaluateBoolean(nullptr, false, r.Values(), r.Positions());
    if (withTrue != withFalse)
        return D;
    return withTrue ? T : F;
}

std::string Nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '(') + "a" + std::string(static_cast<std::size_t>(depth), ')') +
           " = 1";
}

std::string InList(int members)
{
    std::string q = "a IN (";
    for (int i = 0; i < members; ++i)
        q += std::to_string(members - i) + (i + 1 < members ? ", " : ")");
    return q;
}

} // namespace

TEST(SqlQuery, BooleanCases)
{
    struct Case {
        std::string query;
        Expect expected;
    };
    const Case cases[] = {
        // OR binds tighter than AND.
        {"a = 0 AND b = 2 OR c = 3", F},
        {"c = 3 OR a = 0 AND b = 9", F},
        {"a = 1 AND b = 2 OR c = 3", T},
        // The short cut skips what would fail.
        {"TRUE OR y / 0 = 1", T},
        {"FALSE AND y / 0 = 1", F},
        {"(x = 1) OR y / 0 = 2 AND z = 3", T},
        {"(x = 2) OR y = 2 AND z = 4", F},
        {"x = 1 OR y / 0 = 1", D}, // a field comparison is no constant: no short cut
        // NOT and unary minus.
        {"NOT NOT x = 1", T},
        {"NOT x = 1", F},
        {"not NOT NOT x = 1", F},
        {"- -5 = 5", T},
        {"-a + 1 = -2", T}, // -(a + 1)
        {"-a + 1 = 0", F},
        // IN: a '-' after a comma subtracts.
        {"m1 IN (1, -2)", T},
        {"a IN (1, -2)", F},
        {"a IN (3, 2, 1)", T},
        {"a IN (4, 5)", F},
        {"name IN ('x', 'Main St')", T},
        {"i5 IN ('5', 6)", T},
        {"i5 IN ('five', 5)", F}, // a failed conversion ends the search
        // BETWEEN.
        {"x BETWEEN -1 AND 1", D},
        {"x BETWEEN (-1) AND 1", T},
        {"x BETWEEN 2 AND 3", F},
        {"area BETWEEN 10 AND 20", T},
        {"x BETWEEN 1", D},
        {"x BETWEEN 1 AND 5 AND b = 2", T},
        // Texts compare without regard to case.
        {"name = 'MAIN ST'", T},
        {"name <> 'main st'", F},
        {"name < 'N'", T},
        {"name > 'main'", T},
        {"pl = 'łÓDŹ'", T},
        {"pl > 'Lz'", T}, // Ł sorts after L
        {"name = 5", F},  // no number: the comparison is false …
        {"name <> 5", F}, // … whatever the operator
        {"i5 = '5'", T},
        {"i5 > '10'", F},
        // Texts compared with numbers read with '.' or ',' (thematic ranges).
        {"area >= '14,5' AND area <= '15,25'", T},
        {"'15,0' = area AND area > '14.75'", T},
        {"area > '15,5'", F},
        {"t15 = area", T},
        {"area = '15,0x'", F},
        // Numbers with a tolerance.
        {"1.0 = 1.0000000000001", T},
        {"0 = 0.0000000000001", T},
        {"1 = 1.00001", F},
        {"area = 15", T},
        {"1e-13 = 0", D}, // a signed exponent stops compiling
        {"1E3 = 1000", T},
        // LIKE.
        {"s LIKE 'A%'", T},
        {"s like 'a_c'", T},
        {"s LIKE 'ab'", F},
        {"s LIKE '%C'", T},
        {"s LIKE '%b%'", T},
        {"s LIKE '_'", F},
        {"e LIKE '%'", F},
        {"s LIKE s", D},
        {"u LIKE 'XY'", F},
        {"u LIKE '%XY'", T},
        {"pl LIKE 'ŁÓ%'", T},
        {"pl LIKE '_ó_ź'", T},
        {"n LIKE '%'", F},
        // Letter by letter, but a letter that upper-cases to two (ß, ﬁ)
        // is matched as the whole text upper-cased.
        {"pl LIKE 'ŁÓDŹ'", T},
        {"pl LIKE 'ŁX%'", F},
        {"de LIKE 'STRASSE'", T},
        {"de LIKE 'strass%'", T},
        {"de LIKE 'STRA_E'", F},
        {"lig LIKE '%FIX'", T},
        {"lig LIKE 'ŁÓDŹ _X'", F},
        {"long LIKE 'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz012345678_'", T},
        {"long LIKE 'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz012345678X'", F},
        {"long LIKE 'abcdefghijklmnopqrstuvwxyz0123%abcdefghijklmnopqrstuvwxyz0123456789'", T},
        {"long LIKE 'abcdefghijklmnopqrstuvwxyz0123%abcdefghijklmnopqrstuvwxyz01234567890'", F},
        {"long LIKE '%789'", T},
        // Null.
        {"n = NULL", T},
        {"n = 1", F},
        {"n < 1", T},
        {"a > NULL", T},
        {"n", D},
        {"n AND TRUE", D},
        // An unassigned field value is False whatever the default.
        {"nofield = 1", F},
        {"TRUE OR nofield = 1", F},
        // Where the text ends.
        {"a = 1; a = 2", T},
        {"a = 2; a = 1", F},
        {"a = 0\n\tOR\r\nb = 2", T},
        {"", D},
        {"   ", D},
        {"(a = 1", D},
        {"a = 1 AND", D},
        {"a = 1 >> 2", T},
        // Field names, constants, arithmetic.
        {"[my field] = 7", T},
        {"\"MY FIELD\" = 7", T},
        {"TRUE", T},
        {"FALSE", F},
        {"A = 1 and B = 2", T},
        {"pop / 10 > 100", T},
        {"a / 0 = 1", D},
        {"'ab' + 'cd' = 'ABCD'", T},
        {"'it''s' = 'IT''S'", T},
        {"a <> 2", T},
        {"a <= 1", T},
        {"a >= 2", F},
        {"+a = 1", T},
        // Stack depth.
        {Nested(400), T},
        {Nested(600), D},
        {InList(500), T},
        {InList(600), D},
    };
    Record r;
    for (const Case& c : cases) {
        TGIS_SqlQuery q;
        q.Prepare(c.query);
        EXPECT_EQ(Outcome(q, r), c.expected) << c.query.substr(0, 120);
    }
}

TEST(SqlQuery, FloatCases)
{
    struct Case {
        std::string query;
        double expected; // NAN: the caller's default
    };
    const Case cases[] = {
        {"pop * 2", 3000},  {"-a + 1", -2},    {"a - b - c", -4}, {"c - b + a", 2},  {"a + b * c", 7},
        {"2 * 3 - 1", 5},   {"a - b * c", -5}, {"8 / 4 / 2", 1},  {"- (2 + 3)", -5}, {"area / 2", 7.5},
        {"nofield + 1", 0}, {"n + 1", NAN},    {"'abc'", NAN},    {"'12.5'", 12.5},  {"TRUE", -1},
    };
    Record r;
    for (const Case& c : cases) {
        TGIS_SqlQuery q;
        q.Prepare(c.query);
        const double v1 = q.EvaluateFloat(nullptr, 111, r.Values(), r.Positions());
        const double v2 = q.EvaluateFloat(nullptr, 222, r.Values(), r.Positions());
        if (std::isnan(c.expected)) {
            EXPECT_EQ(v1, 111) << c.query;
            EXPECT_EQ(v2, 222) << c.query;
        } else {
            EXPECT_DOUBLE_EQ(v1, c.expected) << c.query;
            EXPECT_DOUBLE_EQ(v2, c.expected) << c.query;
        }
    }
}

TEST(SqlQuery, FieldPositionsAreCachedUntilReset)
{
    Record r;
    TGIS_SqlQuery q;
    q.Prepare("A > 0 AND a < 5 OR \"b\" = 2 AND [B] = 2");
    EXPECT_EQ(q.Expression(), "A > 0 AND a < 5 OR \"b\" = 2 AND [B] = 2");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(q.EvaluateBoolean(nullptr, false, r.Values(), r.Positions()));
    EXPECT_EQ(r.positionCalls, 2); // a and b, once each
    EXPECT_EQ(r.valueCalls, 6);    // per evaluation, each field once
    q.ResetFieldCache();
    EXPECT_TRUE(q.EvaluateBoolean(nullptr, false, r.Values(), r.Positions()));
    EXPECT_EQ(r.positionCalls, 4);

    // A new value is read on every evaluation.
    r.Set("b", Variant(3));
    EXPECT_FALSE(q.EvaluateBoolean(nullptr, true, r.Values(), r.Positions()));
    q.Prepare("b = 3");
    EXPECT_TRUE(q.EvaluateBoolean(nullptr, false, r.Values(), r.Positions()));
}

TEST(SqlQuery, TextConstantsAreReadAsTheirOwnQuerysNumbers)
{
    // Constants are read once when the text is prepared; each new text
    // brings its own, and one that reads as no number compares false.
    Record r;
    TGIS_SqlQuery q;
    for (const auto& [text, expected] : {std::pair{"area < '20,5'", true}, std::pair{"area < '2,5'", false},
                                         std::pair{"area < 'x'", false}, std::pair{"'14,5' < area", true}}) {
        q.Prepare(text);
        EXPECT_EQ(q.EvaluateBoolean(nullptr, !expected, r.Values(), r.Positions()), expected) << text;
    }
}

TEST(SqlQuery, UidCallbackReplacesTheOthers)
{
    TGIS_SqlQuery q;
    q.Prepare("ID * 10 + Uid");
    std::vector<std::pair<std::int32_t, std::string>> asked;
    auto values = [&](std::int32_t uid, const std::string& name) {
        asked.emplace_back(uid, name);
        return Variant(uid);
    };
    EXPECT_DOUBLE_EQ(q.EvaluateFloat(42, -1.0, values), 462.0);
    EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::string>>{{42, "ID"}, {42, "Uid"}}));
    q.Prepare("ID = 7");
    EXPECT_TRUE(q.EvaluateBoolean(7, false, values));
    EXPECT_FALSE(q.EvaluateBoolean(8, true, values));
}

TEST(SqlQuery, CallbackErrorsGiveTheDefault)
{
    TGIS_SqlQuery q;
    q.Prepare("a = 1");
    auto throwing = [](TGIS_Shape*, int) -> Variant { throw std::runtime_error("layer closed"); };
    auto position = [](const std::string&) { return 0; };
    EXPECT_TRUE(q.EvaluateBoolean(nullptr, true, throwing, position));
    EXPECT_DOUBLE_EQ(q.EvaluateFloat(nullptr, 3.5, throwing, position), 3.5);
}

// MatchesFields (fields read by the caller, the outermost ANDs tried part
// by part) decides every expression as EvaluateBoolean with the default
// False: token soups rich in AND over fields holding numbers, texts, Null,
// Booleans and unassigned values, and the filters the data window writes.
TEST(SqlQuery, MatchesFieldsDecidesAsTheWholeExpression)
{
    const std::vector<Variant> pool = {Variant(0),   Variant(2),      Variant(-1.5),  Variant("2"),
                                       Variant("x"), Variant(""),     Variant::Null(), Variant(true),
                                       Variant(false), Variant(1e-9), Variant()};
    const std::vector<std::string> tokens = {
        "a",  "b",   "c",    "[d]", "1",  "2.5", "'2'", "'x'", "''",  "NULL", "TRUE", "FALSE", "AND", "AND", "AND",
        "OR", "NOT", "LIKE", "'%'", "IN", "(",   ")",   "(",   ")",   ",",    "=",    "<>",    "<",   ">=",  "+",
        "*",  "-",   "/",    "1E9", "BETWEEN",
    };
    std::vector<std::string> texts = {
        "(([a] BETWEEN 0 AND 2) AND (([b] LIKE 'x%') OR ([c] > 1) OR ([d] * 1E9 < 3)) AND (NOT ([b] = '' OR [b] = NULL)))",
        "a > 0 AND b AND c", "a AND b", "a = 2 AND b + 1 > 0 AND c IN (0, 2)", "NOT a = 0 AND b <> NULL",
        "a = NULL AND b = 'x'", "TRUE AND a", "a AND FALSE", "(a > 0 AND b > 0) AND (c > 0 OR d > 0)",
    };
    std::mt19937 rng(97);
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        for (int n = 3 + static_cast<int>(rng() % 14); n > 0; --n)
            text += tokens[rng() % tokens.size()] + " ";
        texts.push_back(text);
    }
    int decided = 0;
    int skipped = 0; // evaluations decided before a field was read
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string& text = texts[t];
        TGIS_SqlQuery q;
        q.Prepare(text);
        const std::vector<std::string> names = q.FieldNames();
        // The first, long enough for the parts to be put in another order
        // as they decide, and again.
        for (int round = 0; round < (t == 0 ? 12000 : 6); ++round) {
            std::map<std::string, Variant> values;
            for (const std::string& name : names)
                values[Utf8Upper(name)] = pool[rng() % pool.size()];
            std::vector<std::string> byPosition;
            const auto positions = [&](const std::string& name) {
                byPosition.push_back(Utf8Upper(name));
                return static_cast<int>(byPosition.size()) - 1;
            };
            const auto plainValues = [&](TGIS_Shape*, int pos) {
                return values.at(byPosition[static_cast<std::size_t>(pos)]);
            };
            const bool plain = q.EvaluateBoolean(nullptr, false, plainValues, positions);
            q.ResetFieldCache();
            std::vector<int> reads(names.size(), 0);
            const bool fast = q.MatchesFields([&](std::size_t k, Variant& value) {
                ++reads[k];
                value = values.at(Utf8Upper(names[k]));
            });
            ASSERT_EQ(fast, plain) << text << " round " << round;
            for (std::size_t k = 0; k < names.size(); ++k)
                ASSERT_LE(reads[k], 1) << text << ": " << names[k] << " read twice";
            decided += plain;
            skipped += std::count(reads.begin(), reads.end(), 0) > 0;
        }
    }
    EXPECT_GT(decided, 100) << "the soups must keep rows too, or they test little";
    EXPECT_GT(skipped, 100) << "and be decided by a part often";

    // A part that is False leaves the fields of the others unread.
    TGIS_SqlQuery q;
    q.Prepare("a > 1 AND b LIKE 'x%' AND c = 2");
    ASSERT_EQ(q.FieldNames(), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<int> reads(3, 0);
    EXPECT_FALSE(q.MatchesFields([&](std::size_t k, Variant& value) {
        ++reads[k];
        value = k == 0 ? Variant(0) : Variant("x");
    }));
    EXPECT_EQ(reads, (std::vector<int>{1, 0, 0}));
}

// Infinities compare as numbers do: each equals itself (their difference
// is no number, so the tolerance alone would call them unordered), and
// stands beyond every finite number.
TEST(SqlQuery, InfinitiesEqualThemselves)
{
    Record r;
    r.Set("pinf", Variant(HUGE_VAL));
    r.Set("ninf", Variant(-HUGE_VAL));
    const struct {
        const char* query;
        Expect expected;
    } cases[] = {
        {"pinf = 1E308 * 10", T},  {"pinf <> 1E308 * 10", F},   {"pinf >= 1E308 * 10", T}, {"pinf < 1E308 * 10", F},
        {"ninf = -1E308 * 10", T}, {"ninf <= -1E308 * 10", T},  {"ninf < -1E308 * 10", F}, {"pinf > 1E308", T},
        {"ninf < -1E308", T},      {"pinf = -1E308 * 10", F},   {"ninf <> 1E308 * 10", T}, {"area < 1E308 * 10", T},
    };
    for (const auto& c : cases) {
        TGIS_SqlQuery q;
        q.Prepare(c.query);
        EXPECT_EQ(Outcome(q, r), c.expected) << c.query;
    }
}
