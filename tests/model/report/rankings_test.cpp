/*
 * Exercises rankings from formula text to stored scores, and checks the scores against a separate
 * SQLite computation. RankedReport writes a random CSV file, loads it as a report layer and
 * prepares the field statistics; AddRanking attaches a ranking that names a layer and the result
 * column. Wyznacz evaluates the formula text for the rows and stores the results, which Scores
 * reads back. The failure cases compare fields, message boxes and cursor around that same call,
 * and the last test covers menu filling and removal by layer name.
 */
#include "model/report/rankings.h"

#include "model/report/report.h"
#include "model/sources/file_data_source.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

// A report with one CSV layer "Gminy" of random values A and B and a result
// column Wynik, loaded as the report loads it (statistics included).
struct RankedReport {
    // The steps depend on their order: the file exists before the source loads it, and the fields
    // get their types and requested statistics before WyznaczStatystyki runs. With withStatistics
    // false that call still runs, but this constructor has requested nothing for it to compute.
    explicit RankedReport(int rows = 60, bool withStatistics = true)
    {
        std::mt19937 gen(57);
        std::uniform_real_distribution<double> a(-50, 900), b(0, 40);
        std::ostringstream csv;
        // 17 significant digits let a double survive the trip through text unchanged; the default
        // of 6 would round the generated values.
        csv.precision(17);
        csv << "Id;A;B;Wynik\n";
        for (int i = 0; i < rows; ++i)
            csv << i << ';' << a(gen) << ';' << b(gen) << ";0\n";
        testsupport::WriteFile(path, csv.str());
        layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetNazwa("Gminy");
        layer->SetTypWarstwy(twWarstwaBazodanowa);
        auto source = std::make_unique<TPlikCSVZrodloDanych>();
        source->SetSciezka(path);
        source->Naglowek = true;
        layer->UstawZrodloDanych(std::move(source));
        layer->Zaladuj();
        for (const char* f : {"A", "B", "Wynik"}) {
            TPoleZrodlaDanychCollectionItem* p = Pola()->ZnajdzPole(f);
            p->SetTypGIS(gisFieldTypeFloat);
            p->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat));
            // What the ranking wizard asks of the fields its formula scales.
            if (withStatistics)
                p->GetWartosciStatystyczne()->SetWartosciDoWyznaczenia((1u << twSrednia) |
                                                                       (1u << twOdchylaniaStandardoweNieObciazone));
        }
        layer->UtworzObiekty();
        layer->WyznaczStatystyki();
    }
    TPoleZrodlaDanychCollection* Pola() const { return layer->GetZrodloDanych()->GetPola(); }
    std::vector<std::string> FieldNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Pola()->Count(); ++i)
            names.push_back(Pola()->PobierzPole(i)->GetNazwa());
        return names;
    }
    std::vector<double> Scores()
    {
        std::vector<double> out;
        TZrodloDanych* z = layer->GetZrodloDanych();
        // -1 marks the end of the rows. A null score becomes NaN, which fails both EXPECT_EQ and
        // EXPECT_NEAR, so an empty value cannot pass for 0.
        for (int32_t r = z->PobierzPierwszy(); r != -1; r = z->PobierzNastepny()) {
            Variant v;
            z->PobierzWartosc("Wynik", r, v);
            out.push_back(v.IsNull() ? std::nan("") : v.AsDouble());
        }
        return out;
    }
    // Declaration order matters: path is built from dir, and members are destroyed in reverse, so
    // ui and the directory outlive the report.
    FakeUiServices ui;
    testsupport::TempDir dir;
    std::string path = dir.file("gminy.csv");
    TRaportCollectionItem report;
    TWarstwaCollectionItem* layer;
};

TRankingCollectionItem* AddRanking(TRaportCollectionItem& report, const std::string& name, const std::string& layer)
{
    TRankingCollectionItem* r = report.GetRankingi()->DodajRanking();
    r->Nazwa = name;
    r->NazwaWarstwy = layer;
    r->PoleWynikowe = "Wynik";
    return r;
}

TEST(Rankings, DefaultFormulaTexts)
{
    TRankingPolaFormulyDomyslnejCollection pola;
    // With no fields there are no weights to divide by, so the text is empty instead of ending in
    // an empty divisor.
    EXPECT_EQ(pola.UtworzFormuleDomyslna(), "");
    TRankingPolaFormulyDomyslnejCollectionItem* dochod = pola.DodajPole();
    dochod->Pole = "DOCHOD";
    dochod->Waga = 2;
    // Each term is weight * [n * scaled + [1 - n] * raw], where n is 1 when Normalizacja is on, as
    // it is by default. A value one deviation above the mean scales to 1 * 20 + 100 = 120; with n
    // = 0 a raw value of 7 stays 7. The total is divided by the sum of the weights, here 2.
    EXPECT_EQ(pola.UtworzFormuleDomyslna(),
              "[2 * [1* [[[[DOCHOD-avg('DOCHOD')]/stddev('DOCHOD')] * 20] + 100] + [[1 - 1]* DOCHOD]]]/[2]");
    dochod->Pole = "A";
    dochod->Waga = 1;
    TRankingPolaFormulyDomyslnejCollectionItem* b = pola.DodajPole();
    b->Pole = "B";
    b->Waga = 3;
    b->Normalizacja = false;
    EXPECT_EQ(pola.PobierzPole(1), b);
    EXPECT_EQ(pola.UtworzFormuleDomyslna(),
              "[1 * [1* [[[[A-avg('A')]/stddev('A')] * 20] + 100] + [[1 - 1]* A]] + "
              "3 * [0* [[[[B-avg('B')]/stddev('B')] * 20] + 100] + [[1 - 0]* B]]]/[1 + 3]");
}

// The scores and their ranks equal what SQLite's window functions compute
// from the same values, and the layer keeps exactly its fields.
TEST(Rankings, ScoresAndRanksEqualSqliteWindowFunctions)
{
    RankedReport r;
    TRankingCollectionItem* ranking = AddRanking(r.report, "Ranking", "Gminy");
    auto* a = ranking->GetPolaFormulyDomyslnej()->DodajPole();
    a->Pole = "A";
    a->Waga = 2;
    auto* b = ranking->GetPolaFormulyDomyslnej()->DodajPole();
    b->Pole = "B";
    b->Waga = 1;
    ranking->GetFormula()->SetText(ranking->GetPolaFormulyDomyslnej()->UtworzFormuleDomyslna());
    const std::vector<std::string> before = r.FieldNames();
    ranking->Wyznacz();
    EXPECT_EQ(r.FieldNames(), before);
    // The text after << is evaluated only when the check fails, so front() is not reached while
    // there are no messages.
    EXPECT_TRUE(r.ui.Komunikaty.empty()) << r.ui.Teksty().front();
    EXPECT_EQ(r.ui.Kursor(), crDefault);
    EXPECT_FALSE(r.ui.Kursory.empty());

    // The same score in SQL: dividing by n - 1 matches the unbiased deviation requested from the
    // report, and sqrt is registered by hand because some SQLite builds lack it. repr prints
    // enough digits to restore the double, and ordering by id gives the lines in the order of the
    // CSV rows.
    const std::string script = R"(
import csv, sqlite3, sys
rows = list(csv.DictReader(open(sys.argv[1], newline=''), delimiter=';'))
db = sqlite3.connect(':memory:')
db.create_function('sqrt', 1, lambda x: x ** 0.5)
db.execute('create table t(id integer, a real, b real)')
db.executemany('insert into t values (?,?,?)', [(int(x['Id']), float(x['A']), float(x['B'])) for x in rows])
q = '''
with s as (select id, a, b, avg(a) over () ma, avg(b) over () mb, count(*) over () n from t),
d as (select *, sqrt(sum((a-ma)*(a-ma)) over () / (n-1)) sa, sqrt(sum((b-mb)*(b-mb)) over () / (n-1)) sb from s),
sc as (select id, (2 * (((a-ma)/sa) * 20 + 100) + 1 * ((((b-mb)/sb) * 20 + 100))) / 3 score from d)
select id, score, rank() over (order by score desc) from sc order by id'''
for id, score, rank in db.execute(q):
    print(repr(score), rank)
)";
    std::string out, err;
    ASSERT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(r.path), &out, &err), 0)
        << err;
    const std::vector<double> scores = r.Scores();
    std::istringstream in(out);
    for (size_t i = 0; i < scores.size(); ++i) {
        double expected = 0;
        int rank = 0;
        ASSERT_TRUE(in >> expected >> rank) << i;
        // The tolerance is relative: a score near 100 may differ by about 1e-7.
        EXPECT_NEAR(scores[i], expected, 1e-9 * std::fabs(expected)) << i;
        // One plus the number of strictly higher scores is what rank() gives, ties included: 120,
        // 110, 110, 90 rank 1, 2, 2, 4.
        int ours = 1;
        for (double s : scores)
            ours += s > scores[i];
        EXPECT_EQ(ours, rank) << i;
    }
}

TEST(Rankings, FailuresLeaveTheFieldsAndNothingWritten)
{
    RankedReport r(5);
    const std::vector<std::string> before = r.FieldNames();

    // A formula that does not compile gives 0 with one box for the run.
    TRankingCollectionItem* bad = AddRanking(r.report, "Zly", "Gminy");
    bad->GetFormula()->SetText("A +* [");
    bad->Wyznacz();
    EXPECT_EQ(r.FieldNames(), before);
    EXPECT_EQ(r.ui.Komunikaty.size(), 1u);
    for (double s : r.Scores())
        EXPECT_EQ(s, 0);
    EXPECT_EQ(r.ui.Kursor(), crDefault);

    // A missing result field: an error box, nothing written.
    r.ui.Komunikaty.clear();
    TRankingCollectionItem* noField = AddRanking(r.report, "BezPola", "Gminy");
    noField->PoleWynikowe = "Brak";
    // This formula is valid and would give nonzero scores, so the zeros below show that Wynik was
    // not used in place of the missing field.
    noField->GetFormula()->SetText("A + 1");
    noField->Wyznacz();
    ASSERT_EQ(r.ui.Komunikaty.size(), 1u);
    EXPECT_NE(r.ui.Komunikaty[0].Tekst.find("\"Brak\""), std::string::npos);
    EXPECT_EQ(r.FieldNames(), before);
    for (double s : r.Scores())
        EXPECT_EQ(s, 0);

    // An error on the way (statistics never computed) passes on; the
    // temporary field is gone all the same and the cursor is back.
    RankedReport bare(5, false);
    TRankingCollectionItem* unscaled = AddRanking(bare.report, "Bez statystyk", "Gminy");
    unscaled->GetFormula()->SetText("avg('A') + A");
    const std::vector<std::string> bareFields = bare.FieldNames();
    EXPECT_THROW(unscaled->Wyznacz(), std::exception);
    EXPECT_EQ(bare.FieldNames(), bareFields);
    EXPECT_EQ(bare.ui.Kursor(), crDefault);

    // A missing layer does nothing.
    r.ui.Komunikaty.clear();
    r.ui.Kursory.clear();
    TRankingCollectionItem* noLayer = AddRanking(r.report, "BezWarstwy", "Brak");
    noLayer->GetFormula()->SetText("1");
    noLayer->Wyznacz();
    EXPECT_TRUE(r.ui.Komunikaty.empty());
    EXPECT_TRUE(r.ui.Kursory.empty());
}

// Stands in for the popup menu and keeps what it is given. Only the latest handler is stored, so
// the test relies on the entries sharing one and being told apart by the data pointer passed to
// it.
struct RecordingMenu : TMenuPodreczne {
    void Wyczysc() override { entries.clear(); }
    void DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane,
                      const TKlikniecie& klikniecie) override
    {
        entries.push_back({tytul, opis, dane});
        click = klikniecie;
    }
    struct Entry {
        std::string caption, hint;
        TPersistent* data;
    };
    std::vector<Entry> entries;
    TKlikniecie click;
};

TEST(Rankings, MenuAndRemovalByLayer)
{
    TRankingiCollection rankings;
    // Two of the Gminy rankings are neighbours and one is last, the places where removal by index
    // could skip an item or run past the end.
    const char* layers[] = {"X", "Gminy", "Gminy", "Y", "Gminy"};
    for (int i = 0; i < 5; ++i) {
        TRankingCollectionItem* r = rankings.DodajRanking();
        r->Nazwa = "R" + std::to_string(i);
        r->NazwaWarstwy = layers[i];
    }
    RecordingMenu menu;
    // An entry from before must vanish: five entries are expected afterwards, not six.
    menu.entries.push_back({"stale", "", nullptr});
    TPersistent* clicked = nullptr;
    rankings.WypelnijMenu(menu, [&](TPersistent* p) { clicked = p; });
    ASSERT_EQ(menu.entries.size(), 5u);
    EXPECT_EQ(menu.entries[3].caption, "R3");
    EXPECT_EQ(menu.entries[3].data, rankings.PobierzRanking(3));
    menu.click(menu.entries[1].data);
    EXPECT_EQ(clicked, rankings.PobierzRanking(1));

    // Layer names are matched with case, so this removes nothing.
    rankings.UsunRankingiWarstwy("gminy");
    EXPECT_EQ(rankings.Count(), 5);
    rankings.UsunRankingiWarstwy("Gminy");
    ASSERT_EQ(rankings.Count(), 2);
    EXPECT_EQ(rankings.PobierzRanking(0)->Nazwa, "R0");
    EXPECT_EQ(rankings.PobierzRanking(1)->Nazwa, "R3");
}

} // namespace
