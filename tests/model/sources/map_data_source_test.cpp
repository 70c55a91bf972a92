/*
 * Drives the map and OLAP data sources of a report layer against real shapefiles that the tests
 * write with pyshp or ogr2ogr, mostly through a report, its layer and the source that the layer
 * owns. Loading the layer opens the file and fills the field list; records are then walked by uid
 * until -1, values are read or edited by field name, and a save goes to whichever map manager is
 * registered globally. FakeManagerMapy takes that global place while it lives, so a test that
 * saves or opens enciphered files must create it first and keep it alive longer than its layers.
 */
#include "model/sources/map_data_source.h"
#include "model/sources/map_manager_link.h"
#include "model/report/report.h"
#include "model/sources/transakcje_library.h"
#include "cipher/transakcje.h"
#include "vector/layer_shp.h"
#include "vector/shape.h"

#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Three polygons with a text, an integer and a float attribute, by pyshp.
void ZapiszGminy(const std::string& base)
{
    // The script gets a directory of its own, so that what lands beside base is just the
    // shapefile's parts.
    testsupport::TempDir tmp;
    // Square i spans x from i to i + 1 and becomes record i + 1, so uid 2 is Kutno with 43000 and
    // 1300.25. The tests below rely on these numbers.
    testsupport::WriteFile(tmp.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 20)
w.field('LUDNOSC', 'N', 9, 0)
w.field('GESTOSC', 'F', 12, 3)
for i, (n, l, g) in enumerate((('Lodz', 670000, 2300.5), ('Kutno', 43000, 1300.25), ('Zgierz', 55000, 1312.125))):
    w.poly([[[i, 0], [i, 1], [i + 1, 1], [i + 1, 0], [i, 0]]])
    w.record(n, l, g)
w.close()
)");
    // A fatal assertion ends this helper and not the test that called it, so the callers check
    // their load as well.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + tmp.file("w.py") + " " + testsupport::ShellQuote(base)),
              0);
}

// The map manager's part, through the project's cipher library; either
// hook can be told to fail as the library's failure would.
class FakeManagerMapy : public TManagerMapyModelu {
public:
    // Registration lasts exactly as long as the object. Tests declare the manager before their
    // MapLayer, so that layers are destroyed while the hooks still have a manager to reach.
    FakeManagerMapy() { UstawManagerMapy(this); }
    ~FakeManagerMapy() override { UstawManagerMapy(nullptr); }
    // A copy would not be registered itself, yet its destructor would clear the registration the
    // first object still needs.
    FakeManagerMapy(const FakeManagerMapy&) = delete;
    FakeManagerMapy& operator=(const FakeManagerMapy&) = delete;

    bool ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool pytaj) override
    {
        // The request is noted before the answer is given, so a refused save shows up in Zapisy as
        // well.
        Zapisy.emplace_back(warstwa, pytaj);
        // Saving the main kernel layer from here is what brings an enciphered map's bytes to
        // ZaszyfrujBufor, through the layer's write hook.
        if (OdpowiedzZapisu)
            warstwa->PobierzWarstweGIS()->SaveData();
        return OdpowiedzZapisu;
    }
    void OdszyfrujBufor(TGIS_StreamAbstract*, int32_t pozycja, int32_t ile, void* bufor) override
    {
        // Counted before the work, so a read that then fails is counted too.
        ++Odczyty;
        Przetworz("DekodujBufor", pozycja, ile, bufor, BladOdczytu, "Wystąpił błąd podczas deszyfrowania");
    }
    void ZaszyfrujBufor(TGIS_StreamAbstract*, int32_t pozycja, int32_t ile, void* bufor) override
    {
        // Counts enciphered buffers, while Zapisy without the underscore lists the requests to
        // save a layer.
        ++Zapisy_;
        Przetworz("KodujBufor", pozycja, ile, bufor, BladZapisu, "Wystąpił błąd podczas szyfrowania");
    }

    // Not owned: the library must outlive the manager's use. While it is null every hook call
    // throws, which is no matter to tests of plain files, whose layers take no hooks.
    TTransakcjeLibrary* Biblioteka = nullptr;
    // By default both hooks work and a save is carried out; a test flips a flag just before the
    // step that should fail.
    bool BladOdczytu = false, BladZapisu = false, OdpowiedzZapisu = true;
    int Odczyty = 0, Zapisy_ = 0;
    // The layer and the ask flag of each request, in order. The pointers belong to the report and
    // may be compared only while it lives.
    std::vector<std::pair<TWarstwaCollectionItem*, bool>> Zapisy;

private:
    void Przetworz(const char* nazwa, int32_t pozycja, int32_t ile, void* bufor, bool blad, const char* komunikat)
    {
        // The export is looked up by name at every call, so Biblioteka can be set after the
        // manager has been registered.
        auto proc = Biblioteka ? reinterpret_cast<TKodujBuforProc>(Biblioteka->Export(nazwa)) : nullptr;
        // A told failure is tested first, so the buffer is left untouched then. A missing export
        // or a nonzero result ends in the same exception. The position goes along because the
        // layer hands over pieces of a file that Szyfruj enciphered in one go from position 0, and
        // both must agree byte for byte.
        if (blad || !proc || proc(bufor, ile, static_cast<uint32_t>(pozycja), "") != 0)
            throw Exception(komunikat);
    }
};

// Enciphers (or deciphers: one operation) a whole file in place.
void Szyfruj(TTransakcjeLibrary& lib, const std::string& path)
{
    // The whole file is held in one string, whose contiguous buffer the library changes in place;
    // the length stays the same, so the file is written back at its old size.
    std::string bytes = testsupport::ReadFile(path);
    auto proc = reinterpret_cast<TKodujBuforProc>(lib.Export("KodujBufor"));
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(proc(bytes.data(), static_cast<int32_t>(bytes.size()), 0, ""), 0);
    testsupport::WriteFile(path, bytes);
}

// A report with one file layer and its map source, set up but not loaded: the test itself calls
// Zaladuj or OdczytajPola, and so can look at the state before and after. The two raw pointers
// lead into what raport holds and are valid as long as it is.
struct MapLayer {
    explicit MapLayer(const std::string& shp)
    {
        warstwa = raport.GetWarstwy()->DodajWarstwe();
        warstwa->SetTypWarstwy(twWarstwaPlikowa);
        warstwa->SetNazwa("Gminy");
        warstwa->SetSciezkaDoPliku(shp);
        auto z = std::make_unique<TMapaZrodloDanych>();
        // Taken before the move, after which z is null and the layer owns the source.
        zrodlo = z.get();
        warstwa->UstawZrodloDanych(std::move(z));
        // Where the layer's load points its kernel layer.
        warstwa->PobierzWarstweGIS()->Path = shp;
    }
    // Walks all records and reads each by the uid the walk returned. It leaves the source at the
    // end of its walk, so BiezacyRekord is -1 afterwards.
    std::vector<std::string> Nazwy()
    {
        std::vector<std::string> out;
        for (int32_t r = zrodlo->PobierzPierwszy(); r != -1; r = zrodlo->PobierzNastepny()) {
            Variant v;
            zrodlo->PobierzWartosc("NAZWA", r, v);
            out.push_back(VarToStr(v));
        }
        return out;
    }
    // Holds the layer and, through it, the source, so destroying the struct closes the map's files
    // before the test reads them from outside.
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* warstwa;
    TMapaZrodloDanych* zrodlo;
};

} // namespace

// Four bytes of 00 00 27 0A mean plain, and any other four mean enciphered: 00 00 27 0B differs in
// its last byte alone and counts. A file too short to have four bytes, an empty one or a missing
// one is reported as not enciphered.
TEST(MapDataSourceTest, EncipheredFilesAreToldByTheirFirstFourBytes)
{
    testsupport::TempDir dir;
    const struct {
        const char* name;
        // The cases give their literals an explicit length, since a C string would end at the
        // leading zero byte and leave the plain header empty.
        std::string bytes;
        bool enciphered;
    } cases[] = {
        {"plain.shp", std::string("\x00\x00\x27\x0A", 4) + std::string(96, '\0'), false},
        {"enciphered.shp", std::string("\x01\x03\x24\x0E", 4) + std::string(96, '\0'), true},
        {"three.shp", std::string("\x01\x02\x03", 3), false},
        {"four.shp", std::string("\x00\x00\x27\x0B", 4), true},
        {"empty.shp", "", false},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(dir.file(c.name), c.bytes);
        EXPECT_EQ(PlikMapyZaszyfrowany(dir.file(c.name)), c.enciphered) << c.name;
    }
    EXPECT_FALSE(PlikMapyZaszyfrowany(dir.file("missing.shp")));
}

TEST(MapDataSourceTest, RecordsAreShapesWalkedByUid)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    ZapiszGminy(dir.file("gminy"));
    MapLayer m(dir.file("gminy.shp"));
    // No kernel layer yet: the walk is empty.
    TMapaZrodloDanych bez;
    // Both calls must cope with a source that belongs to no layer and answer with the end mark.
    EXPECT_EQ(bez.PobierzPierwszy(), -1);
    EXPECT_EQ(bez.PobierzNastepny(), -1);

    m.warstwa->Zaladuj();
    ASSERT_FALSE(m.warstwa->BladLadowania);
    // The list was empty before the load, so these three fields come from the file, in its column
    // order and counted from 0.
    ASSERT_EQ(m.zrodlo->GetPola()->Count(), 3);
    EXPECT_EQ(m.zrodlo->GetPola()->PobierzPole(1)->GetNazwa(), "LUDNOSC");
    EXPECT_EQ(m.zrodlo->GetPola()->PobierzPole(2)->GetTypGIS(), gisFieldTypeFloat);
    EXPECT_EQ(m.Nazwy(), (std::vector<std::string>{"Lodz", "Kutno", "Zgierz"}));
    EXPECT_EQ(m.zrodlo->PobierzNastepny(), -1) << "past the end the walk stays at its end";
    // The extra step past the end must not start the walk again or leave a stale record behind.
    EXPECT_EQ(m.zrodlo->BiezacyRekord, -1);
    // For a map the record number handed out by the walk is itself the uid, so both calls return
    // what they were given.
    EXPECT_EQ(m.zrodlo->PobierzUID(2), 2);
    EXPECT_EQ(m.zrodlo->PobierzIdentyfikator(3, true), 3);

    // A read in the middle of a walk moves the layer's cursor; the walk
    // goes on from its own record.
    int32_t r = m.zrodlo->PobierzPierwszy();
    Variant v;
    // The walk stands on record 1 while record 3, the last one, is read. Going on from the layer's
    // cursor would end the walk here instead of giving 2.
    m.zrodlo->PobierzWartosc("LUDNOSC", 3, v);
    EXPECT_EQ(v.AsDouble(), 55000);
    r = m.zrodlo->PobierzNastepny();
    EXPECT_EQ(r, 2);

    // NaN written into a float attribute leaves it empty, read back as
    // Null (no 0 that a statistic would count); other values stay.
    EXPECT_FALSE(m.zrodlo->IstniejaNiezapisaneZmiany());
    // Record 2 held 1300.25, so a Null read back shows that the old value was really replaced.
    EXPECT_TRUE(m.zrodlo->ZapiszWartosc("GESTOSC", 2, Variant(std::numeric_limits<double>::quiet_NaN())));
    m.zrodlo->PobierzWartosc("GESTOSC", 2, v);
    EXPECT_TRUE(v.IsNull()) << VarToStr(v);
    EXPECT_TRUE(m.zrodlo->ZapiszWartosc("LUDNOSC", 1, Variant(int32_t(1))));
    m.zrodlo->PobierzWartosc("LUDNOSC", 1, v);
    EXPECT_EQ(v.AsDouble(), 1);
    // False before the two writes above and true after them: the edits are in memory and have not
    // reached the file.
    EXPECT_TRUE(m.zrodlo->IstniejaNiezapisaneZmiany());
    // A map source answers true to all four, where TOLAPZrodloDanych throws for the same calls.
    EXPECT_TRUE(m.zrodlo->WstawRekord(1) && m.zrodlo->ZmienRekord(1) && m.zrodlo->UsunRekord(1) &&
                m.zrodlo->CofnijNiezapisaneZmiany());
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// A walk over in-memory shapes reads the shape it stands on without looking
// it up; reads of other records, and an edit in the middle, read what the
// layer holds for each uid.
TEST(MapDataSourceTest, WalkOverInMemoryShapesReadsWhatTheLayerHolds)
{
    // This layer has no file behind it, so its shapes are all held in memory.
    TTestowaWarstwa warstwa("Punkty");
    TGIS_LayerVector* layer = warstwa.PobierzWarstweGIS();
    layer->AddField("V", gisFieldTypeFloat, 10, 2);
    // Shape i carries i * 1.5, and the uids count from 1 in the order of creation, so the expected
    // value follows from the uid alone: uid 4 holds 6.
    for (int i = 1; i <= 20; ++i) {
        TGIS_Shape* shape = layer->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(i, i));
        shape->SetField("V", Variant(i * 1.5));
    }
    // The source is built on the layer and not loaded, so its field list is empty and V has to be
    // added by hand for the minimum and maximum below.
    TMapaZrodloDanych zrodlo(&warstwa);
    TPoleZrodlaDanychCollectionItem* pole = zrodlo.GetPola()->DodajPole();
    pole->SetNazwa("V");
    pole->SetTypGIS(gisFieldTypeFloat);
    // Replaces 10.5, which puts one value in the walk that does not follow the formula.
    EXPECT_TRUE(zrodlo.ZapiszWartosc("V", 7, Variant(-1.0)));
    std::vector<int32_t> walked;
    Variant v;
    for (int32_t r = zrodlo.PobierzPierwszy(); r != -1; r = zrodlo.PobierzNastepny()) {
        walked.push_back(r);
        zrodlo.PobierzWartosc("V", r, v);
        EXPECT_EQ(v.AsDouble(), r == 7 ? -1.0 : r * 1.5) << r;
        // The next uid, with 20 wrapping to 1. At r = 6 the other record is 7 and must read -1: a
        // source that answered with the shape the walk stands on would give 9.
        const int32_t other = r % 20 + 1;
        zrodlo.PobierzWartosc("V", other, v);
        EXPECT_EQ(v.AsDouble(), other == 7 ? -1.0 : other * 1.5) << other;
    }
    EXPECT_EQ(walked.size(), 20u);
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
    pole->WyznaczMinMax();
    // The edited record 7 supplies the minimum, which would otherwise be 1.5, and record 20
    // supplies the maximum, 20 * 1.5 = 30.
    EXPECT_EQ(pole->PobierzMinimum(), -1.0);
    EXPECT_EQ(pole->PobierzMaksimum(), 30.0);
}

// The field walk finds the field once; it must give every record and value
// that the record walk with PobierzWartosc gives: values read from the
// file, edited copies in memory, a field the layer holds but no shape has
// a value of, a derived or unknown field, and a walk the visitor ends.
TEST(MapDataSourceTest, FieldWalkGivesWhatTheRecordWalkReads)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    ZapiszGminy(dir.file("gminy"));
    MapLayer m(dir.file("gminy.shp"));
    m.warstwa->Zaladuj();
    ASSERT_FALSE(m.warstwa->BladLadowania);
    TGIS_LayerVector* layer = m.warstwa->PobierzWarstweGIS();
    // NOWE exists in the kernel layer and in the source but has no column in the file; BRAK is
    // known to the source alone.
    layer->AddField("NOWE", gisFieldTypeNumber, 6, 0);
    m.zrodlo->GetPola()->DodajPole()->SetNazwa("NOWE");
    m.zrodlo->GetPola()->DodajPole()->SetNazwa("BRAK");
    // AddItem creates the object from the class info it is given, which is what makes the cast
    // down to TTestowePoleWyznaczane below valid.
    auto* formula = static_cast<TPoleWyznaczaneCollectionItem*>(
        m.zrodlo->GetPola()->AddItem(TTestowePoleWyznaczane::StaticClassInfo()));
    formula->SetNazwa("WYZNACZANE");
    formula->Przeliczaj = true;
    // Records 1, 2 and 3 compute to 2, 4 and 6, values that depend on the record and so betray a
    // walk that passes the wrong uid.
    static_cast<TTestowePoleWyznaczane*>(formula)->Oblicz = [](int32_t r) { return Variant(r * 2); };
    // A column of the same name in the layer gives the computed value a place on the shape.
    layer->AddField("WYZNACZANE", gisFieldTypeNumber, 6, 0);
    // A computed value is left on its object, which puts an edited copy of
    // the file's shape in memory in the middle of the first walk of it: that
    // walk still gives each record once.
    ASSERT_TRUE(m.zrodlo->ZapiszWartosc("LUDNOSC", 2, Variant(int32_t(-5))));
    // Gives NOWE a value on one record, so its walk meets records without a value before one that
    // has it.
    ASSERT_TRUE(m.zrodlo->ZapiszWartosc("NOWE", 3, Variant(int32_t(12))));

    using Walked = std::vector<std::pair<int32_t, std::string>>;
    // The lower case and trailing blank of "ludnosc " check that both walks resolve a loosely
    // written name alike.
    for (const char* field : {"NAZWA", "ludnosc ", "GESTOSC", "NOWE", "BRAK", "WYZNACZANE"}) {
        // With three records, 99 lets the walk run out by itself, while 2 makes the visitor end it
        // early.
        for (const size_t stopAfter : {size_t(99), size_t(2)}) {
            Walked plain, fast;
            // Makes a visitor that fills the given vector. The vector is held by reference and
            // must outlive the walk; stopAfter is copied.
            auto into = [stopAfter](Walked& walked) {
                return [&walked, stopAfter](int32_t r, const Variant& v) {
                    // The variant's type is recorded beside the text, so that an integer 5 and a
                    // float 5 do not pass as equal.
                    walked.emplace_back(r, v.IsNull() ? "<null>" : VarToStr(v) + "/" + std::to_string(int(v.Type())));
                    // The size is tested after the record is added, so with a limit of 2 the
                    // second record is still kept and then ends the walk.
                    return walked.size() < stopAfter;
                };
            };
            // The record walk goes first and sets the expectation; the field walk then runs on the
            // same layer, including any computed values left on its shapes.
            m.zrodlo->PrzejdzWartosciWprost(field, into(plain));
            m.zrodlo->PrzejdzWartosci(field, into(fast));
            EXPECT_EQ(fast, plain) << field;
            // Keeps two empty walks from passing as equal: even BRAK, which the layer lacks, must
            // give its records.
            EXPECT_EQ(plain.size(), std::min<size_t>(3, stopAfter)) << field;
        }
    }
}

// Five polygons by pyshp, with what the case puts at the third record: a
// polygon like the others, a null shape, or one beyond the largest extent
// (which a walk of the whole plane does not find).
void ZapiszPiecKwadratow(const std::string& base, const std::string& trzeci)
{
    testsupport::TempDir tmp;
    // Records 1 to 5 hold k0 to k4 and 0, 1.5, 3, 4.5 and 6. A null shape still gets its table
    // row, so the table has five rows in every variant. At 1e308 adding 1 changes nothing in a
    // double, so the far square has no width.
    testsupport::WriteFile(tmp.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 10)
w.field('V', 'N', 12, 3)
for i in range(5):
    if i == 2 and sys.argv[2] == 'null':
        w.null()
    else:
        x = 1e308 if i == 2 and sys.argv[2] == 'far' else i
        w.poly([[[x, 0], [x, 1], [x + 1, 1], [x + 1, 0], [x, 0]]])
    w.record('k%d' % i, i * 1.5)
w.close()
)");
    // The third argument goes to the shell unquoted, so it has to be a single plain word such as
    // "poly".
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + tmp.file("w.py") + " " + testsupport::ShellQuote(base) +
                               " " + trzeci),
              0);
}

// The field walk reads the table by record number only when the layer
// knows that its walk gives every record of the files in order; in every
// other case it walks the shapes. Either way it gives what the record walk
// reads.
TEST(MapDataSourceTest, FieldWalkReadsTheTableOnlyWhenTheWalkGivesEveryRecord)
{
    FakeUiServices ui;
    struct Case {
        const char* name;
        const char* third;
        // Applied after the load, so it acts on a layer that has already counted its records.
        std::function<void(TGIS_LayerVector&, TMapaZrodloDanych&)> change;
        int32_t count; // PlainWalkRecordCount after a walk
    };
    const auto none = [](TGIS_LayerVector&, TMapaZrodloDanych&) {};
    // A count of -1 means the walk may not be replaced by reading the table in order. The scope V
    // > 2 leaves records 3, 4 and 5, with 3, 4.5 and 6; the scope extent ends at x = 2.5 and so
    // overlaps the squares of records 1 to 3.
    const std::vector<Case> cases = {
        {"every record a polygon", "poly", none, 5},
        {"a null record", "null", none, -1},
        {"a polygon beyond the largest extent", "far", none, -1},
        {"an edited value", "poly",
         [](TGIS_LayerVector&, TMapaZrodloDanych& z) { ASSERT_TRUE(z.ZapiszWartosc("V", 2, Variant(7.25))); }, -1},
        {"a deleted shape", "poly", [](TGIS_LayerVector& l, TMapaZrodloDanych&) { l.DeleteShape(4); }, -1},
        {"an added shape", "poly",
         [](TGIS_LayerVector& l, TMapaZrodloDanych&) {
             // This shape has no row in the file's table, so a walk by record number alone would
             // miss it and its 99.
             TGIS_Shape* s = l.CreateShape(gisShapeTypePolygon);
             s->AddPart();
             // The ring is closed by repeating its first point.
             for (TGIS_Point p : {GisPoint(9, 0), GisPoint(9, 1), GisPoint(10, 1), GisPoint(9, 0)})
                 s->AddPoint(p);
             s->SetField("V", Variant(99.0));
         },
         -1},
        {"a scope", "poly", [](TGIS_LayerVector& l, TMapaZrodloDanych&) { l.Scope = "V > 2"; }, -1},
        {"a scope extent", "poly",
         [](TGIS_LayerVector& l, TMapaZrodloDanych&) { l.ScopeExtent = GisExtent(0, 0, 2.5, 1); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        ZapiszPiecKwadratow(dir.file("k"), c.third);
        MapLayer m(dir.file("k.shp"));
        m.warstwa->Zaladuj();
        ASSERT_FALSE(m.warstwa->BladLadowania);
        TGIS_LayerVector* layer = m.warstwa->PobierzWarstweGIS();
        // A field without a column in the file, which the table cannot supply by record number
        // even when the walk is plain.
        m.zrodlo->GetPola()->DodajPole()->SetNazwa("NOWE");
        layer->AddField("NOWE", gisFieldTypeNumber, 6, 0);
        // Loading walks the records already.
        EXPECT_EQ(layer->PlainWalkRecordCount(), std::string(c.third) == "poly" ? 5 : -1);
        // An assertion that fails inside the lambda ends the lambda alone, and the checks below
        // still run.
        c.change(*layer, *m.zrodlo);
        for (const char* field : {"V", "NAZWA", "NOWE"}) {
            using Walked = std::vector<std::pair<int32_t, std::string>>;
            // Five or six records at most stay under 99, and every case leaves at least two, so
            // the limit of 2 is reached each time.
            for (size_t stopAfter : {size_t(99), size_t(2)}) {
                Walked plain, fast;
                auto into = [stopAfter](Walked& walked) {
                    return [&walked, stopAfter](int32_t r, const Variant& v) {
                        walked.emplace_back(r,
                                            v.IsNull() ? "<null>" : VarToStr(v) + "/" + std::to_string(int(v.Type())));
                        return walked.size() < stopAfter;
                    };
                };
                // This walk reads record by record and is the measure for the field walk on the
                // next line.
                m.zrodlo->PrzejdzWartosciWprost(field, into(plain));
                m.zrodlo->PrzejdzWartosci(field, into(fast));
                EXPECT_EQ(fast, plain) << field;
                // A walk that ran to its end leaves -1, while one the visitor ended stays on the
                // last record given. With the scope V > 2 and a limit of 2 the records are 3 and
                // 4, so the source stands on 4. Both walks must leave the same state behind.
                EXPECT_EQ(m.zrodlo->BiezacyRekord, plain.empty() ? -1 : (stopAfter == 2 ? plain.back().first : -1))
                    << field;
            }
        }
        // Asked again after the walks, so a change made after loading must have replaced the 5
        // with -1.
        EXPECT_EQ(layer->PlainWalkRecordCount(), c.count);
    }
}

// Reading the fields of a missing file returns false and leaves one message naming the layer and
// the path. The second half loads a layer whose source already has a field.
TEST(MapDataSourceTest, MissingFileAndSecondLoadTellTheUser)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    MapLayer brak(dir.file("brak.shp"));
    EXPECT_FALSE(brak.zrodlo->OdczytajPola());
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tekst,
              "Nie mozna załadowac warstwy \"Gminy\". Plik mapy " + dir.file("brak.shp") + " nie istnieje.");
    EXPECT_EQ(ui.Komunikaty[0].Tytul, "Błąd");

    // A report whose fields lack one the file now has: it is added.
    ZapiszGminy(dir.file("gminy"));
    MapLayer m(dir.file("gminy.shp"));
    // Stands for a field restored with the report before the map is opened.
    TPoleZrodlaDanychCollectionItem* nazwa = m.zrodlo->GetPola()->DodajPole();
    nazwa->SetNazwa("NAZWA");
    nazwa->SetTypGIS(gisFieldTypeString);
    // Drops the message from the missing file above.
    ui.Komunikaty.clear();
    m.warstwa->Zaladuj();
    EXPECT_NE(m.zrodlo->GetPola()->ZnajdzPole("GESTOSC"), nullptr);
    // Three and not four: the NAZWA already present is matched with the file's column and not
    // added a second time.
    EXPECT_EQ(m.zrodlo->GetPola()->Count(), 3);
}

// A map of MultiPatch shapes (pyshp's), which the kernel does not read, is
// refused in words naming it, not opened as a map without objects, with its
// index and without it.
TEST(MapDataSourceTest, AMultiPatchMapIsRefusedInWords)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    // The path is passed without an extension, and pyshp writes .shp, .shx and .dbf from it.
    testsupport::RunPythonIn(
        dir,
        "import sys, shapefile\nw = shapefile.Writer(sys.argv[1], shapeType=shapefile.MULTIPATCH)\n"
        "w.field('NAZWA', 'C', 10)\n"
        "w.multipatch([[(0, 0, 0), (0, 1, 0), (1, 1, 1), (0, 0, 0)]], partTypes=[shapefile.RING])\n"
        "w.record('A')\nw.close()\n",
        {dir.file("mp")});
    const std::string shp = dir.file("mp.shp");
    // The pass with the index has to come first, because the second pass deletes the .shx and
    // nothing writes it again.
    for (const bool indeks : {true, false}) {
        SCOPED_TRACE(indeks ? "with its index" : "without its index");
        if (!indeks)
            std::filesystem::remove(dir.file("mp.shx"));
        ui.Komunikaty.clear();
        // A new layer for each pass, so the second opens the file from scratch without its index.
        MapLayer m(shp);
        EXPECT_FALSE(m.zrodlo->OdczytajPola());
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << testing::PrintToString(ui.Teksty());
        // The file is named in both lines of the message: first what failed, then why, with 31
        // being the shapefile type code of MultiPatch.
        EXPECT_EQ(ui.Komunikaty[0].Tekst,
                  "Wystąpił błąd podczas próby odczytu pliku " + shp + "!\nPlik " + shp +
                      " zawiera obiekty typu MultiPatch (typ 31), których program nie odczytuje.");
    }
}

TEST(MapDataSourceTest, EncipheredMapIsReadAndWrittenThroughTheHooks)
{
    ASSERT_STRNE(GEVRA_TRANSAKCJE_PATH, "");
    // Declared before the manager and the layers, so it is destroyed after them and the exports
    // stay loaded while hooks may still be called.
    TTransakcjeLibrary lib(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    FakeUiServices ui;
    FakeManagerMapy manager;
    manager.Biblioteka = &lib;
    testsupport::TempDir dir;
    ZapiszGminy(dir.file("gminy"));
    // Kept from before the enciphering, to compare with the geometry after the save.
    const std::string plainShp = testsupport::ReadFile(dir.file("gminy.shp"));
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Szyfruj(lib, dir.file(std::string("gminy") + ext));
    // Makes sure the file really is enciphered now; otherwise the rest could pass without a hook
    // being called.
    ASSERT_TRUE(PlikMapyZaszyfrowany(dir.file("gminy.shp")));

    {
        MapLayer m(dir.file("gminy.shp"));
        m.warstwa->Zaladuj();
        ASSERT_FALSE(m.warstwa->BladLadowania) << testing::PrintToString(ui.Teksty());
        // The map is opened twice, once for the main view and once for the navigator, and each
        // kernel layer reads the file on its own and needs the hooks.
        for (TGIS_LayerVector* k : {m.warstwa->PobierzWarstweGIS(), m.warstwa->PobierzWarstweNawigatora()}) {
            auto* shp = dynamic_cast<TGIS_LayerSHP*>(k);
            ASSERT_NE(shp, nullptr);
            EXPECT_TRUE(shp->OnRead && shp->OnWrite) << "both kernel layers take the hooks";
        }
        EXPECT_GT(manager.Odczyty, 0);
        EXPECT_EQ(m.Nazwy(), (std::vector<std::string>{"Lodz", "Kutno", "Zgierz"}));

        // An edit saved through the map manager is enciphered again.
        ASSERT_TRUE(m.zrodlo->ZapiszWartosc("NAZWA", 2, Variant(std::string("Kutno II"))));
        // The source asks the manager, the manager saves the main kernel layer, and the layer's
        // write hook returns to the manager with each buffer to encipher.
        EXPECT_TRUE(m.zrodlo->ZapiszTrwaleZmiany(true));
        ASSERT_EQ(manager.Zapisy.size(), 1u);
        EXPECT_TRUE(manager.Zapisy[0].second) << "the ask flag is passed on";
        EXPECT_GT(manager.Zapisy_, 0);
    }
    // Checked after the inner scope has closed the layer, so the bytes on disk are final.
    ASSERT_TRUE(PlikMapyZaszyfrowany(dir.file("gminy.shp")));
    // The same operation that enciphered the files now deciphers them, so pyshp can read the
    // result.
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Szyfruj(lib, dir.file(std::string("gminy") + ext));
    // The geometry was not edited: its file comes back byte for byte.
    EXPECT_EQ(testsupport::ReadFile(dir.file("gminy.shp")), plainShp);
    std::string out;
    ASSERT_EQ(testsupport::Run(testsupport::Python() +
                                   " -c \"import shapefile,sys; r=shapefile.Reader(sys.argv[1]); "
                                   "print([list(x) for x in r.records()])\" " +
                                   testsupport::ShellQuote(dir.file("gminy")),
                               &out),
              0);
    // Record 2 alone has a new name; its numbers and the other rows went through the rewritten
    // table unchanged.
    EXPECT_EQ(out, "[['Lodz', 670000, 2300.5], ['Kutno II', 43000, 1300.25], ['Zgierz', 55000, 1312.125]]\n");

    // A plain file gets no hooks.
    MapLayer plain(dir.file("gminy.shp"));
    plain.warstwa->Zaladuj();
    // The manager is still registered here, so the missing hook follows from the file's first
    // bytes and not from the lack of a manager.
    EXPECT_FALSE(dynamic_cast<TGIS_LayerSHP*>(plain.warstwa->PobierzWarstweGIS())->OnRead);
}

// Three stages on the same enciphered map: no manager, a manager whose reading fails, and one
// whose writing fails. Their order matters, since the manager is registered from its declaration
// on.
TEST(MapDataSourceTest, FailingHooksFailTheOpenAndTheSave)
{
    TTransakcjeLibrary lib(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    FakeUiServices ui;
    testsupport::TempDir dir;
    ZapiszGminy(dir.file("gminy"));
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Szyfruj(lib, dir.file(std::string("gminy") + ext));
    // The table as it stands on disk, enciphered, for the comparison at the end.
    const std::string before = testsupport::ReadFile(dir.file("gminy.dbf"));
    {
        // No map manager: the enciphered file is refused, not read as plain.
        MapLayer m(dir.file("gminy.shp"));
        EXPECT_FALSE(m.zrodlo->OdczytajPola());
        // The text ends after the exclamation mark: with no manager there is no second line giving
        // a cause, unlike the next stage.
        EXPECT_EQ(ui.Teksty().back(), "Wystąpił błąd podczas próby odczytu pliku " + dir.file("gminy.shp") + "!");
    }
    FakeManagerMapy manager;
    manager.Biblioteka = &lib;
    {
        manager.BladOdczytu = true;
        MapLayer m(dir.file("gminy.shp"));
        EXPECT_FALSE(m.zrodlo->OdczytajPola());
        // The file, then the cause on a line of its own.
        const std::string poczatek = "Wystąpił błąd podczas próby odczytu pliku " + dir.file("gminy.shp") + "!\n";
        // The first line is compared exactly, while the cause is only required to be there,
        // whatever its wording.
        EXPECT_EQ(ui.Teksty().back().substr(0, poczatek.size()), poczatek);
        EXPECT_GT(ui.Teksty().back().size(), poczatek.size());
    }
    {
        manager.BladOdczytu = false;
        manager.BladZapisu = true;
        MapLayer m(dir.file("gminy.shp"));
        // Reading the fields is enough to open the map, and shows that the read hook works again
        // before the write hook is made to fail.
        ASSERT_TRUE(m.zrodlo->OdczytajPola()) << testing::PrintToString(ui.Teksty());
        ASSERT_TRUE(m.zrodlo->ZapiszWartosc("NAZWA", 1, Variant(std::string("X"))));
        // The kernel layer is saved directly, without the source or the manager's save in between,
        // so the hook's own exception reaches the test.
        EXPECT_THAT([&] { m.warstwa->PobierzWarstweGIS()->SaveData(); },
                    testing::ThrowsMessage<Exception>(testing::StrEq("Wystąpił błąd podczas szyfrowania")));
    }
    EXPECT_EQ(testsupport::ReadFile(dir.file("gminy.dbf")), before) << "a failed save keeps the old file";
}

// Needs no map file: the point is who is asked to save and what is done with the answer.
TEST(MapDataSourceTest, SavingGoesThroughTheMapManager)
{
    FakeUiServices ui;
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    auto z = std::make_unique<TMapaZrodloDanych>();
    TMapaZrodloDanych* zrodlo = z.get();
    w->UstawZrodloDanych(std::move(z));
    // Runs before the manager is declared, as its constructor would register it.
    EXPECT_FALSE(zrodlo->ZapiszTrwaleZmiany(false)) << "no map manager: nothing can be saved";
    FakeManagerMapy manager;
    // A refusal makes the fake skip SaveData, and the source has to pass the false on to its
    // caller.
    manager.OdpowiedzZapisu = false;
    EXPECT_FALSE(zrodlo->ZapiszTrwaleZmiany(false));
    ASSERT_EQ(manager.Zapisy.size(), 1u);
    // The manager is given the layer that owns the source, which the source knows from
    // UstawZrodloDanych.
    EXPECT_EQ(manager.Zapisy[0].first, w);
    EXPECT_FALSE(manager.Zapisy[0].second);
}

// A report layer names the Central European page for its kernel layer; a
// ".cpg" beside the map says better what the table's bytes are. The edit is
// saved in the file's own page, which ogrinfo reads back.
TEST(MapDataSourceTest, ReportLayerReadsAndSavesTextInThePageTheMapNames)
{
    // Each case is written in one page, read and edited by the layer, then read back by ogrinfo, a
    // reader independent of this program.
    struct Case {
        const char* writer;  // "ogr" or a Python codec for pyshp
        const char* cpg;     // written beside by the test; nullptr: none, or ogr2ogr's own
        const char* ogrOpen; // what ogrinfo needs to be told of a table without ".cpg"
    };
    const Case cases[] = {
        {"ogr", nullptr, ""},
        {"utf-8", "UTF-8", ""},
        {"cp1250", "1250", ""},
        {"iso-8859-2", "ISO-8859-2", ""},
        {"cp1250", nullptr, "-oo ENCODING=CP1250"},
    };
    // Every letter here exists in both CP1250 and ISO-8859-2, but ą, ś and ź have different bytes
    // in the two, so a wrongly chosen page shows up as different text.
    const std::string tekst = "Łódź Żółć", edycja = "Źdźbło gęślą";
    FakeUiServices ui;
    // Has no cipher library and needs none: these maps are plain, and the manager is there so that
    // saving is possible.
    FakeManagerMapy manager;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " " + (c.cpg ? c.cpg : "-"));
        testsupport::TempDir dir;
        // Each case gets a file name of its own, m1.shp to m5.shp.
        const std::string shp = dir.file("m" + std::to_string(++n) + ".shp");
        std::string err;
        if (std::string(c.writer) == "ogr") {
            testsupport::WriteFile(dir.file("m.geojson"), R"({"type":"FeatureCollection","features":[)"
                                                          R"({"type":"Feature","properties":{"NAZWA":")" +
                                                              tekst +
                                                              R"("},"geometry":{"type":"Point","coordinates":[1,2]}},)"
                                                              R"({"type":"Feature","properties":{"NAZWA":"Żuk"},)"
                                                              R"("geometry":{"type":"Point","coordinates":[3,4]}}]})");
            ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + testsupport::ShellQuote(shp) + " " +
                                           testsupport::ShellQuote(dir.file("m.geojson")) + " -lco ENCODING=UTF-8",
                                       nullptr, &err),
                      0)
                << err;
        } else {
            testsupport::WriteFile(dir.file("w.py"), "import shapefile, sys\n"
                                                     "w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT, "
                                                     "encoding=sys.argv[2])\n"
                                                     "w.field('NAZWA', 'C', 30)\n"
                                                     "w.point(1, 2); w.record(sys.argv[3])\n"
                                                     "w.point(3, 4); w.record('Żuk')\n"
                                                     "w.close()\n");
            ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("w.py")) + " " +
                                           testsupport::ShellQuote(shp) + " " + c.writer + " " +
                                           testsupport::ShellQuote(tekst),
                                       nullptr, &err),
                      0)
                << err;
        }
        // Swaps the four characters of ".shp" for ".cpg".
        const std::string cpgPath = shp.substr(0, shp.size() - 4) + ".cpg";
        if (c.cpg)
            testsupport::WriteFile(cpgPath, c.cpg);
        // Noted before the layer is opened, since the save must neither create nor remove this
        // file.
        const bool hasCpg = std::filesystem::exists(cpgPath);
        const std::string cpg = hasCpg ? testsupport::ReadFile(cpgPath) : std::string();

        MapLayer m(shp);
        m.warstwa->Zaladuj();
        ASSERT_FALSE(m.warstwa->BladLadowania) << (ui.Komunikaty.empty() ? "" : ui.Komunikaty.back().Tekst);
        // The layer keeps 1250 as its own page even when the ".cpg" names UTF-8; the names read
        // below show that the text was still decoded by the file's page.
        EXPECT_EQ(m.warstwa->PobierzWarstweGIS()->CodePage, 1250);
        EXPECT_EQ(m.Nazwy(), (std::vector<std::string>{tekst, "Żuk"}));
        ASSERT_TRUE(m.zrodlo->ZapiszWartosc("NAZWA", 1, Variant(edycja)));
        ASSERT_TRUE(m.zrodlo->ZapiszTrwaleZmiany(false));

        EXPECT_EQ(std::filesystem::exists(cpgPath), hasCpg);
        if (hasCpg) {
            // Saving writes the table in the page this file names, so its content has to stay as
            // it was.
            EXPECT_EQ(testsupport::ReadFile(cpgPath), cpg);
        }
        std::string out;
        // The table is opened read-only, and a case without ".cpg" tells ogrinfo the page through
        // an open option.
        ASSERT_EQ(testsupport::Run("ogrinfo -ro -al -q " + std::string(c.ogrOpen) + " " + testsupport::ShellQuote(shp),
                                   &out, &err),
                  0)
            << err;
        std::vector<std::string> odczytane;
        // ogrinfo prints one such line for each feature; the value runs from after the equals sign
        // to the end of the line.
        for (std::size_t at = out.find("NAZWA (String) = "); at != std::string::npos;
             at = out.find("NAZWA (String) = ", at + 1)) {
            const std::size_t from = at + std::strlen("NAZWA (String) = ");
            odczytane.push_back(out.substr(from, out.find('\n', from) - from));
        }
        // The edited first record and the untouched second must both come back, so the save has to
        // encode rewritten and copied rows in the same page.
        EXPECT_EQ(odczytane, (std::vector<std::string>{edycja, "Żuk"})) << out;
    }
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// A table by pyshp whose field names are alike only by a case mapping that
// changes their length (Straße and STRASSE, ﬁeld and FIELD): the layer reads
// four fields, each from its own column, and saving one edit writes the
// four back under capitals that name the same four fields; pyshp reads the
// saved table.
TEST(MapDataSourceTest, NamesAlikeOnlyByAWiderCaseMappingStayFourFieldsThroughASave)
{
    FakeUiServices ui;
    FakeManagerMapy manager;
    testsupport::TempDir dir;
    const std::string shp = dir.file("ulice.shp");
    testsupport::RunPythonIn(dir,
                             "import shapefile, sys\n"
                             "w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT, encoding='utf-8')\n"
                             "for name in ('Straße', 'STRASSE', 'ﬁeld', 'FIELD'):\n"
                             "    w.field(name, 'C', 8)\n"
                             "w.point(1, 2); w.record('s1', 'S1', 'f1', 'F1')\n"
                             "w.point(3, 4); w.record('s2', 'S2', 'f2', 'F2')\n"
                             "w.close()\n",
                             {shp});
    // Names the page of the field names as well as of the values, since both stand in the .dbf.
    testsupport::WriteFile(dir.file("ulice.cpg"), "UTF-8");
    const std::vector<std::string> names = {"Straße", "STRASSE", "ﬁeld", "FIELD"};
    MapLayer m(shp);
    m.warstwa->Zaladuj();
    ASSERT_FALSE(m.warstwa->BladLadowania) << ::testing::PrintToString(ui.Teksty());
    // Reads one value as text, so a field resolved to its lookalike would give S1 in place of s1.
    const auto value = [&](const std::string& field, int32_t record) {
        Variant v;
        m.zrodlo->PobierzWartosc(field, record, v);
        return VarToStr(v);
    };
    std::vector<std::string> read;
    for (int i = 0; i < m.zrodlo->GetPola()->Count(); ++i)
        read.push_back(m.zrodlo->GetPola()->PobierzPole(i)->GetNazwa());
    // Four separate names in column order: folding ß to ss or ﬁ to fi would merge them into two.
    EXPECT_EQ(read, names);
    const std::vector<std::vector<std::string>> rows = {{"s1", "S1", "f1", "F1"}, {"s2", "S2", "f2", "F2"}};
    // Records count from 1 and rows from 0, hence r - 1.
    for (int32_t r = 1; r <= 2; ++r)
        for (size_t f = 0; f < names.size(); ++f)
            EXPECT_EQ(value(names[f], r), rows[size_t(r - 1)][f]) << names[f];

    // One cell is edited, s2 to s2x; its neighbour under STRASSE must keep S2.
    ASSERT_TRUE(m.zrodlo->ZapiszWartosc("Straße", 2, Variant(std::string("s2x"))));
    ASSERT_TRUE(m.zrodlo->ZapiszTrwaleZmiany(false));
    // The slice skips the deletion flag that pyshp lists as the first field. Capitals are made
    // letter for letter, so ß and ﬁ stay as they are: widened to SS and FI, the names would
    // collide with STRASSE and FIELD.
    EXPECT_EQ(testsupport::RunPythonIn(dir,
                                       "import shapefile, sys\n"
                                       "r = shapefile.Reader(sys.argv[1], encoding='utf-8')\n"
                                       "print([f[0] for f in r.fields[1:]])\n"
                                       "for rec in r.records():\n"
                                       "    print(list(rec))\n",
                                       {shp}),
              "['STRAßE', 'STRASSE', 'ﬁELD', 'FIELD']\n"
              "['s1', 'S1', 'f1', 'F1']\n"
              "['s2x', 'S2', 'f2', 'F2']\n");
    EXPECT_TRUE(ui.Komunikaty.empty()) << ::testing::PrintToString(ui.Teksty());
}

TEST(MapDataSourceTest, OlapRefusesEveryOperation)
{
    FakeUiServices ui;
    TOLAPZrodloDanych olap;
    EXPECT_EQ(olap.GetTypZrodlaDanych(), tzOLAP);
    Variant v;
    // The calls are wrapped in functions so that each runs inside the try block below and its
    // exception is tied to the name beside it.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"PobierzWartosc", [&] { olap.PobierzWartosc("A", 1, v); }},
        {"PobierzUID", [&] { olap.PobierzUID(1); }},
        {"PobierzIdentyfikator", [&] { olap.PobierzIdentyfikator(1, true); }},
        {"OdczytajPola", [&] { olap.OdczytajPola(); }},
        {"PobierzPierwszy", [&] { olap.PobierzPierwszy(); }},
        {"PobierzNastepny", [&] { olap.PobierzNastepny(); }},
        {"ZapiszTrwaleZmiany", [&] { olap.ZapiszTrwaleZmiany(false); }},
        {"CofnijNiezapisaneZmiany", [&] { olap.CofnijNiezapisaneZmiany(); }},
        {"WstawRekord", [&] { olap.WstawRekord(1); }},
        {"ZmienRekord", [&] { olap.ZmienRekord(1); }},
        {"UsunRekord", [&] { olap.UsunRekord(1); }},
        {"ZapiszWartosc", [&] { olap.ZapiszWartosc("A", 1, v); }},
    };
    for (const auto& [name, op] : ops) {
        try {
            op();
            // Reached only if the call returned, and reported without stopping, so the remaining
            // operations are still tried.
            ADD_FAILURE() << name << " did not refuse";
        } catch (const Exception& e) {
            // The message carries the method's own name, so a refusal that reports another
            // method's name fails here.
            EXPECT_EQ(e.Message(), std::string("The procedure \"TOLAPZrodloDanych.") + name + "\" is not described");
        }
    }
    // With true the source asks the user first, and the prepared answer No makes it return false.
    // With false, as in the list above, there is no question and the call throws.
    ui.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", false);
    EXPECT_FALSE(olap.ZapiszTrwaleZmiany(true));
    EXPECT_EQ(ui.Komunikaty.back().Tytul, "Pytanie");
    EXPECT_FALSE(olap.IstniejaZmiany() || olap.IstniejaNiezapisaneZmiany());
}

TEST(MapDataSourceTest, ReportLoadsItsLayersAndAMissingMapSkipsOnlyItsLayer)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    ZapiszGminy(dir.file("gminy"));
    TRaportyCollection raporty;
    TRaportCollectionItem* r = raporty.DodajRaport();
    // The missing map comes first, so the good one loads only if the report goes on after a
    // failure.
    for (const char* plik : {"brak.shp", "gminy.shp"}) {
        TWarstwaCollectionItem* w = r->GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(plik);
        w->SetSciezkaDoPliku(dir.file(plik));
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    }
    r->ZaladujWarstwy();
    TWarstwaCollectionItem* brak = r->GetWarstwy()->PobierzWarstwe(0);
    TWarstwaCollectionItem* gminy = r->GetWarstwy()->PobierzWarstwe(1);
    EXPECT_TRUE(brak->BladLadowania);
    // Comparing the whole list shows that the missing map gave one message and the good one none.
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Nie mozna załadowac warstwy \"brak.shp\". Plik mapy " +
                                                    dir.file("brak.shp") + " nie istnieje."});
    EXPECT_FALSE(gminy->BladLadowania);
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 3);
    // A GUID in braces: 32 hex digits, four hyphens and the two braces make 38 characters.
    EXPECT_EQ(gminy->PobierzWarstweGIS()->Name().size(), 38u) << "a new GUID names the main kernel layer";

    // Hiding and showing run with the failed layer still in the report. They switch the report's
    // own layer and both kernel layers of the loaded map together.
    r->UkryjWarstwy();
    EXPECT_FALSE(r->GetWarstwaWlasna()->Active);
    EXPECT_FALSE(gminy->PobierzWarstweGIS()->Active);
    EXPECT_FALSE(gminy->PobierzWarstweNawigatora()->Active);
    r->PokazWarstwy(1);
    EXPECT_TRUE(r->GetWarstwaWlasna()->Active);
    EXPECT_TRUE(gminy->PobierzWarstweGIS()->Active);
    EXPECT_TRUE(gminy->PobierzWarstweNawigatora()->Active);
}
