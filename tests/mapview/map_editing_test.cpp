// The editing commands of the map manager and the editor settings, on pyshp
// shapefiles: the geometry the commands leave is judged by area (the
// squares make every expected area exact), the saved files are read back by
// pyshp and compared record by record with what was there before.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "mapview/attribute_editor.h"
#include "mapview/editor_settings.h"
#include "modal_answer.h"
#include "selection_scene.h"
#include "support/polish_locale.h"
#include "viewer/editor.h"

namespace {

using selectiontest::Scene;

// A map-attribute source that refuses the record operations it is told to.
class ZrodloOdmawiajace : public TMapaZrodloDanych {
public:
    // Records for which UsunRekord answers false. Empty at first, so a fresh source refuses
    // nothing until a test fills the set.
    std::set<int> OdmowUsuniecia;
    bool OdmowZmiany = false;
    bool UsunRekord(int32_t rekord) override
    {
        // A record not listed is accepted without a message; a listed one gives a message first
        // and then false, which is the answer the deleting command has to stop at.
        if (!OdmowUsuniecia.count(rekord))
            return true;
        PokazInformacje("Nie można usunąć rekordu");
        return false;
    }
    bool ZmienRekord(int32_t) override
    {
        if (!OdmowZmiany)
            return true;
        PokazInformacje("Nie można zmienić rekordu");
        return false;
    }
};

// One script serves three purposes, chosen by its first argument: "write" makes the shapefiles in
// a folder, "dump" turns one into JSON, "judge" compares overlay results with shapely.
std::string EditingFixtures() { return testsupport::SourcePath("tests/mapview/editing_fixtures.py"); }

// A Scene whose temporary folder already holds the pyshp shapefiles when the constructor ends. Its
// helpers work on the map manager directly: they load a layer, select by uid and read a saved file
// back.
struct Editing : Scene {
    Editing()
    {
        std::string err;
        // A fatal ASSERT returns from its function and cannot stand in a constructor, so a failing
        // script is recorded with ADD_FAILURE and the test runs on, with the script's stderr as
        // the explanation.
        if (testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(EditingFixtures()) + " write " +
                                 testsupport::ShellQuote(dir.path().string()),
                             nullptr, &err) != 0)
            ADD_FAILURE() << "pyshp fixtures: " << err;
    }
    // The overlapping squares; plik: the same written by another writer.
    TWarstwaCollectionItem* Nakladki(std::string plik = "")
    {
        // The default name cannot be a default argument, as it depends on this scene's temporary
        // folder.
        if (plik.empty())
            plik = Shp("overlap");
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa("overlap");
        w->SetSciezkaDoPliku(plik);
        auto zrodlo = std::make_unique<ZrodloOdmawiajace>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // layer owns the source; a second call in the same scene makes this point to the newer
        // layer's source.
        odmawiajace = zrodlo.get();
        w->UstawZrodloDanych(std::move(zrodlo));
        w->PobierzWarstweGIS()->Path = plik;
        // Type, path and data source are all set before the load, and the load's error flag is
        // checked before the manager gets the layer.
        w->Zaladuj();
        EXPECT_FALSE(w->BladLadowania);
        manager->ZaladujWarstwe(w, true);
        Pokaz();
        aktualna = w;
        manager->UstawAktualnaWarstwe(w);
        return w;
    }
    // Reads a shapefile through pyshp, independently of the code under test. If the script fails
    // or prints no valid JSON the result is an empty object; two such results would compare equal,
    // so it is the exit code check that makes the failure show.
    QJsonObject Dump(const std::string& shp)
    {
        std::string out, err;
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(EditingFixtures()) + " dump " +
                                       testsupport::ShellQuote(shp),
                                   &out, &err),
                  0)
            << err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
    void Wybierz(TWarstwaCollectionItem* w, const std::vector<int>& uids)
    {
        // The old selection is cleared first, so the result is exactly the given uids. They are
        // added straight to Zaznaczenie without a click on the map, and PokazZaznaczenie then
        // brings the display in line with the list.
        manager->OdznaczObiekty(w);
        for (int uid : uids)
            manager->Zaznaczenie.Add(uid);
        manager->PokazZaznaczenie(w);
    }
    // Not owned. Stays null in a scene where Nakladki was not called, so a test may set refusals
    // only on the overlapping squares.
    ZrodloOdmawiajace* odmawiajace = nullptr;
};

// A deleted shape can still be found by its uid with IsDeleted set, so a non-null pointer alone
// does not prove that the object is there.
bool Istnieje(TGIS_LayerVector* gis, int uid)
{
    TGIS_Shape* s = gis->GetShape(uid);
    return s && !s->IsDeleted;
}

// The absolute value makes the sum independent of the direction in which a part's vertices run.
// The symmetric difference of squares 1 and 2, for example, leaves two pieces of 5000 and counts
// as 10000. The shape must not be null.
double Pole(TGIS_Shape* s)
{
    double a = 0;
    for (int p = 0; p < s->GetNumParts(); ++p)
        a += std::fabs(s->GetPartArea(p));
    return a;
}

// The commands' tests: each case of a table gets a fresh scene; the layer
// loaded last and its kernel layer are the fixture's `w` and `gis`.
class EditingCommands : public ::testing::Test {
protected:
    // Starts a case from nothing. References and layer pointers obtained from the previous scene
    // are invalid after this call, which is why the tests take the returned reference anew in each
    // pass of their loops.
    Editing& Nowa()
    {
        // The old scene is destroyed before the new one is built; with the assignment alone both
        // would exist at once while the new constructor runs.
        scena_.reset();
        scena_ = std::make_unique<Editing>();
        // Both pointed into the scene just destroyed.
        w = nullptr;
        gis = nullptr;
        return *scena_;
    }
    // The overlapping squares, or the file given, in the scene, current.
    void Zaladuj(const std::string& plik = "")
    {
        w = scena_->Nakladki(plik);
        gis = w->PobierzWarstweGIS();
    }
    // The usual start of a test that needs the squares: uids 1 to 4, each refusable through
    // odmawiajace.
    Editing& Nakladki()
    {
        Nowa();
        Zaladuj();
        return *scena_;
    }
    Editing& Warstwa(const std::string& nazwa)
    {
        Nowa();
        w = scena_->Warstwa(nazwa);
        gis = w->PobierzWarstweGIS();
        return *scena_;
    }
    // The objects selected and the command's question answered.
    void UsunZaznaczone(const std::vector<int>& uids, bool tak = true)
    {
        scena_->Wybierz(w, uids);
        // The answer is prepared before the command runs, because the command asks its question in
        // the middle of the call and needs the reply there and then.
        scena_->ui.OczekujPytania("usunąć zaznaczone obiekty", tak);
        scena_->manager->UsunZaznaczoneObiekty(w);
    }
    // The first vertex of an object moved in the editor.
    void PrzesunWierzcholek(int uid, const TGIS_Point& p)
    {
        scena_->Wybierz(w, {uid});
        // An edit starts only with a single object selected, hence the selection just above;
        // ending the edit closes the editor on the object before a later command or save touches
        // the layer.
        scena_->manager->RozpocznijEdycjeObiektu(w);
        scena_->glowna.Editor().MovePoint(1, p);
        scena_->manager->ZakonczEdycjeObiektu(w);
    }
    // One value typed in the attribute editor's row and OK.
    void ZmienAtrybut(int uid, int wiersz, const char* tekst)
    {
        TFEdycjaDanych okno;
        okno.Warstwa = w;
        okno.Uid = uid;
        // Shown without a modal loop, so control comes back here and the model can be filled by
        // the code below.
        okno.show();
        QApplication::processEvents();
        // The row is the position of the field in the record, counted from 0: in the squares' file
        // row 0 is the long text and row 2 is KOD.
        EXPECT_TRUE(okno.Model().setData(okno.Model().index(wiersz, TModelAtrybutow::KolumnaWartosc), tekst));
        EXPECT_TRUE(okno.ZapiszAtrybuty());
    }

    // Set by Zaladuj and Warstwa, null after Nowa alone. Both belong to the current scene and live
    // no longer than it does.
    TWarstwaCollectionItem* w = nullptr;
    TGIS_LayerVector* gis = nullptr;

private:
    // Numbers and dates as the Polish user types them.
    testsupport::PolskaLokalizacja polski_;
    // Declared after polski_, so it is destroyed first and the scene closes while the Polish
    // locale is still in force. Empty until Nowa is called; the helpers above use it without a
    // check.
    std::unique_ptr<Editing> scena_;
};

TEST(EditorSettings, DefaultsSnapshotAndRestore)
{
    drawingtest::EnsureGui();
    TGEVRA_ViewerWnd viewer;
    TGIS_Editor& e = viewer.Editor();
    // The editor starts with values opposite to the expected defaults, so the checks below prove
    // that the constructor of the settings reset them.
    e.ShowTracking = true;
    e.SetSnapKind(1);
    TUstawieniaEdytora u(e);
    EXPECT_TRUE(u.EdycjaAtrybutowPoWstawieniu && u.ObiektyWieloczesciowe && u.Przyciaganie);
    EXPECT_FALSE(e.ShowTracking);
    EXPECT_EQ(e.SnapKind(), 0);
    // A module sets all five for its edit; the user's come back after.
    u.EdycjaAtrybutowPoWstawieniu = false;
    // The state to be remembered mixes values: both attribute editing and snapping off, multi-part
    // objects left on, tracking on and snap kind 1. A restore that merely put back the defaults
    // would fail.
    u.Przyciaganie = false;
    e.ShowTracking = true;
    e.SetSnapKind(1);
    u.Zapamietaj();
    // Changes made after the snapshot. Each of these four must be undone by Przywroc, two of them
    // in the settings and two in the editor itself.
    u.ObiektyWieloczesciowe = false;
    u.Przyciaganie = true;
    e.ShowTracking = false;
    e.SetSnapKind(0);
    u.Przywroc();
    EXPECT_FALSE(u.EdycjaAtrybutowPoWstawieniu);
    EXPECT_TRUE(u.ObiektyWieloczesciowe);
    EXPECT_FALSE(u.Przyciaganie);
    EXPECT_TRUE(e.ShowTracking);
    EXPECT_EQ(e.SnapKind(), 1);
}

TEST_F(EditingCommands, StartingAnEditFollowsTheSelection)
{
    Editing& s = Warstwa("areas");
    s.manager->UstawTryb(gisSelect, 3, false, 1);

    // Nothing is selected: the user is told to choose an object, and the selecting mode goes from
    // 3 to 2 while the map stays in gisSelect.
    s.manager->RozpocznijEdycjeObiektu(w);
    ASSERT_EQ(s.ui.Komunikaty.size(), 1u);
    EXPECT_NE(s.ui.Komunikaty[0].Tekst.find("Wybierz obiekt do edycji"), std::string::npos);
    EXPECT_EQ(s.manager->TrybZaznaczania, 2);
    EXPECT_TRUE(s.manager->CzyTryb(gisSelect));

    s.Wybierz(w, {1, 2});
    // Sets the selecting mode back to 3, which the first attempt changed to 2. Otherwise the check
    // that two selected objects leave it alone would have nothing to tell apart.
    s.manager->UstawTryb(gisSelect, 3, false, 1);
    s.manager->RozpocznijEdycjeObiektu(w);
    ASSERT_EQ(s.ui.Komunikaty.size(), 2u);
    EXPECT_NE(s.ui.Komunikaty[1].Tekst.find("Zbyt duża liczba"), std::string::npos);
    EXPECT_EQ(s.manager->TrybZaznaczania, 3);
    EXPECT_FALSE(s.manager->EdycjaAktywna());

    // Both values of the setting in turn: with snapping the editor gets the edited layer as its
    // snap layer, without it none. The second pass also proves that the layer of the first does
    // not linger.
    for (bool przyciaganie : {true, false}) {
        s.manager->UstawieniaEdytora().Przyciaganie = przyciaganie;
        s.Wybierz(w, {3});
        s.manager->RozpocznijEdycjeObiektu(w);
        EXPECT_TRUE(s.manager->CzyTryb(gisEdit));
        EXPECT_EQ(s.manager->Operacja, 2);
        // During the edit the object loses its mark on the map but stays in the selection list;
        // when the edit ends the mark returns. The two are therefore checked separately.
        EXPECT_TRUE(s.Marked(w).empty());
        EXPECT_EQ(s.Selection(), std::vector<int>{3});
        EXPECT_EQ(s.glowna.Editor().GetUid(), 3);
        EXPECT_EQ(s.glowna.Editor().SnapLayer(), przyciaganie ? gis : nullptr);
        s.manager->ZakonczEdycjeObiektu(w);
        EXPECT_FALSE(s.manager->EdycjaAktywna());
        EXPECT_TRUE(s.manager->CzyTryb(gisSelect));
        EXPECT_EQ(s.manager->Operacja, 1);
        EXPECT_EQ(s.Marked(w), std::vector<int>{3});
    }
    // The count is still that of the two refusals, so neither pass of the loop showed a message.
    EXPECT_EQ(s.ui.Komunikaty.size(), 2u);
}

TEST_F(EditingCommands, WithoutMultiPartObjectsAnEditKeepsTheLargestPart)
{
    for (bool wieloczesciowe : {true, false}) {
        Editing& s = Warstwa("multi");
        // Set before the edit starts, as the command reads the user's choice from the manager's
        // settings.
        s.manager->UstawieniaEdytora().ObiektyWieloczesciowe = wieloczesciowe;
        s.Wybierz(w, {1});
        s.manager->RozpocznijEdycjeObiektu(w);
        // The editor takes the last part.
        EXPECT_EQ(s.glowna.Editor().EditedPart(), 1);
        s.manager->ZakonczEdycjeObiektu(w);
        TGIS_Shape* sh = gis->GetShape(1);
        // The object has parts of 10000 and 2500. With multi-part objects both stay, 12500 in all;
        // without them the 10000 remains, although the editor had opened the other part, number 1
        // counted from 0.
        EXPECT_EQ(sh->GetNumParts(), wieloczesciowe ? 2 : 1);
        EXPECT_NEAR(Pole(sh), wieloczesciowe ? 12500 : 10000, 1e-6);
    }
}

TEST_F(EditingCommands, CommandsWithoutALayerDoNothing)
{
    // No layer is loaded here at all, so the null argument is all the commands have to go by.
    Editing& s = Nowa();
    s.manager->RozpocznijEdycjeObiektu(nullptr);
    s.manager->ZakonczEdycjeObiektu(nullptr);
    s.manager->UsunZaznaczoneObiekty(nullptr);
    s.manager->UsunEdytowanyObiekt(nullptr);
    s.manager->PolaczObiekty(nullptr, false);
    s.manager->WykonajOperacje(nullptr, 5);
    s.manager->CofnijWszystko(nullptr);
    EXPECT_FALSE(s.manager->WstawObiekt(nullptr));
    EXPECT_FALSE(s.manager->WarstwaZmodyfikowana(nullptr));
    // Having nothing to save counts as a success, unlike the insert and the modified check above,
    // which answer false.
    EXPECT_TRUE(s.manager->ZapiszWarstwe(nullptr, true));
    EXPECT_TRUE(s.ui.Komunikaty.empty());
}

TEST_F(EditingCommands, OverlaysLeaveTheExpectedAreasAndUids)
{
    struct Case {
        // The command's number, 5 to 8. It picks the call in the switch and, less 5, the question
        // in pytania.
        int operacja;
        std::vector<int> uids;
        double area;
        bool nowy; // the result is a new object
        // Uids that must be gone afterwards; empty where the command leaves the other objects in
        // place.
        std::vector<int> usuniete;
    };
    // Squares 1 and 2 measure 10000 each and share 5000. So clipping and the common part give
    // 5000, and the symmetric difference 10000 + 10000 - 2 * 5000 = 10000. The union of the first
    // three covers 20000.
    const Case cases[] = {
        {5, {1, 2, 3}, 20000, true, {1, 2, 3}},
        {6, {1, 2}, 5000, false, {}},
        {7, {1, 2}, 5000, false, {2}},
        {8, {1, 2}, 10000, true, {1, 2}},
    };
    const char* pytania[] = {"połączyć", "przyciąć", "część wspólną", "różnicę symetryczną"};
    for (const Case& c : cases) {
        Editing& s = Nakladki();
        s.Wybierz(w, c.uids);
        // The fragment must match the question of this very command: for operation 7 the index is
        // 2, "część wspólną".
        s.ui.OczekujPytania(pytania[c.operacja - 5], true);
        switch (c.operacja) {
        case 5: s.manager->PolaczObiekty(w, false); break;
        case 6: s.manager->PrzytnijObiekty(w, false); break;
        case 7: s.manager->CzescWspolnaObiektow(w, false); break;
        default: s.manager->RoznicaSymetrycznaObiektow(w, false); break;
        }
        // Without this a command that acted without asking would pass, since the expected question
        // would simply stay unused.
        EXPECT_TRUE(s.ui.WszystkiePytaniaZadane());
        ASSERT_EQ(s.Selection().size(), 1u) << c.operacja;
        const int uid = s.Selection()[0];
        // The file holds uids 1 to 4, so a larger number can only be an object made by the
        // command.
        EXPECT_EQ(c.nowy, uid > 4) << c.operacja;
        EXPECT_NEAR(Pole(gis->GetShape(uid)), c.area, c.area * 1e-9) << c.operacja;
        for (int u : c.usuniete)
            EXPECT_FALSE(Istnieje(gis, u)) << c.operacja << " " << u;
        EXPECT_TRUE(s.manager->CzyTryb(gisSelect));
        EXPECT_EQ(s.manager->Operacja, 1);
    }
    // One object selected: the mode waits for more and nothing is asked.
    Editing& s = Nakladki();
    s.Wybierz(w, {1});
    s.manager->PolaczObiekty(w, false);
    EXPECT_EQ(s.manager->Operacja, 5);
    EXPECT_EQ(s.Selection(), std::vector<int>{1});
    EXPECT_TRUE(Istnieje(w->PobierzWarstweGIS(), 1));
    // Calling again with true while one object is still selected ends the waiting: the operation
    // returns to 1, plain selecting.
    s.manager->PolaczObiekty(w, true);
    EXPECT_EQ(s.manager->Operacja, 1);
}

// shapely's verdict on the pieces an overlay left: per piece, largest
// first, shapely's area, ours and the area of their symmetric difference.
QJsonObject Shapely(Editing& s, const std::string& operacja, const std::string& uids, const std::vector<int>& wynik,
                    TGIS_LayerVector* gis, const std::string& linia = "")
{
    // One WKT per line, in the order of the uids, so the script can tell the pieces apart.
    std::string wkt;
    for (int uid : wynik)
        wkt += gis->GetShape(uid)->ExportToWKT() + "\n";
    const std::string plik = s.dir.file("wynik.wkt");
    testsupport::WriteFile(plik, wkt);
    std::string out, err;
    // The pieces go in through the shell's redirection. The line, "x1,y1,x2,y2", is given for a
    // split; for the other operations it is empty and adds no argument.
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(EditingFixtures()) + " judge " +
                                   testsupport::ShellQuote(s.Shp("blobs")) + " " + operacja + " " + uids + " " + linia +
                                   " < " + testsupport::ShellQuote(plik),
                               &out, &err),
              0)
        << err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

TEST_F(EditingCommands, OverlaysOfIrregularPolygonsAgreeWithShapely)
{
    struct Case {
        int operacja;
        const char* nazwa;
        bool nowy; // the result is a new object
    };
    const Case cases[] = {
        {4, "split", true}, {5, "merge", true}, {6, "clip", false}, {7, "common", false}, {8, "symdiff", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nazwa);
        Editing& s = Warstwa("blobs");
        std::string linia;
        // A split takes one object and a line of two clicks, while the other operations take all
        // three blobs. The text in linia must repeat the clicked points exactly, or shapely would
        // cut elsewhere.
        if (c.operacja == 4) {
            s.Wybierz(w, {1});
            s.manager->PunktyKlikniec = {GisPoint(180, 240), GisPoint(420, 360)};
            linia = "180,240,420,360";
        } else
            s.Wybierz(w, {1, 2, 3});
        s.manager->WykonajOperacje(w, c.operacja);
        const std::vector<int> wynik = s.Selection();
        ASSERT_FALSE(wynik.empty());
        // The blobs have uids 1 to 3, hence the limit of 3 here against 4 for the squares.
        for (int uid : wynik)
            EXPECT_EQ(uid > 3, c.nowy) << uid;
        const QJsonObject werdykt = Shapely(s, c.nazwa, c.operacja == 4 ? "1" : "1,2,3", wynik, gis, linia);
        // The number of pieces is compared first, because results pairs them by size and a missing
        // piece would otherwise go unnoticed.
        EXPECT_EQ(werdykt["ours"].toInt(), werdykt["pieces"].toInt());
        EXPECT_EQ(werdykt["pieces"].toInt(), c.operacja == 4 ? 2 : 1);
        for (const QJsonValue& v : werdykt["results"].toArray()) {
            const double shapely = v["shapely"].toDouble(), ours = v["ours"].toDouble();
            // Rules out a vanishing piece, for which both tolerances below would shrink towards
            // zero and mean nothing.
            EXPECT_GT(shapely, 100);
            EXPECT_NEAR(ours, shapely, shapely * 1e-9);
            // Equal areas may still lie in different places. The symmetric difference is near zero
            // only if the two shapes cover the same ground; for a piece of 10000 the limit is
            // 0.00001.
            EXPECT_LT(v["difference"].toDouble(), shapely * 1e-9);
        }
    }
}

TEST_F(EditingCommands, SplitByALineAndByALineThatMisses)
{
    Editing& s = Nakladki();
    s.Wybierz(w, {1});
    // The line runs from below the square to above it, at a quarter of its width: 25 * 100 = 2500
    // on one side and 75 * 100 = 7500 on the other.
    s.manager->PunktyKlikniec = {GisPoint(25, -10), GisPoint(25, 110)};
    s.manager->WykonajOperacje(w, 4);
    ASSERT_EQ(s.Selection().size(), 2u);
    std::vector<double> areas;
    for (int uid : s.Selection())
        areas.push_back(Pole(gis->GetShape(uid)));
    // Sorted so that the test does not depend on the order in which the pieces are selected.
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 2500, 1e-6);
    EXPECT_NEAR(areas[1], 7500, 1e-6);
    EXPECT_FALSE(Istnieje(gis, 1));

    // A line that misses the object leaves it whole, as one piece.
    s.Wybierz(w, {4});
    s.manager->PunktyKlikniec = {GisPoint(25, -10), GisPoint(25, 110)};
    s.manager->WykonajOperacje(w, 4);
    ASSERT_EQ(s.Selection().size(), 1u);
    // The uid is taken from the selection, not assumed to be 4, so the check holds whether or not
    // the command replaced the object.
    EXPECT_NEAR(Pole(gis->GetShape(s.Selection()[0])), 10000, 1e-6);
}

TEST_F(EditingCommands, DeletingSelectedStopsAtARefusalWithOnlyTheRestSelected)
{
    Editing& s = Nakladki();
    // Record 2 sits in the middle on purpose: 1 is deleted before the refusal, and 3 must not be
    // reached after it.
    s.odmawiajace->OdmowUsuniecia = {2};
    UsunZaznaczone({1, 2, 3});
    EXPECT_FALSE(Istnieje(gis, 1));
    EXPECT_TRUE(Istnieje(gis, 2));
    EXPECT_TRUE(Istnieje(gis, 3));
    EXPECT_EQ(s.Selection(), (std::vector<int>{2, 3}));
    // Two objects are left selected, and the status bar's panel has to show the new number, not
    // the three from before.
    EXPECT_EQ(s.pasek.TekstPanelu(2).toStdString().find('2') != std::string::npos, true);

    s.odmawiajace->OdmowUsuniecia.clear();
    s.ui.OczekujPytania("usunąć zaznaczone obiekty", true);
    // No new selection is made: what the interrupted command left selected is enough to finish the
    // job once the refusal is lifted.
    s.manager->UsunZaznaczoneObiekty(w);
    EXPECT_FALSE(Istnieje(gis, 2));
    EXPECT_FALSE(Istnieje(gis, 3));
    EXPECT_TRUE(s.Selection().empty());

    // No leaves everything.
    UsunZaznaczone({4}, false);
    EXPECT_TRUE(Istnieje(gis, 4));
}

TEST_F(EditingCommands, RevertAllBringsBackTheFileAndWritesNothing)
{
    Editing& s = Nakladki();
    // The raw bytes, not the records, so that even a rewrite with the same content would be likely
    // to show.
    const std::string before = testsupport::ReadFile(s.Shp("overlap"));
    UsunZaznaczone({1, 2});
    EXPECT_TRUE(s.manager->WarstwaZmodyfikowana(w));
    // No to the save question: false and nothing written.
    s.ui.OczekujPytania("zapisać zmodyfikowaną warstwę", false);
    // True makes the save ask first; the tests that pass false expect no question. A refusal is
    // reported as false, so a caller can tell that the changes are still unsaved.
    EXPECT_FALSE(s.manager->ZapiszWarstwe(w, true));
    EXPECT_EQ(testsupport::ReadFile(s.Shp("overlap")), before);
    s.manager->CofnijWszystko(w);
    // The same gis pointer is used as before the revert, so the command has to refill the kernel
    // layer and not replace it.
    EXPECT_TRUE(Istnieje(gis, 1));
    EXPECT_TRUE(Istnieje(gis, 2));
    EXPECT_FALSE(s.manager->WarstwaZmodyfikowana(w));
    EXPECT_EQ(testsupport::ReadFile(s.Shp("overlap")), before);
}

// A save numbers the records from 1 again: a selection kept over it would
// name other objects, and the next command would edit the wrong record.
TEST_F(EditingCommands, ASaveLeavesNoSelectionOfTheOldNumbers)
{
    Editing& s = Nakladki();
    // The deletion makes the numbers shift at the save: 2, 3 and 4 become 1, 2 and 3. A kept
    // selection of 3 and 4 would then name the former fourth square and nothing.
    UsunZaznaczone({1});
    s.Wybierz(w, {3, 4});
    ASSERT_TRUE(s.manager->ZapiszWarstwe(w, false));
    EXPECT_TRUE(s.Selection().empty());
    EXPECT_TRUE(s.Marked(w).empty());
    EXPECT_NE(s.pasek.TekstPanelu(2).toStdString().find('0'), std::string::npos);
}

TEST_F(EditingCommands, TheSaveChangesOnlyWhatWasEdited)
{
    Editing& s = Nakladki();
    // Taken before the first edit; the records are compared with this reading after the save.
    const QJsonObject before = s.Dump(s.Shp("overlap"));
    const std::string cpg = testsupport::ReadFile(s.dir.file("overlap.cpg"));

    // A vertex of the fourth square moves; the step undone and redone.
    s.Wybierz(w, {4});
    s.manager->RozpocznijEdycjeObiektu(w);
    s.glowna.Editor().MovePoint(1, GisPoint(380, 380));
    EXPECT_TRUE(s.manager->MoznaCofnac());
    // Undo followed by redo must end with the vertex moved, which the check for "380 380" in the
    // saved geometry confirms at the end.
    s.manager->Cofnij();
    EXPECT_TRUE(s.manager->MoznaPrzywrocic());
    s.manager->Przywroc();
    s.manager->ZakonczEdycjeObiektu(w);
    // The third record's text is edited in the attribute editor.
    ZmienAtrybut(3, 0, "Zmieniony");
    // The second is deleted.
    UsunZaznaczone({2});

    EXPECT_TRUE(s.manager->ZapiszWarstwe(w, false));
    const QJsonObject after = s.Dump(s.Shp("overlap"));
    EXPECT_EQ(after["fields"], before["fields"]);
    EXPECT_EQ(testsupport::ReadFile(s.dir.file("overlap.cpg")), cpg);
    // With the second record deleted the positions differ: a[0] is b[0], a[1] is b[2] and a[2] is
    // b[3].
    const QJsonArray b = before["records"].toArray(), a = after["records"].toArray();
    ASSERT_EQ(a.size(), 3);
    // The first record untouched: its 240 characters, nulls and geometry.
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[0].toObject()["values"].toArray()[0].toString().size(), 240);
    // The third: only its text changed; its nulls stay null.
    QJsonArray expected = b[2].toObject()["values"].toArray();
    // Replacing one value in the old record and comparing the whole array proves the edit and the
    // untouched fields in one step.
    expected[0] = "Zmieniony";
    EXPECT_EQ(a[1].toObject()["values"].toArray(), expected);
    EXPECT_EQ(a[1].toObject()["wkt"], b[2].toObject()["wkt"]);
    // The comparison above would also pass if the field had held a value in both files; this makes
    // sure a null was really put to the test.
    EXPECT_TRUE(a[1].toObject()["values"].toArray()[2].isNull());
    // The fourth: its values as they were, its geometry with the vertex moved.
    EXPECT_EQ(a[2].toObject()["values"], b[3].toObject()["values"]);
    EXPECT_NE(a[2].toObject()["wkt"], b[3].toObject()["wkt"]);
    EXPECT_NE(a[2].toObject()["wkt"].toString().indexOf("380 380"), -1)
        << a[2].toObject()["wkt"].toString().toStdString();
    // After a successful save the layer must count as unmodified.
    EXPECT_FALSE(gis->IsModified());
}

// ogrinfo's reading of a shapefile: the lines before the first feature,
// but for the feature count, and each feature's lines without its number.
struct Ogrinfo {
    // Layer data such as the fields and the extent, in the order ogrinfo prints them.
    std::vector<std::string> naglowek;
    std::vector<std::vector<std::string>> obiekty;
};

Ogrinfo CzytajOgrinfo(const std::string& shp)
{
    std::string out, err;
    EXPECT_EQ(testsupport::Run("ogrinfo -ro -al " + testsupport::ShellQuote(shp), &out, &err), 0) << err;
    Ogrinfo o;
    std::istringstream in(out);
    // A line starting with "OGRFeature(" opens a new feature and is itself dropped, as its number
    // changes when records are renumbered. Lines before the first such line go to the header,
    // later ones to the latest feature. The feature count is left out because a deletion changes
    // it.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OGRFeature(", 0) == 0)
            o.obiekty.emplace_back();
        else if (!o.obiekty.empty())
            o.obiekty.back().push_back(line);
        else if (line.find("Feature Count") == std::string::npos)
            o.naglowek.push_back(line);
    }
    return o;
}

// The lines in which two readings of a feature differ.
std::vector<std::string> Rozne(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Compares line by line at the same position and returns the lines of b. Differing lengths are
    // reported as a failure, and the shorter one then limits the loop so that neither vector is
    // read past its end.
    std::vector<std::string> out;
    EXPECT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out.push_back(b[i]);
    return out;
}

TEST_F(EditingCommands, FilesOfOtherWritersSavedAfterEditsReadBackByOgrinfo)
{
    for (bool zOgr2ogr : {false, true}) {
        SCOPED_TRACE(zOgr2ogr ? "ogr2ogr" : "pyshp");
        Editing& s = Nowa();
        std::string shp = s.Shp("overlap");
        if (zOgr2ogr) {
            // ogr2ogr gets a folder of its own, so the copy can keep the name overlap without
            // overwriting its source. The encoding option makes it write a .cpg, which the test
            // compares later.
            std::filesystem::create_directories(s.dir.file("ogr"));
            shp = s.dir.file("ogr/overlap.shp");
            std::string err;
            ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 " +
                                           testsupport::ShellQuote(shp) + " " +
                                           testsupport::ShellQuote(s.Shp("overlap")),
                                       nullptr, &err),
                      0)
                << err;
        }
        // Drops the four characters of ".shp" and puts the other extension in their place.
        const std::string cpg = shp.substr(0, shp.size() - 4) + ".cpg";
        const std::string cpgPrzed = testsupport::ReadFile(cpg);
        const Ogrinfo przed = CzytajOgrinfo(shp);
        // Fatal, because the checks below index the features up to 3.
        ASSERT_EQ(przed.obiekty.size(), 4u);
        Zaladuj(shp);

        // The fourth square's vertex moves; the third's null KOD gets a
        // value; the second goes.
        PrzesunWierzcholek(4, GisPoint(380, 380));
        ZmienAtrybut(3, 2, "55");
        UsunZaznaczone({2});
        ASSERT_TRUE(s.manager->ZapiszWarstwe(w, false));

        const Ogrinfo po = CzytajOgrinfo(shp);
        // The extent is part of the header, so the edits have to leave the layer's bounds as they
        // were for this to hold.
        EXPECT_EQ(po.naglowek, przed.naglowek);
        EXPECT_EQ(testsupport::ReadFile(cpg), cpgPrzed);
        ASSERT_EQ(po.obiekty.size(), 3u);
        EXPECT_EQ(po.obiekty[0], przed.obiekty[0]);
        // The former third feature is now at position 1. Exactly one of its lines may differ, the
        // one for KOD.
        const std::vector<std::string> trzeci = Rozne(przed.obiekty[2], po.obiekty[1]);
        ASSERT_EQ(trzeci.size(), 1u) << testing::PrintToString(trzeci);
        EXPECT_NE(trzeci[0].find("KOD ("), std::string::npos) << trzeci[0];
        EXPECT_NE(trzeci[0].find("= 55"), std::string::npos) << trzeci[0];
        // For the fourth feature the single differing line must be the geometry; a changed
        // attribute would add a second line.
        const std::vector<std::string> czwarty = Rozne(przed.obiekty[3], po.obiekty[2]);
        ASSERT_EQ(czwarty.size(), 1u) << testing::PrintToString(czwarty);
        EXPECT_NE(czwarty[0].find("POLYGON"), std::string::npos) << czwarty[0];
        EXPECT_NE(czwarty[0].find("380 380"), std::string::npos) << czwarty[0];
    }
}

TEST_F(EditingCommands, AFailedSaveNamesItsCauseAndKeepsTheEdits)
{
    for (bool dwieWarstwy : {false, true}) {
        Editing& s = Nakladki();
        if (dwieWarstwy) {
            // The same file once more under another name.
            TWarstwaCollectionItem* druga = s.raport.GetWarstwy()->DodajWarstwe();
            // The second layer has an ordinary data source. w stays the first layer, which is the
            // one edited and saved.
            druga->SetTypWarstwy(twWarstwaPlikowa);
            druga->SetNazwa("overlap2");
            druga->SetSciezkaDoPliku(s.Shp("overlap"));
            druga->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
            druga->PobierzWarstweGIS()->Path = s.Shp("overlap");
            druga->Zaladuj();
            s.manager->ZaladujWarstwe(druga, true);
        }
        const std::string before = testsupport::ReadFile(s.Shp("overlap"));
        // Gives the layer an edit, so there is something to lose when the save fails.
        UsunZaznaczone({1});
        // The folder goes away for the save and comes back after.
        const std::filesystem::path folder = s.dir.path(), moved = folder.string() + "_gone";
        // With the folder renamed, the path the save writes to does not exist, so even the
        // temporary "~tmp" file cannot be created.
        std::filesystem::rename(folder, moved);
        const bool saved = s.manager->ZapiszWarstwe(w, false);
        // Renamed back before the first check: a fatal assertion leaves the test at once and would
        // otherwise leave the folder under the wrong name.
        std::filesystem::rename(moved, folder);
        EXPECT_FALSE(saved);
        ASSERT_FALSE(s.ui.Komunikaty.empty());
        const std::string& tekst = s.ui.Komunikaty.back().Tekst;
        EXPECT_EQ(tekst.rfind("Nie można zapisać zmian w warstwie o nazwie 'overlap'\r", 0), 0u) << tekst;
        // The true cause, not a guess at another application.
        EXPECT_NE(tekst.find(dwieWarstwy ? "został załadowany wielokrotnie jak różne warstwy."
                                         : "'\rPlik nie istnieje.\r0030 Error during mapping file \"" + s.Shp("overlap") + "~tmp\""),
                  std::string::npos)
            << tekst;
        // The layer loaded twice and the missing file each have their own text; neither may blame
        // another program.
        EXPECT_EQ(tekst.find("inną aplikację"), std::string::npos) << tekst;
        EXPECT_EQ(testsupport::ReadFile(s.Shp("overlap")), before);
        EXPECT_TRUE(gis->IsModified());
        EXPECT_TRUE(s.manager->CzyTryb(gisSelect));
        // The edits stayed: a second save writes them.
        EXPECT_TRUE(s.manager->ZapiszWarstwe(w, false));
        // Four records less the one deleted before the failed save.
        EXPECT_EQ(s.Dump(s.Shp("overlap"))["records"].toArray().size(), 3);
    }
}

TEST_F(EditingCommands, InsertingARectangleAsksForItsAttributes)
{
    for (bool ok : {true, false}) {
        Editing& s = Nakladki();
        // Inserting starts from the select mode here; the drag below is what draws the rectangle
        // and opens the attribute window.
        s.manager->UstawTryb(gisSelect, 3, true, 3);
        bool pokazane = false;
        // Prepared before the drag, because the modal window opens inside the handling of the
        // mouse and blocks until it is answered. The flag pokazane tells whether the window really
        // came up.
        const auto odpowiedz = editingtest::AnswerModal<TFEdycjaDanych>(
            [&](TFEdycjaDanych& okno) {
                EXPECT_TRUE(okno.A_OK()->isEnabled());
                if (ok) {
                    okno.Model().setData(okno.Model().index(2, TModelAtrybutow::KolumnaWartosc), "77");
                    okno.A_OK()->trigger();
                } else
                    okno.A_Anuluj()->trigger();
            },
            pokazane);
        // The guard against forgotten windows counts from here: the set-up
        // may have taken longer than its period.
        s.straznik.start(3000);
        s.Drag(s.Px(600, 100), s.Px(700, 200));
        EXPECT_TRUE(pokazane);
        // Collected by going through the whole layer rather than by asking the editor, so an
        // object left behind by a cancelled insert is found too.
        std::vector<int> nowe;
        for (TGIS_Shape* sh = gis->FindFirst(GisMaxExtent()); sh; sh = gis->FindNext())
            if (sh->Uid > 4)
                nowe.push_back(sh->Uid);
        if (ok) {
            ASSERT_EQ(nowe.size(), 1u);
            EXPECT_EQ(gis->GetShape(nowe[0])->GetField("KOD").AsInteger(), 77);
            // The drag spans 100 by 100 map units, 10000 in area. The tolerance is 1 and not a
            // tiny fraction because the mouse moves in whole pixels.
            EXPECT_NEAR(Pole(gis->GetShape(nowe[0])), 10000, 1);
            EXPECT_TRUE(s.manager->CzyTryb(gisEdit));
            EXPECT_EQ(s.glowna.Editor().GetUid(), nowe[0]);
            s.manager->ZakonczEdycjeObiektu(w);
        } else {
            // Cancelling the attributes withdraws the object itself and starts no edit; with OK
            // the new object goes straight into the editor.
            EXPECT_TRUE(nowe.empty());
            EXPECT_FALSE(s.manager->EdycjaAktywna());
        }
    }
}

// The insert tools as the user works them on a shapefile: the gesture on
// the map, the attribute editor answered, editing ended and the layer
// saved. pyshp reads one record more, drawn where the mouse drew it and
// holding the typed value, and every other record as it was.
TEST_F(EditingCommands, InsertedShapesReachTheFileWhereTheMouseDrewThem)
{
    struct Przypadek {
        const char* nazwa;
        const char* plik;
        std::uint8_t rodzaj; // the tool: 2 point, 3 rectangle, 4 circle, 5 polygon
    };
    // A shapefile holds one kind of geometry, so the point needs a file of points while the three
    // area tools share the squares.
    const Przypadek przypadki[] = {
        {"point", "points", 2}, {"rectangle", "overlap", 3}, {"circle", "overlap", 4}, {"polygon", "overlap", 5}};
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        Editing& s = Nowa();
        const std::string shp = s.Shp(p.plik);
        Zaladuj(shp);
        const QJsonObject przed = s.Dump(shp);
        const QJsonArray rekordyPrzed = przed["records"].toArray();
        s.manager->UstawTryb(gisEdit, p.rodzaj, true, 3);
        bool pokazane = false;
        const auto odpowiedz = editingtest::AnswerModal<TFEdycjaDanych>(
            [](TFEdycjaDanych& okno) {
                okno.Model().setData(okno.Model().index(2, TModelAtrybutow::KolumnaWartosc), "77");
                okno.A_OK()->trigger();
            },
            pokazane);
        // The guard's period is counted anew from here, so the time spent on loading and dumping
        // does not use it up.
        s.straznik.start(3000);
        const QPoint a = s.Px(260, 210), b = s.Px(340, 210), c = s.Px(300, 290);
        // The pixels are turned back into map coordinates, and the expected shapes are built from
        // these. Rounding to whole pixels is thus already included and the tolerances below can be
        // as small as 1e-9.
        const TGIS_Point ma = s.Map(a), mb = s.Map(b), mc = s.Map(c);
        // The point a click; the rectangle from a to c; the circle round a
        // through b; the polygon from a to b, then c clicked in the editor.
        if (p.rodzaj == 2)
            s.Click(a);
        else
            s.Drag(a, p.rodzaj == 3 ? c : b);
        ASSERT_TRUE(pokazane);
        ASSERT_TRUE(s.manager->CzyTryb(gisEdit));
        // Read while the edit is open, since it is the editor that knows the uid of the new
        // object.
        const int uid = s.glowna.Editor().GetUid();
        // The drag gave the polygon a and b; the third corner is clicked while the object is being
        // edited, and without it there would be no area.
        if (p.rodzaj == 5)
            s.Click(c);
        s.manager->ZakonczEdycjeObiektu(w);
        // Measured before the save, because saving numbers the records again and the uid may not
        // be relied on afterwards.
        const double naMapie = Pole(gis->GetShape(uid));
        ASSERT_TRUE(s.manager->ZapiszWarstwe(w, false));

        const QJsonObject po = s.Dump(shp);
        EXPECT_EQ(po["fields"], przed["fields"]);
        const QJsonArray rekordy = po["records"].toArray();
        // One record more, and the loop below finds the old ones at their old positions, so the
        // new one is the last.
        ASSERT_EQ(rekordy.size(), rekordyPrzed.size() + 1);
        for (int i = 0; i < rekordyPrzed.size(); ++i)
            EXPECT_EQ(rekordy[i], rekordyPrzed[i]) << i;
        const QJsonObject nowy = rekordy.last().toObject();
        const QJsonArray wartosci = nowy["values"].toArray();
        // Field 2 holds the typed 77. The others were left blank in the window and must come back
        // as null or empty text, not as zero or some default.
        for (int i = 0; i < wartosci.size(); ++i)
            if (i == 2)
                EXPECT_EQ(wartosci[i].toInt(), 77);
            else
                EXPECT_TRUE(wartosci[i].isNull() || wartosci[i].toString().isEmpty()) << i;

        const QJsonArray ramka = nowy["bounds"].toArray();
        ASSERT_EQ(ramka.size(), 4);
        const double pole = nowy["area"].toDouble();
        // Compares the file's bounds, in the order min x, min y, max x, max y, with the box around
        // the given points. The starting limits of 1e300 are so far out that the first point
        // replaces all four.
        const auto ramkaPunktow = [&](std::initializer_list<TGIS_Point> punkty, double tolerancja) {
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const TGIS_Point& q : punkty) {
                x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y);
                x1 = std::max(x1, q.X), y1 = std::max(y1, q.Y);
            }
            EXPECT_NEAR(ramka[0].toDouble(), x0, tolerancja);
            EXPECT_NEAR(ramka[1].toDouble(), y0, tolerancja);
            EXPECT_NEAR(ramka[2].toDouble(), x1, tolerancja);
            EXPECT_NEAR(ramka[3].toDouble(), y1, tolerancja);
        };
        switch (p.rodzaj) {
        case 2:
            EXPECT_NE(nowy["wkt"].toString().indexOf("POINT"), -1) << nowy["wkt"].toString().toStdString();
            // The box of a single point has no extent, so both its corners must fall on the
            // clicked place.
            ramkaPunktow({ma}, 1e-9);
            break;
        case 3:
            // Taken from opposite corners: for about (260,210) and (300,290) that is 40 * 80 =
            // 3200. The absolute value makes the drag's direction irrelevant.
            EXPECT_NEAR(pole, std::fabs((mc.X - ma.X) * (mc.Y - ma.Y)), pole * 1e-9);
            ramkaPunktow({ma, mc}, 1e-9);
            break;
        case 4: {
            // The radius is the distance from a to b, about 80. The file stores the circle as a
            // polygon, so the area may miss pi * r * r, some 20106, by 2 percent and the bounds by
            // 1 percent of the radius.
            const double r = std::hypot(mb.X - ma.X, mb.Y - ma.Y);
            EXPECT_NEAR(pole, M_PI * r * r, M_PI * r * r * 0.02);
            ramkaPunktow({GisPoint(ma.X - r, ma.Y - r), GisPoint(ma.X + r, ma.Y + r)}, r * 0.01);
            break;
        }
        default:
            // Half the cross product of the sides from a. With b 80 to the right and c 40 to the
            // right and 80 up this gives (80 * 80 - 40 * 0) / 2 = 3200.
            EXPECT_NEAR(pole, std::fabs((mb.X - ma.X) * (mc.Y - ma.Y) - (mc.X - ma.X) * (mb.Y - ma.Y)) / 2,
                        pole * 1e-9);
            ramkaPunktow({ma, mb, mc}, 1e-9);
            break;
        }
        // A point has no area to compare. For the other tools the area read from the file must
        // equal the one measured in the layer before the save.
        if (p.rodzaj != 2) {
            EXPECT_NEAR(pole, naMapie, naMapie * 1e-9);
        }
    }
}

} // namespace
