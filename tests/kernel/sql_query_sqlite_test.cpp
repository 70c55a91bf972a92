// The query language against SQLite, on the part where the two agree:
// single comparisons, one AND or OR, NOT, BETWEEN with positive bounds, IN
// without minus, + - * without unary minus, and letter texts compared like
// SQLite's NOCASE.
#include "kernel/sql_query.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/test_support.h"

namespace {

// Prints one line per input line, in the same order, which the test relies on to pair answers with
// queries. A condition that comes out as NULL falls to the else branch and prints 0.
const char* const kOracle = R"(
import sqlite3, sys
con = sqlite3.connect(':memory:')
con.execute('create table t(A integer, B real, S text collate nocase)')
out = []
for line in open(sys.argv[1], encoding='utf-8'):
    a, b, s, expr = line.rstrip('\n').split('\t')
    con.execute('delete from t')
    con.execute('insert into t values (?, ?, ?)', (int(a), float(b), s))
    out.append(str(con.execute('select case when (' + expr + ') then 1 else 0 end from t').fetchone()[0]))
print('\n'.join(out))
)";

class Generator {
public:
    // One engine feeds every choice, so adding or removing a draw changes all the cases generated
    // after it.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Both ends are inclusive.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // The list must not be empty, or the range handed to Int would be 0 to -1. The result refers
    // into the list, so with a braced temporary it has to be copied before the full expression
    // ends.
    template <class T>
    const T& Pick(const std::vector<T>& v)
    {
        return v[static_cast<std::size_t>(Int(0, static_cast<int>(v.size()) - 1))];
    }

    // Non-negative: a constant never carries a sign.
    std::string Number()
    {
        // About one number in four is fractional. Quarters and halves are exact in binary, so
        // neither engine can differ through rounding.
        if (Int(0, 3) == 0)
            return std::to_string(Int(0, 40)) + "." + Pick<std::string>({"25", "5", "75"});
        return std::to_string(Int(0, 40));
    }
    std::string Letters()
    {
        std::string s;
        const int n = Int(1, 3);
        for (int i = 0; i < n; ++i)
            s += "abAB"[Int(0, 3)];
        return s;
    }
    std::string Term()
    {
        switch (Int(0, 6)) {
        case 0: return "A";
        case 1: return "B";
        case 2: return "A + " + Number();
        case 3: return "A - " + Number();
        case 4: return "A * " + Number();
        // Checks grouping from the left: with A=1 and B=10, "B - 3 + A" is 8, whereas grouping
        // from the right would give 6.
        case 5: return "B - " + Number() + " + A";
        default: return "A * " + Number() + " - B";
        }
    }
    std::string Op() { return Pick<std::string>({"=", "<>", "<", "<=", ">", ">="}); }
    std::string Comparison()
    {
        if (Int(0, 4) == 0)
            return "S " + Op() + " '" + Letters() + "'";
        return Term() + " " + Op() + " " + Number();
    }
    std::string Expression()
    {
        // Values 5 and 6 both reach the default, so a bare comparison is twice as likely as any
        // other form.
        switch (Int(0, 6)) {
        case 0: return Comparison() + " AND " + Comparison();
        case 1: return Comparison() + " OR " + Comparison();
        case 2: return "NOT " + Comparison();
        // The bounds are not sorted. "A BETWEEN 30 AND 5" is a valid case that holds for no row.
        case 3: return Pick<std::string>({"A", "B"}) + " BETWEEN " + Number() + " AND " + Number();
        case 4: return Pick<std::string>({"A", "B"}) + " IN (" + Number() + ", " + Number() + ", " + Number() + ")";
        default: return Comparison();
        }
    }

private:
    std::mt19937 rng_;
};

struct Row {
    int a;
    double b;
    std::string s;
};

} // namespace

TEST(SqlQuerySqlite, AgreesOnTheCommonSubset)
{
    Generator gen(20261213);
    std::vector<Row> rows;
    std::vector<std::string> queries;
    std::ostringstream cases;
    // Row i, query i and line i of the case file belong together, so all three grow only here. The
    // line is written before the moves empty its sources.
    auto add = [&](Row row, std::string q) {
        cases << row.a << '\t' << row.b << '\t' << row.s << '\t' << q << '\n';
        rows.push_back(std::move(row));
        queries.push_back(std::move(q));
    };
    // The boundaries where an integer field meets a fractional constant,
    // through every comparison, bare and in arithmetic, in BETWEEN and IN:
    // a constant cut to an integer anywhere (2.5 read as 2) shows here.
    const std::vector<std::string> ops = {"=", "<>", "<", "<=", ">", ">="};
    for (const int a : {1, 2, 3})
        for (const char* c : {"2", "2.5", "1.5", "2.25", "0.5"}) {
            // With A=2, "A < 2.5" is true, but a constant cut to 2 would make it false.
            for (const std::string& op : ops)
                for (const char* term : {"A", "A + 0", "A * 1", "A - 0", "B"})
                    add({a, static_cast<double>(a), "a"}, std::string(term) + " " + op + " " + c);
            // B is now half above A, giving 1.5, 2.5 and 3.5, so it meets some of the constants
            // exactly at a bound.
            add({a, a + 0.5, "a"}, std::string("A BETWEEN ") + c + " AND 2.5");
            add({a, a + 0.5, "a"}, std::string("A BETWEEN 1 AND ") + c);
            add({a, a + 0.5, "a"}, std::string("B BETWEEN ") + c + " AND 3");
            // No listed value may match by truncation: A=2 is not in (2.5, 7, 0.25).
            add({a, a + 0.5, "a"}, std::string("A IN (") + c + ", 7, 0.25)");
            add({a, a + 0.5, "a"}, std::string("NOT A < ") + c);
        }
    for (int i = 0; i < 2000; ++i) {
        // B moves in quarters from -10 to 50, which the stream's default six digits write without
        // loss.
        Row row{gen.Int(-10, 50), gen.Int(-40, 200) / 4.0, gen.Letters()};
        add(std::move(row), gen.Expression());
    }
    // Random comparisons of every operator with a fractional constant and
    // a row on either side of it or at its integer part.
    for (int i = 0; i < 600; ++i) {
        const int whole = gen.Int(0, 40);
        const std::string c = std::to_string(whole) + "." + gen.Pick<std::string>({"25", "5", "75"});
        // For a constant of 7.5, A is 6, 7 or 8, and B lies at most a quarter away from A.
        const int a = whole + gen.Int(-1, 1);
        add({a, a + gen.Int(-1, 1) / 4.0, gen.Letters()},
            gen.Pick<std::string>({"A", "B", "A + 0"}) + " " + ops[static_cast<std::size_t>(i % 6)] + " " + c);
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("oracle.py"), kOracle);
    testsupport::WriteFile(dir.file("cases.txt"), cases.str());
    std::string out;
    std::string err;
    // The run has to succeed before its output is read; otherwise the test stops here and shows
    // the script's error text.
    ASSERT_EQ(testsupport::Run(testsupport::ShellQuote(testsupport::Python()) + " " +
                                   testsupport::ShellQuote(dir.file("oracle.py")) + " " +
                                   testsupport::ShellQuote(dir.file("cases.txt")),
                               &out, &err),
              0)
        << err;
    std::istringstream answers(out);

    int agreed = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        std::string answer;
        // Stops at the first missing answer, since the remaining queries would have nothing to be
        // compared with.
        ASSERT_TRUE(std::getline(answers, answer)) << "oracle gave too few answers";
        const Row& row = rows[i];
        // Any name other than A or B counts as S, which is enough because the generated queries
        // use just these three columns.
        auto positions = [](const std::string& name) { return name == "A" ? 0 : name == "B" ? 1 : 2; };
        auto values = [&](TGIS_Shape*, int pos) {
            return pos == 0 ? Variant(row.a) : pos == 1 ? Variant(row.b) : Variant(row.s);
        };
        TGIS_SqlQuery q;
        q.Prepare(queries[i]);
        // Both defaults, so that a failed evaluation cannot pass for either answer.
        const bool r1 = q.EvaluateBoolean(nullptr, true, values, positions);
        const bool r2 = q.EvaluateBoolean(nullptr, false, values, positions);
        EXPECT_EQ(r1, r2) << queries[i] << " failed for A=" << row.a << " B=" << row.b << " S=" << row.s;
        EXPECT_EQ(r1 ? "1" : "0", answer) << queries[i] << " with A=" << row.a << " B=" << row.b << " S=" << row.s;
        agreed += (r1 ? "1" : "0") == answer;
    }
    // The total is 3125: 15 pairs of A and constant with 35 queries each make 525, plus 2000 and
    // 600 random ones.
    EXPECT_EQ(agreed, static_cast<int>(queries.size()));
}
