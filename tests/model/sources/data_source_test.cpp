/*
 * Checks a layer's data source from reading its fields to saving it as XML. A test makes a
 * TTestowaWarstwa and takes a source from it with UtworzZrodlo; where origin data matters,
 * UstawDane sets columns and rows before OdczytajPola turns the columns into fields, and
 * ZbudujObiekty follows before records are read or searched. Derived fields are added by hand,
 * since the origin knows nothing of them. Evaluation order, record searches and the saved XML are
 * also compared with results from Python scripts, and the XML is passed to xmllint, so both
 * programs must be installed.
 */
#include "model/sources/data_source.h"
#include "model/sources/field_write_definition.h"
#include "model/xml/report_serializer.h"
#include "model/xml/xml_serializer.h"
#include "vector/shape.h"

#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

// Appends a computed field to the source's own collection and returns it for further setup. The
// collection keeps the item, so callers do not delete the pointer. Fields stand in the order of
// these calls, which the tests on field order and evaluation order rely on.
TTestowePoleWyznaczane* Derived(TZrodloDanych& source, const std::string& name, const std::string& formula)
{
    // The downcast holds because AddItem is given the class info of the very class cast to; change
    // both together.
    auto* f =
        static_cast<TTestowePoleWyznaczane*>(source.GetPola()->AddItem(TTestowePoleWyznaczane::StaticClassInfo()));
    f->SetNazwa(name);
    f->Formula = formula;
    return f;
}

// Keeps the order of the collection, so comparing the result checks the position of the fields as
// well as their presence.
std::vector<std::string> Names(const TPoleZrodlaDanychCollection& fields)
{
    std::vector<std::string> out;
    for (int i = 0; i < fields.Count(); ++i)
        out.push_back(fields.PobierzPole(i)->GetNazwa());
    return out;
}

// Copies the list in its own order. The copy matters where one TIntList is refilled by search
// after search: a result kept for later must not change with it.
std::vector<int32_t> Records(const TIntList& list)
{
    std::vector<int32_t> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.Get(i));
    return out;
}

} // namespace

// Runs one source through four reads of its fields: a first load, a rename, a type change and a
// repeat. Each step starts from the fields the previous one left, so the steps cannot be
// reordered. A second part covers a name that is already taken.
TEST(DataSourceTest, ReconciliationAfterAReload)
{
    const std::string added = "W zródle danych warstwy Gminy znaleziono co najmniej jedno nowe pole: ";
    const std::string gone = "Pole \"";
    for (t_TypZrodlaDanych type : {tzMapa, tzPlik, tzBazaDanych}) {
        SCOPED_TRACE(int(type));
        // Made anew for each source type, so boxes counted for one type do not carry over to the
        // next.
        FakeUiServices ui;
        TTestowaWarstwa layer("Gminy");
        TTestoweZrodloDanych* source = layer.UtworzZrodlo(type);
        source->UstawDane({{"KOD", gisFieldTypeString}, {"NAZWA", gisFieldTypeString}, {"LUDN", gisFieldTypeNumber}},
                          {});
        ASSERT_TRUE(source->OdczytajPola());
        // The formula names LUDN, which is dropped and read again further down; the derived field
        // must outlive that.
        Derived(*source, "Gestosc", "LUDN / 2")->SetZapisywalne(false);
        // The first read filled an empty collection, which is not reported. The loop at the end of
        // this test begins with one field already present, and there a map source does report the
        // column it adds.
        EXPECT_TRUE(ui.Komunikaty.empty());

        // A rename: the old field goes, the new one comes, one box shows both.
        source->Kolumny[1].Nazwa = "NAZWA_GMINY";
        ASSERT_TRUE(source->OdczytajPola());
        // Fields that still match keep their order and new ones go to the end, even behind derived
        // fields. So NAZWA_GMINY follows Gestosc instead of taking the second place that NAZWA
        // had.
        EXPECT_EQ(Names(*source->GetPola()), (std::vector<std::string>{"KOD", "LUDN", "Gestosc", "NAZWA_GMINY"}));
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        const std::string& text = ui.Komunikaty[0].Tekst;
        EXPECT_EQ(ui.Komunikaty[0].Tytul, "Informacja");
        EXPECT_NE(text.find(added + "NAZWA_GMINY."), std::string::npos) << text;
        EXPECT_NE(text.find("Pole \"NAZWA\" nie jest juz dostępne w zródle danych warstwy \"Gminy\""),
                  std::string::npos)
            << text;
        // A field that has just been found gets its own name as alias.
        EXPECT_EQ(source->GetPola()->ZnajdzPole("NAZWA_GMINY")->GetAlias(), "NAZWA_GMINY");

        // A type change: map and file sources show both texts, a database
        // source only the second; the field is gone from Pola either way.
        ui.Komunikaty.clear();
        // The name stays and only the type differs. The next read removes the old field without
        // putting the new one in its place; that takes one more read.
        source->Kolumny[2].Typ = gisFieldTypeFloat;
        ASSERT_TRUE(source->OdczytajPola());
        EXPECT_EQ(source->GetPola()->ZnajdzPole("LUDN"), nullptr);
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        // Compares two truth values, so one line demands the "new field" text for map and file
        // sources and forbids it for a database source.
        EXPECT_EQ(ui.Komunikaty[0].Tekst.find(added) != std::string::npos, type != tzBazaDanych);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find(gone + "LUDN\""), std::string::npos);
        // The next reload finds it as new.
        ui.Komunikaty.clear();
        ASSERT_TRUE(source->OdczytajPola());
        ASSERT_NE(source->GetPola()->ZnajdzPole("LUDN"), nullptr);
        EXPECT_EQ(source->GetPola()->ZnajdzPole("LUDN")->GetTypGIS(), gisFieldTypeFloat);
        // The derived field that is not written back is kept throughout.
        EXPECT_NE(source->GetPola()->ZnajdzPole("Gestosc"), nullptr);
    }

    // A database source does not add an origin field whose name it holds
    // already (here a derived field that is not written back, which takes
    // no part in the matching); map and file sources do.
    for (t_TypZrodlaDanych type : {tzBazaDanych, tzMapa}) {
        FakeUiServices ui;
        TTestowaWarstwa layer("Gminy");
        TTestoweZrodloDanych* source = layer.UtworzZrodlo(type);
        source->UstawDane({{"KOD", gisFieldTypeString}}, {});
        Derived(*source, "KOD", "1")->SetZapisywalne(false);
        source->OdczytajPola();
        // The map source ends with two fields named KOD, the derived one and the origin's, and one
        // box about the addition. The database source keeps just the derived one and stays silent.
        EXPECT_EQ(source->GetPola()->Count(), type == tzBazaDanych ? 1 : 2);
        EXPECT_EQ(ui.Komunikaty.size(), type == tzBazaDanych ? 0u : 1u);
    }
}

// Gives the layer one field the source lacks, one that matches and one with the right name but
// another type, then synchronizes. The mismatched field cannot be converted in place: it is
// renamed and deleted, and a new one is added under the freed name.
TEST(DataSourceTest, FieldSyncRenamesThenDeletesExtrasAndMarksUnsavedFields)
{
    for (t_TypZrodlaDanych type : {tzMapa, tzBazaDanych}) {
        TTestowaWarstwa layer;
        TGIS_LayerVector* gis = layer.PobierzWarstweGIS();
        gis->AddField("STARE", gisFieldTypeString, 10, 0);
        gis->AddField("KOD", gisFieldTypeString, 8, 0);
        gis->AddField("ZMIENIONE", gisFieldTypeString, 10, 0);
        TTestoweZrodloDanych* source = layer.UtworzZrodlo(type);
        source->UstawDane({{"KOD", gisFieldTypeString}, {"ZMIENIONE", gisFieldTypeNumber}}, {});
        source->OdczytajPola();
        Derived(*source, "WYLICZ", "1")->SetZapisywalne(false);
        source->SynchronizujPolaWarstwy();

        // Deleted fields stay in the layer's list with a flag, so the loop has to sort them from
        // the live ones.
        std::vector<std::string> live;
        int deleted = 0;
        for (int i = 0; i < gis->FieldsCount(); ++i) {
            const TGIS_FieldInfo* f = gis->FieldInfo(i);
            if (f->Deleted) {
                ++deleted;
                // Renamed to a GUID text before it was deleted.
                EXPECT_EQ(f->NewName.size(), 38u);
                // A GUID in braces has 32 hex digits, 4 hyphens and 2 braces, which makes the 38
                // characters tested above.
                EXPECT_EQ(f->NewName.front(), '{');
            } else {
                live.push_back(f->NewName);
            }
        }
        EXPECT_EQ(deleted, 2); // STARE, and ZMIENIONE of the old type
        // KOD keeps its place, while ZMIENIONE was added again and so comes after it, followed by
        // the derived field.
        EXPECT_EQ(live, (std::vector<std::string>{"KOD", "ZMIENIONE", "WYLICZ"}));
        // The lookup must reach the new number field. It would be ambiguous if the deleted text
        // field still bore the same name.
        EXPECT_EQ(gis->FieldInfo(gis->FindField("ZMIENIONE"))->FieldType, gisFieldTypeNumber);
        // A derived field that is not written back is marked as not stored in a map source alone;
        // in a database source the mark stays off. KOD comes from the origin and is not marked in
        // either.
        EXPECT_EQ(gis->FieldInfo(gis->FindField("WYLICZ"))->NotStored, type == tzMapa);
        EXPECT_FALSE(gis->FieldInfo(gis->FindField("KOD"))->NotStored);
    }
}

// Follows a value from origin to object: when it is computed, when the held copy is used and when
// the origin is asked again. It then checks the record table and which record operations are
// passed on.
TEST(DataSourceTest, ReadThroughRuleAndRecordOperations)
{
    TTestowaWarstwa layer;
    TTestoweZrodloDanych* source = layer.UtworzZrodlo(tzBazaDanych);
    source->UstawDane({{"A", gisFieldTypeNumber}}, {{Variant(1)}, {Variant(2)}});
    source->OdczytajPola();
    TTestowePoleWyznaczane* twice = Derived(*source, "B", "A * 2");
    // Computing B reads A through the same source, so one PobierzWartosc call runs inside another.
    // For record 2, A is 2 and the result is 4.
    twice->Oblicz = [&](int32_t r) {
        Variant a;
        source->PobierzWartosc("A", r, a);
        return Variant(a.AsInteger() * 2);
    };
    source->ZbudujObiekty();

    Variant v;
    source->PobierzWartosc("B", 2, v);
    EXPECT_EQ(v, Variant(4));
    source->PobierzWartosc("B", 2, v); // held: not computed again
    EXPECT_EQ(twice->Obliczenia, 1);
    // With this flag set the held value no longer counts, and the next read computes again, taking
    // the counter from 1 to 2.
    twice->Przeliczaj = true;
    source->PobierzWartosc("B", 2, v);
    EXPECT_EQ(twice->Obliczenia, 2);
    // v still holds 4 here, so the null shows that an unknown field overwrites the output instead
    // of leaving it alone.
    source->PobierzWartosc("nieznane", 1, v);
    EXPECT_TRUE(v.IsNull());

    // Direct reads take the origin; otherwise the held value wins.
    const int32_t uid = source->PobierzUID(1);
    // Puts a value in the object that differs from the origin's 1, so the read that follows shows
    // which of the two was used.
    source->GetPola()->ZnajdzPole("A")->ZapiszWartoscWObiekcie(uid, Variant(100));
    source->PobierzWartosc("A", 1, v);
    EXPECT_EQ(v, Variant(1));
    source->OdczytBezposredni = false;
    // Written again so that the next check does not depend on what the direct read above left in
    // the object.
    source->GetPola()->ZnajdzPole("A")->ZapiszWartoscWObiekcie(uid, Variant(100));
    // The value 100 alone would not show that the origin was left alone; the unchanged counter
    // does.
    const int reads = source->OdczytyZrodla;
    source->PobierzWartosc("A", 1, v);
    EXPECT_EQ(v, Variant(100));
    EXPECT_EQ(source->OdczytyZrodla, reads);

    // Rows of the record table, and a uid drawn by the user.
    EXPECT_EQ(source->PobierzIdentyfikator(uid, false), 1);
    EXPECT_EQ(source->PobierzIdentyfikator(777, false), -1);
    // The flag allows a row to be added for an unknown uid; without it the answer is -1. Two rows
    // exist for the two records, so the new one is number 3. Row numbers start at 1 and the table
    // at 0, hence index 2 below.
    EXPECT_EQ(source->PobierzIdentyfikator(777, true), 3);
    EXPECT_EQ(source->TabelaRekordow()[2].GIS_UID, 777);
    EXPECT_EQ(source->TabelaRekordow()[2].STATUS_REKORDU, kStatusDodany);
    EXPECT_EQ(source->TabelaRekordow()[0].STATUS_REKORDU, kStatusZbudowany);

    // Kinds 0, 1 and 2 reach the source's operations. The values 3 and 200 also return true but
    // leave no entry, so the return value does not tell whether anything was done.
    for (uint8_t kind : {0, 1, 2, 3, 200})
        EXPECT_TRUE(source->WykonajOperacjeRekordu(5, kind));
    EXPECT_EQ(source->Operacje, (std::vector<std::pair<int, int32_t>>{{0, 5}, {1, 5}, {2, 5}}));
}

// Checks that each field is numbered after the fields its formula uses: first with names that
// contain one another, then with a circle, then on random graphs.
TEST(DataSourceTest, EvaluationOrderIsValidAgainstGraphlib)
{
    // Pole1 and Pole10: every occurrence is tested, so "Pole10 + Pole1"
    // depends on both, and Pole10 alone not on Pole1.
    {
        TTestowaWarstwa layer;
        TTestoweZrodloDanych* source = layer.UtworzZrodlo();
        // The fields are added with users before the fields they use, so numbering them in
        // collection order would fail.
        auto* both = Derived(*source, "Wynik", "[Pole10] + (Pole1)");
        // The small letter is deliberate: names in formulas are matched without regard to case.
        auto* only10 = Derived(*source, "Tylko10", "pole10 * 2");
        auto* p10 = Derived(*source, "Pole10", "Pole1 + 1");
        auto* p1 = Derived(*source, "Pole1", "5");
        source->UstalKolejnoscWyznaczania();
        EXPECT_LT(p1->KolejnoscWyznaczania, p10->KolejnoscWyznaczania);
        EXPECT_LT(p10->KolejnoscWyznaczania, both->KolejnoscWyznaczania);
        EXPECT_LT(p10->KolejnoscWyznaczania, only10->KolejnoscWyznaczania);
        const auto deps = source->PolaUzyteWFormule(only10);
        ASSERT_EQ(deps.size(), 1u);
        EXPECT_EQ(deps[0], p10);
        // Mind the order of the arguments: the field used comes first, the field that depends on
        // it second. Wynik uses Pole1, so this is true; Pole10 does not use Wynik, so the last
        // call is false.
        EXPECT_TRUE(source->CzyPoleZalezneOd("Pole1", "Wynik"));
        EXPECT_TRUE(source->CzyPoleZalezneOd("Pole1", "Tylko10")); // through Pole10
        EXPECT_FALSE(source->CzyPoleZalezneOd("Wynik", "Pole10"));
    }

    // A circle read from a file: the passes end, its fields keep -1, the
    // rest are numbered, and the dependency test does not recurse forever.
    {
        TTestowaWarstwa layer;
        TTestoweZrodloDanych* source = layer.UtworzZrodlo();
        auto* a = Derived(*source, "A", "B + 1");
        auto* b = Derived(*source, "B", "A + 1");
        auto* c = Derived(*source, "C", "2");
        // D is not part of the circle, but it waits for A, which never gets a number, so D keeps
        // -1 too. C uses nothing and gets 0.
        auto* d = Derived(*source, "D", "A + C");
        source->UstalKolejnoscWyznaczania();
        EXPECT_EQ(a->KolejnoscWyznaczania, -1);
        EXPECT_EQ(b->KolejnoscWyznaczania, -1);
        EXPECT_EQ(c->KolejnoscWyznaczania, 0);
        EXPECT_EQ(d->KolejnoscWyznaczania, -1);
        // The search from A goes to B and back to A without meeting C, so it has to notice the
        // repeat in order to end.
        EXPECT_FALSE(source->CzyPoleZalezneOd("C", "A"));
        EXPECT_TRUE(source->CzyPoleZalezneOd("B", "D"));
    }

    // Random acyclic graphs: the order numbered is one that graphlib accepts
    // (each field after every field it uses), and numbers given stay.
    std::mt19937 random(7);
    for (int graph = 0; graph < 20; ++graph) {
        TTestowaWarstwa layer;
        TTestoweZrodloDanych* source = layer.UtworzZrodlo();
        // From 3 to 14 fields. Above ten, P1 stands beside P10 and its like, so the random
        // formulas also test names that begin alike.
        const int n = 3 + int(random() % 12);
        std::vector<std::string> names;
        std::vector<std::vector<int>> uses(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            names.push_back("P" + std::to_string(i));
        // A random permutation that rules out circles: a field may use only fields of lower rank.
        // With ranks {2, 0, 1}, P0 may use P1 and P2, P2 may use P1, and P1 uses nothing.
        std::vector<int> rank(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            rank[size_t(i)] = i;
        std::shuffle(rank.begin(), rank.end(), random);
        std::vector<TTestowePoleWyznaczane*> fields;
        for (int i = 0; i < n; ++i) {
            std::string formula = "1";
            for (int j = 0; j < n; ++j)
                if (rank[size_t(j)] < rank[size_t(i)] && random() % 3 == 0) {
                    formula += " + " + names[size_t(j)];
                    uses[size_t(i)].push_back(j);
                }
            fields.push_back(Derived(*source, names[size_t(i)], formula));
        }
        // Odd graphs start with a number already given. Fields that use P0 must then come out
        // above 50, but P0 may itself use fields numbered higher, so both checks below leave out
        // P0's own uses.
        if (graph % 2)
            fields[0]->KolejnoscWyznaczania = 50; // kept; the rest follow it
        source->UstalKolejnoscWyznaczania();
        // The uses map each field to those that must come before it, the form TopologicalSorter
        // takes. Its static_order raises an error on a circle, which checks the generated graph
        // itself; the assertions after it check the numbers: none negative, none repeated, each
        // used field before its user.
        std::string script = "import graphlib\nuses = {";
        for (int i = 0; i < n; ++i) {
            script += "'" + names[size_t(i)] + "': [";
            for (int j : uses[size_t(i)])
                script += "'" + names[size_t(j)] + "',";
            script += "],";
        }
        script += "}\norder = {";
        for (int i = 0; i < n; ++i)
            script += "'" + names[size_t(i)] + "': " + std::to_string(fields[size_t(i)]->KolejnoscWyznaczania) + ",";
        script += std::string("}\nfixed = ") + (graph % 2 ? "'P0'" : "None") +
                  "\n"
                  "list(graphlib.TopologicalSorter(uses).static_order())\n"
                  "assert all(v >= 0 for v in order.values()), order\n"
                  "assert len(set(order.values())) == len(order), order\n"
                  "for f, used in uses.items():\n"
                  "    for u in used:\n"
                  "        assert f == fixed or order[u] < order[f], (f, u, order)\n";
        // Numbers given are kept: P0's 50 stands even when it uses others.
        if (graph % 2) {
            EXPECT_EQ(fields[0]->KolejnoscWyznaczania, 50);
        }
        for (int i = 0; i < n; ++i)
            for (int j : uses[size_t(i)])
                if (!(graph % 2 && i == 0)) {
                    EXPECT_LT(fields[size_t(j)]->KolejnoscWyznaczania, fields[size_t(i)]->KolejnoscWyznaczania);
                }
        std::string err;
        // A failed assertion ends Python with a nonzero code, and its traceback arrives in err.
        EXPECT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script), nullptr, &err), 0) << err;
    }
}

// Searches one field through the index and another by scan, compares both with lists worked out in
// Python, then checks which changes drop the index.
TEST(DataSourceTest, FindRecordsByIndexAndByScanAgainstPython)
{
    TTestowaWarstwa layer;
    TTestoweZrodloDanych* source = layer.UtworzZrodlo(tzBazaDanych);
    std::vector<std::vector<Variant>> rows;
    const char* const keys[] = {"Abc", "abc", " abc ", "x", "ABC"};
    // Record n is row i = n - 1. The keys repeat every 5 rows, so "abc" in any case without blanks
    // falls on 18 of the 30 records. INNE is null in rows 0, 7, 14, 21 and 28 and otherwise begins
    // with a blank, which the scan has to trim.
    for (int i = 0; i < 30; ++i)
        rows.push_back({Variant(keys[i % 5]), i % 7 == 0 ? Variant::Null() : Variant(" v" + std::to_string(i % 3))});
    source->UstawDane({{"KLUCZ", gisFieldTypeString}, {"INNE", gisFieldTypeString}}, rows);
    source->OdczytajPola();
    source->ZbudujObiekty();

    // The oracle: the index files untrimmed texts ignoring case, records in
    // the order of their decimal texts; a scan compares trimmed texts.
    std::string script = "import json\nrows = [";
    // Texts go into the script between single quotes with no escaping, so test values must not
    // contain a quote or a backslash.
    for (const auto& r : rows)
        script += "(" + std::string("'") + r[0].AsString() + "', " +
                  (r[1].IsNull() ? std::string("None") : "'" + r[1].AsString() + "'") + "),";
    script += "]\n"
              "idx = {}\n"
              "for n, (k, _) in enumerate(rows, 1): idx.setdefault(k.lower(), []).append(n)\n"
              "res = {}\n"
              "for q in ['abc', 'ABC', ' abc ', 'x', 'brak']:\n"
              "    res['K' + q] = sorted(idx.get(q.lower(), []), key=str)\n"
              "for q in ['v1', ' v1', 'v2']:\n"
              "    res['I' + q] = [n for n, (_, v) in enumerate(rows, 1) if v is not None and v.strip() == q]\n"
              "for k, v in sorted(res.items()): print(k + '|' + ','.join(map(str, v)))\n";
    std::string out, err;
    ASSERT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script), &out, &err), 0) << err;
    std::map<std::string, std::vector<int32_t>> expected;
    std::istringstream lines(out);
    // A line reads "Kabc|1,10,11". With nothing after the bar the inner loop does not run, so
    // "brak" gets an empty list.
    for (std::string line; std::getline(lines, line);) {
        const auto bar = line.find('|');
        std::vector<int32_t> records;
        std::istringstream nums(line.substr(bar + 1));
        for (std::string n; std::getline(nums, n, ',');)
            records.push_back(std::stoi(n));
        expected[line.substr(0, bar)] = records;
    }

    TIntList found;
    for (const char* q : {"abc", "ABC", " abc ", "x", "brak"}) {
        source->ZnajdzRekordy("KLUCZ", Variant(q), found);
        EXPECT_EQ(Records(found), expected[std::string("K") + q]) << q;
        EXPECT_EQ(source->PoleIndeksu(), "KLUCZ");
    }
    EXPECT_EQ(source->LiczbaKluczyIndeksu(), 3); // "abc" in any case, " abc ", "x"
    // The comma expression runs the search first and then passes the filled list on. The records
    // sort as texts: 1, 10, 11, 12, 15, 16, 17, 2, 20 and so on up to 7.
    const auto abc = Records((source->ZnajdzRekordy("KLUCZ", Variant("abc"), found), found));
    ASSERT_GE(abc.size(), 2u);
    EXPECT_EQ(abc[0], 1);
    EXPECT_EQ(abc[1], 10); // record 10 before record 2 ... and 9
    // Only the stored text is trimmed, not the text searched for. So "v1" finds the rows holding "
    // v1", while the query " v1" finds none. These scans also leave the index on KLUCZ in place,
    // as the check after the first write shows.
    for (const char* q : {"v1", " v1", "v2"}) {
        source->ZnajdzRekordy("INNE", Variant(q), found);
        EXPECT_EQ(Records(found), expected[std::string("I") + q]) << q;
    }
    // The list still holds the hits for "v2", so a count of 0 also shows that a search clears it.
    source->ZnajdzRekordy("KLUCZ", Variant::Null(), found);
    EXPECT_EQ(found.GetCount(), 0);

    // Writes of the indexed field, inserts and deletes, and reading the
    // origin again drop the index; writes of other fields keep it.
    source->ZapiszWartosc("INNE", 1, Variant("zmiana"));
    EXPECT_EQ(source->PoleIndeksu(), "KLUCZ");
    // Record 4 held "x". After the write it belongs to the "abc" group, which grows from 18 to 19
    // once the next search builds the index again.
    source->ZapiszWartosc("KLUCZ", 4, Variant("abc"));
    EXPECT_EQ(source->PoleIndeksu(), "");
    source->ZnajdzRekordy("KLUCZ", Variant("abc"), found);
    EXPECT_NE(Records(found), abc);
    EXPECT_EQ(Records(found).size(), abc.size() + 1);
    source->WykonajOperacjeRekordu(1, 1);
    EXPECT_EQ(source->PoleIndeksu(), "");
    // The record operation left no index, so this search builds one. Without it the last check
    // would pass even if OdczytajPola dropped nothing.
    source->ZnajdzRekordy("KLUCZ", Variant("abc"), found);
    source->OdczytajPola();
    EXPECT_EQ(source->PoleIndeksu(), "");
}

// Saves a source with fields of three classes, loads it into another source and saves that again.
// The two texts must match, and the file must list the expected properties in the expected order.
TEST(DataSourceTest, RoundTripThroughTheReportSerializer)
{
    TTestowaWarstwa layer;
    TTestoweZrodloDanych* source = layer.UtworzZrodlo(tzPlik);
    TPoleZrodlaDanychCollectionItem* plain = source->GetPola()->DodajPole();
    plain->SetNazwa("KOD");
    plain->SetAlias("Kod gminy – łódzki");
    plain->SetTyp(ftFMTBcd);
    plain->SetTypGIS(gisFieldTypeFloat);
    plain->SetWielkosc(12);
    plain->SetPrecyzja(3);
    plain->SetWyznaczajMinMax(true);
    // The set of statistics is a bit mask in which each enumerator gives the position of its bit.
    plain->GetWartosciStatystyczne()->SetWartosciDoWyznaczenia((1u << twSuma) | (1u << twMediana));
    plain->SetZapisywalne(false);
    plain->SetZapisDefiniowany(true);
    plain->GetDefinicjaZapisu()->NazwaTabeli = "Wyniki";
    plain->GetDefinicjaZapisu()->NazwaKolumnyTabeli = "W";
    auto* pair = plain->GetDefinicjaZapisu()->GetWarunkiLaczace()->DodajWarunek();
    pair->PoleKluczTabela = "ID";
    pair->PoleKluczZrodloDanych = "KOD";
    plain->SetPoleDodanePrzezUzytkownika(true);
    plain->SetWyswietlajWPodpowiedzi(false);
    auto* file = static_cast<TPolePlikZrodlaDanychCollectionItem*>(
        source->GetPola()->AddItem(TPolePlikZrodlaDanychCollectionItem::StaticClassInfo()));
    file->SetNazwa("KOLUMNA");
    file->LadujWartosci = true;
    file->IloscZnakow = 7;
    file->PozycjaStart = 3;
    auto* derived = Derived(*source, "WYNIK", "KOD * 2");
    derived->OdswiezanePodczasLadowaniaWarstwy = true;
    derived->SposobWyznaczaniaPola = tpWglad;
    derived->KolejnoscWyznaczania = 4;

    // Uses a new serializer for each save, so nothing from the first document can leak into the
    // second.
    auto save = [](TZrodloDanych& s) {
        auto serializer = UtworzSerializerXML();
        serializer->SaveObject(&s, "ZrodloDanych");
        return serializer->GetXML();
    };
    const std::string first = save(*source);

    TTestowaWarstwa other;
    TTestoweZrodloDanych* back = other.UtworzZrodlo();
    auto reader = UtworzSerializerXML();
    // The collection mixes field classes, so each item has to be created from the class name in
    // the XML, and created tells the reader that this was done. For a name FindClass does not
    // know, the flag is left as it came. The handler must be set before LoadObject.
    reader->OnLoadingCollectionItem = [](TObjectCollection* c, const std::string& cls, bool& created) {
        if (const TClassInfo* info = FindClass(cls)) {
            c->AddItem(*info);
            created = true;
        }
    };
    reader->SetXML(first);
    reader->LoadObject(back, "ZrodloDanych");
    // Equal texts show that what was written is read back, but not that everything is written: a
    // property missing from both saves would go unnoticed. The property lists at the end cover
    // that.
    EXPECT_EQ(save(*back), first);
    EXPECT_EQ(back->GetTypZrodlaDanych(), tzPlik);
    ASSERT_EQ(back->GetPola()->Count(), 3);
    EXPECT_EQ(back->GetPola()->PobierzPole(1)->ClassName(), "TPolePlikZrodlaDanychCollectionItem");
    // The value column comes first, then the table's key column from the joining pair. The
    // trailing blank is part of the expected text.
    EXPECT_EQ(back->GetPola()->PobierzPole(0)->GetDefinicjaZapisu()->UtworzZapytanie(), "SELECT W, ID FROM Wyniki ");

    testsupport::TempDir dir;
    const std::string path = dir.file("zrodlo.xml");
    testsupport::WriteFile(path, first);
    std::string out, err;
    EXPECT_EQ(testsupport::Run("xmllint --noout " + ShellQuote(path), nullptr, &err), 0) << err;
    // Prints one line per class, taken from its first element that has properties, with the names
    // in document order. Elements without properties are passed over, so a later one of the same
    // class can still supply the line.
    const std::string script = R"(
import sys
from lxml import etree
t = etree.parse(sys.argv[1])
seen = set()
for c in t.iter('class'):
    kind = c.get('type') or c.get('classname') or c.get('name')
    props = [p.get('name') for p in c.findall('properties/property')]
    if kind not in seen and props:
        seen.add(kind)
        print(kind + ': ' + ' '.join(props))
)";
    ASSERT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(path), &out, &err), 0) << err;
    // These properties come first in all three field classes; a subclass adds its own after them.
    const std::string fieldProps = "Nazwa Alias Typ TypGIS Wielkosc Precyzja WyznaczajMinMax WartosciStatystyczne "
                                   "Zapisywalne ZapisDefiniowany DefinicjaZapisu PoleDodanePrzezUzytkownika "
                                   "WyswietlajWPodpowiedzi";
    // The leading ": " and the closing line break tie down both ends, so a missing, extra or moved
    // property fails. They also keep the plain field's list from being found inside the longer
    // list of a subclass.
    for (const std::string& line :
         {std::string("Pola TypZrodlaDanych"), fieldProps, fieldProps + " LadujWartosci IloscZnakow PozycjaStart",
          fieldProps + " OdswiezanePodczasLadowaniaWarstwy SposobWyznaczaniaPola "
                       "KolejnoscWyznaczania Formula",
          std::string("NazwaTabeli NazwaKolumnyTabeli WarunkiLaczace"),
          std::string("PoleKluczTabela PoleKluczZrodloDanych")})
        EXPECT_NE(out.find(": " + line + "\n"), std::string::npos) << line << "\n" << out << first;
}
