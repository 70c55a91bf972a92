// The hover hints over the main map: the timer's rules, which object's
// fields a label shows, and the callout as it reaches the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapview/hover_labels.h"
#include "mapview/overlay_manager.h"
#include "model/sources/data_source_fields.h"
#include "selection_scene.h"

using selectiontest::Scene;

namespace {

// The scene with the overlay manager over its main map, which holds the
// labels.
struct HintScene : Scene {
    HintScene()
    {
        wizualizacja.UstawKontrolke(&glowna);
        manager->UstawManagerWizualizacji(&wizualizacja);
        manager->UstawTryb(gisSelect, 2, true, 1);
    }
    ~HintScene() { manager->UstawManagerWizualizacji(nullptr); }

    // Marks the named fields (all when none is named) for hints.
    void Podpowiedzi(TWarstwaCollectionItem* w, const std::vector<std::string>& nazwy = {})
    {
        TPoleZrodlaDanychCollection* pola = w->GetZrodloDanych()->GetPola();
        for (int i = 0; i < pola->Count(); ++i) {
            auto* pole = static_cast<TPoleZrodlaDanychCollectionItem*>(pola->GetItem(i));
            pole->SetWyswietlajWPodpowiedzi(nazwy.empty() ||
                                            std::find(nazwy.begin(), nazwy.end(), pole->GetNazwa()) != nazwy.end());
        }
        w->MaPolaPodpowiedzi = true;
    }
    // The mouse comes to rest over the map point and the timer fires.
    void Spocznij(double x, double y)
    {
        // Qt sends no move to where the cursor already is, and the cursor
        // outlives the scene that last moved it.
        QTest::mouseMove(View(), Px(x, y) + QPoint(1, 1));
        QTest::mouseMove(View(), Px(x, y));
        manager->OnPodpowiedz();
    }
    const std::vector<std::unique_ptr<TEtykieta>>& Etykiety() { return wizualizacja.WizualizacjaEtykiet().Etykiety(); }
    // The title of the one label shown, or "" when none is.
    std::string Tytul()
    {
        if (Etykiety().size() != 1 || Etykiety()[0]->Pola.empty())
            return "";
        return Etykiety()[0]->Pola[0].Wartosc.toStdString();
    }
    QImage Obraz()
    {
        glowna.PaintNow();
        return glowna.ScreenImage() ? *glowna.ScreenImage() : QImage();
    }

    TManagerWizualizacji wizualizacja;
};

// A source whose objects have no record yet; counts the values read.
class TBezRekordow : public TMapaZrodloDanych {
public:
    int32_t PobierzIdentyfikator(int32_t, bool) override { return -1; }
    void PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc) override
    {
        ++Odczyty;
        TMapaZrodloDanych::PobierzWartosc(pole, rekord, wartosc);
    }
    int Odczyty = 0;
};

// A source that answers Null for every value, as a database gives a
// missing one.
class TSameNulle : public TMapaZrodloDanych {
public:
    void PobierzWartosc(const std::string&, int32_t, Variant& wartosc) override { wartosc = Variant::Null(); }
};

QColor Piksel(const QImage& obraz, int x, int y) { return obraz.pixelColor(x, y); }

} // namespace

TEST(HoverHints, TheTimerWaitsForTheMouseToRestInASelectionTool)
{
    HintScene s;
    s.Warstwa("areas");
    EXPECT_EQ(s.manager->TimerPodpowiedzi().interval(), 2000);
    s.manager->TimerPodpowiedzi().stop();
    QTest::mouseMove(s.View(), s.Px(420, 320));
    EXPECT_TRUE(s.manager->TimerPodpowiedzi().isActive()) << "a move restarts it in gisSelect";

    // The insert and edit tools have no hints: the move only stops it.
    s.manager->UstawTryb(gisEdit, 2, true, 2);
    QTest::mouseMove(s.View(), s.Px(430, 320));
    EXPECT_FALSE(s.manager->TimerPodpowiedzi().isActive());

    s.manager->UstawTryb(gisSelect, 2, true, 1);
    QTest::mouseMove(s.View(), s.Px(420, 320));
    ASSERT_TRUE(s.manager->TimerPodpowiedzi().isActive());
    s.glowna.OnMouseLeave(&s.glowna);
    EXPECT_FALSE(s.manager->TimerPodpowiedzi().isActive());
}

TEST(HoverHints, TheLabelShowsTheHintFieldsAsTheAttributeTableHoldsThem)
{
    HintScene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    s.Podpowiedzi(obszary, {"NAZWA", "KOD", "WARTOSC", "DATA", "FLAGA"});
    const QLocale dotad;
    QLocale::setDefault(QLocale::c());

    // dbfread's values of the records under the points, as the label
    // writes them: numbers with up to 15 digits, dates as the program's
    // short date. The map's own table hands a missing value over as Null,
    // which the label shows as an empty text.
    std::string out, err;
    ASSERT_EQ(testsupport::Run(
                  testsupport::Python() + " -c " +
                      testsupport::ShellQuote("import sys\n"
                                              "from dbfread import DBF\n"
                                              "rows = list(DBF(sys.argv[1]))\n"
                                              "empty = {'NAZWA': '', 'KOD': '', 'WARTOSC': '', "
                                              "'DATA': '', 'FLAGA': ''}\n"
                                              "def text(v):\n"
                                              "    if isinstance(v, bool): return 'True' if v else 'False'\n"
                                              "    if isinstance(v, float): return format(v, '.15g')\n"
                                              "    return str(v)\n"
                                              "for r in (18, 5, 7, 8, 9):\n"
                                              "    f = rows[r - 1]\n"
                                              "    print('|'.join(text(empty[k] if f[k] is None else f[k]) for k in "
                                              "('NAZWA', 'KOD', 'WARTOSC', 'DATA', 'FLAGA')))\n") +
                      " " + testsupport::ShellQuote(s.dir.file("areas.dbf")),
                  &out, &err),
              0)
        << err;
    const QStringList oczekiwane = QString::fromStdString(out).trimmed().split('\n');
    ASSERT_EQ(oczekiwane.size(), 5);
    // A point inside each of records 18, 5, 7, 8 and 9.
    const std::vector<TGIS_Point> punkty = {GisPoint(420, 320), GisPoint(550, 150), GisPoint(750, 150),
                                            GisPoint(150, 250), GisPoint(250, 250)};
    for (std::size_t i = 0; i < punkty.size(); ++i) {
        SCOPED_TRACE(i);
        s.manager->UsunEtykietyPodpowiedzi(false);
        s.Spocznij(punkty[i].X, punkty[i].Y);
        ASSERT_EQ(s.Etykiety().size(), 1u);
        const TEtykieta& e = *s.Etykiety()[0];
        ASSERT_EQ(e.Pola.size(), 6u);
        EXPECT_EQ(e.Pola[0].Nazwa, "Warstwa");
        EXPECT_EQ(e.Pola[0].Wartosc, "areas");
        EXPECT_EQ(e.Pola[0].TypGIS, 0);
        QStringList wiersze;
        for (std::size_t k = 1; k < e.Pola.size(); ++k)
            wiersze << e.Pola[k].Wartosc;
        EXPECT_EQ(wiersze.join('|'), oczekiwane[int(i)]);
        EXPECT_EQ(e.Pola[1].Nazwa, "NAZWA");
        EXPECT_EQ(e.Pola[5].Nazwa, "FLAGA");
        EXPECT_TRUE(GisIsSamePoint(e.Pozycja, s.Map(s.Px(punkty[i].X, punkty[i].Y))));
    }
    QLocale::setDefault(dotad);

    // The user's decimal separator.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    s.manager->UsunEtykietyPodpowiedzi(false);
    s.Spocznij(420, 320);
    ASSERT_EQ(s.Etykiety().size(), 1u);
    EXPECT_EQ(s.Etykiety()[0]->Pola[3].Wartosc, "22,5");
    QLocale::setDefault(dotad);

    // A move takes the label off; an empty spot shows none.
    QTest::mouseMove(s.View(), s.Px(50, 50));
    EXPECT_TRUE(s.Etykiety().empty());
    s.manager->OnPodpowiedz();
    EXPECT_TRUE(s.Etykiety().empty());
}

TEST(HoverHints, TheLaterLayerWinsAndSkippedLayersLetTheSearchGoOn)
{
    HintScene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    TWarstwaCollectionItem* stos = s.Warstwa("stack64");
    s.Podpowiedzi(obszary);
    s.Podpowiedzi(stos);
    s.Spocznij(500, 375);
    EXPECT_EQ(s.Tytul(), "stack64");

    struct Case {
        const char* name;
        std::function<void(bool)> skip;
    };
    const std::vector<Case> cases = {
        {"inactive", [&](bool on) { stos->SetAktywna(!on); }},
        {"locked", [&](bool on) { stos->PobierzWarstweGIS()->IsLocked = on; }},
        {"no hint fields", [&](bool on) { stos->MaPolaPodpowiedzi = !on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.skip(true);
        s.manager->UsunEtykietyPodpowiedzi(false);
        s.manager->OnPodpowiedz();
        EXPECT_EQ(s.Tytul(), "areas");
        c.skip(false);
    }

    // No report, a hidden map: no label, nothing thrown.
    s.manager->UsunEtykietyPodpowiedzi(false);
    s.manager->AktualnyRaportDrzewa = [] { return nullptr; };
    s.manager->OnPodpowiedz();
    EXPECT_TRUE(s.Etykiety().empty());
    s.manager->AktualnyRaportDrzewa = [&s] { return &s.raport; };
    s.glowna.hide();
    s.manager->OnPodpowiedz();
    EXPECT_TRUE(s.Etykiety().empty());
    s.glowna.show();
    s.manager->OnPodpowiedz();
    EXPECT_EQ(s.Tytul(), "stack64");
}

TEST(HoverHints, AnObjectWithoutItsRecordAndANullValueShowEmptyCells)
{
    for (bool bezRekordu : {true, false}) {
        SCOPED_TRACE(bezRekordu ? "no record" : "null values");
        HintScene s;
        auto bez = std::make_unique<TBezRekordow>();
        TBezRekordow* licznik = bez.get();
        std::unique_ptr<TZrodloDanych> zrodlo = std::move(bez);
        if (!bezRekordu)
            zrodlo = std::make_unique<TSameNulle>();
        TWarstwaCollectionItem* obszary = s.Warstwa("areas", std::move(zrodlo));
        s.Podpowiedzi(obszary, {"NAZWA", "KOD"});
        if (bezRekordu)
            licznik->Odczyty = 0;
        s.Spocznij(420, 320);
        ASSERT_EQ(s.Etykiety().size(), 1u);
        const TEtykieta& e = *s.Etykiety()[0];
        ASSERT_EQ(e.Pola.size(), 3u);
        EXPECT_EQ(e.Pola[1].Nazwa, "NAZWA");
        EXPECT_EQ(e.Pola[1].Wartosc, "");
        EXPECT_EQ(e.Pola[2].Nazwa, "KOD");
        EXPECT_EQ(e.Pola[2].Wartosc, "");
        if (bezRekordu) {
            EXPECT_EQ(licznik->Odczyty, 0) << "record -1 is never read";
        }
    }
}

TEST(HoverHints, PlacementKeepsTheBlockOnTheMapAndThePointerOnTheSpot)
{
    struct Case {
        const char* name;
        int x, y, rows;
        int left, top;
        bool down;
    };
    // An 800 pixel wide map; blocks of 7 rows are 112 high.
    const std::vector<Case> cases = {
        {"middle", 400, 300, 7, 288, 138, true},
        {"near the top: below", 400, 100, 7, 288, 150, false},
        {"top edge exactly", 400, 177, 7, 288, 15, true},
        {"near the left: slid", 60, 300, 7, 15, 138, true},
        {"near the right: slid", 700, 300, 7, 485, 138, true},
        {"top left corner", 5, 5, 7, 15, 55, false},
        {"fifteen rows at most", 400, 400, 40, 288, 110, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TUlozenieEtykiety u = TWizualizacjaEtykiety::Uloz(c.x, c.y, c.rows, 800);
        EXPECT_EQ(u.Lewa, c.left);
        EXPECT_EQ(u.Gora, c.top);
        EXPECT_EQ(u.Prawa - u.Lewa, 300);
        EXPECT_EQ(u.Dol - u.Gora, std::min(c.rows, 15) * 16);
        EXPECT_EQ(u.WskaznikWDol, c.down);
        // The outline's pointer ends at the spot itself.
        const QPainterPath obrys = TWizualizacjaEtykiety::Obrys(u, c.x, c.y);
        bool czubek = false;
        for (int i = 0; i < obrys.elementCount(); ++i)
            czubek |= QPointF(obrys.elementAt(i)) == QPointF(c.x, c.y);
        EXPECT_TRUE(czubek);
    }
}

TEST(HoverHints, TheCalloutReachesTheScreenInItsColours)
{
    HintScene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    s.Podpowiedzi(obszary, {"NAZWA", "KOD", "WARTOSC", "DATA", "FLAGA", "KLASA"});
    const QImage mapa = s.Obraz();
    ASSERT_FALSE(mapa.isNull());

    struct Case {
        const char* name;
        TGIS_Point spot;
    };
    // The middle; near the top and the left edge (below, slid); near the
    // right edge (slid).
    const std::vector<Case> cases = {
        {"middle", GisPoint(420, 320)}, {"top left", GisPoint(150, 590)}, {"right", GisPoint(790, 110)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.manager->UsunEtykietyPodpowiedzi(false);
        s.Spocznij(c.spot.X, c.spot.Y);
        ASSERT_EQ(s.Etykiety().size(), 1u);
        const QImage obraz = s.Obraz();
        const TPoint spot = s.glowna.MapToScreen(s.Etykiety()[0]->Pozycja);
        const TUlozenieEtykiety u = TWizualizacjaEtykiety::Uloz(spot.X, spot.Y, 7, s.glowna.ClientWidth());
        // Title: one cell, its text centred; probed near its left end.
        EXPECT_EQ(Piksel(obraz, u.Lewa + 5, u.Gora + 8), QColor(172, 199, 244));
        // Rows from the bottom: white when odd, light blue when even, in
        // both cells; probed at the cells' right ends, past the text.
        for (int i = 0; i < 6; ++i) {
            const int y = u.Dol - i * 16 - 8;
            const QColor tlo = i % 2 ? QColor(Qt::white) : QColor(236, 242, 253);
            EXPECT_EQ(Piksel(obraz, u.Lewa + 145, y), tlo) << i;
            EXPECT_EQ(Piksel(obraz, u.Lewa + 295, y), tlo) << i;
            // The cells' outlines are black.
            EXPECT_LT(Piksel(obraz, u.Lewa + 150, y).lightness(), 128) << i;
        }
        // The margin between block and outline is filled white; past the
        // outline the map shows, and so at a rounded corner's tip.
        const int srodek = (u.Gora + u.Dol) / 2;
        EXPECT_EQ(Piksel(obraz, u.Lewa - 4, srodek), QColor(Qt::white));
        EXPECT_EQ(Piksel(obraz, u.Lewa - 12, srodek), Piksel(mapa, u.Lewa - 12, srodek));
        EXPECT_EQ(Piksel(obraz, u.Prawa - 8 + 2, u.Gora - 8 + 1), QColor(Qt::white));
        EXPECT_EQ(Piksel(obraz, u.Prawa + 8 - 1, u.Gora - 8 + 1), Piksel(mapa, u.Prawa + 7, u.Gora - 7));
        // A quarter of the way from the pointer's base to its tip, it is
        // filled; beside the tip the map shows.
        const int L = u.Lewa - 8, R = u.Prawa + 8;
        const double podstawaX = L + 4.5 * (R - L) / 8;
        const double podstawaY = u.WskaznikWDol ? u.Dol + 8 : u.Gora - 8;
        const int px = int(std::lround(podstawaX + (spot.X - podstawaX) / 4));
        const int py = int(std::lround(podstawaY + (spot.Y - podstawaY) / 4));
        EXPECT_EQ(Piksel(obraz, px, py), QColor(Qt::white));
        EXPECT_EQ(Piksel(obraz, spot.X + 12, spot.Y), Piksel(mapa, spot.X + 12, spot.Y));

        // The outline rebuilt with shapely from its description: inside it,
        // off the rows, only the white fill shows; outside it, the map.
        std::string out, err;
        ASSERT_EQ(
            testsupport::Run(testsupport::Python() + " " +
                                 testsupport::ShellQuote(testsupport::SourcePath("tests/mapview/callout_outline.py")) +
                                 QStringLiteral(" %1 %2 %3 %4 %5 %6 %7 %8 %9")
                                     .arg(u.Lewa)
                                     .arg(u.Gora)
                                     .arg(u.Prawa)
                                     .arg(u.Dol)
                                     .arg(spot.X)
                                     .arg(spot.Y)
                                     .arg(u.WskaznikWDol ? 1 : 0)
                                     .arg(obraz.width())
                                     .arg(obraz.height())
                                     .toStdString(),
                             &out, &err),
            0)
            << err;
        int wewnatrz = 0, zewnatrz = 0, zle = 0;
        for (const QString& wiersz : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts)) {
            const QStringList w = wiersz.split(' ');
            const int x = w[1].toInt(), y = w[2].toInt();
            const bool wSrodku = w[0] == "in";
            (wSrodku ? wewnatrz : zewnatrz)++;
            const QColor oczekiwany = wSrodku ? QColor(Qt::white) : Piksel(mapa, x, y);
            if (Piksel(obraz, x, y) != oczekiwany && ++zle <= 5)
                ADD_FAILURE() << (wSrodku ? "inside" : "outside") << " at " << x << "," << y;
        }
        EXPECT_GT(wewnatrz, 500);
        EXPECT_GT(zewnatrz, 500);
        EXPECT_EQ(zle, 0);
    }

    // Taken off, the map is as before.
    s.manager->UsunEtykietyPodpowiedzi(true);
    EXPECT_EQ(s.Obraz(), mapa);
}

TEST(HoverHints, AtMostFifteenRowsAreDrawn)
{
    HintScene s;
    s.Warstwa("areas");
    const QImage mapa = s.Obraz();
    for (int pola : {20, 10000}) {
        SCOPED_TRACE(pola);
        s.manager->UsunEtykietyPodpowiedzi(false);
        auto e = std::make_unique<TEtykieta>();
        e->Pozycja = s.Map(QPoint(400, 400));
        e->Pola.push_back({"areas", "Warstwa", 0});
        for (int i = 0; i < pola; ++i)
            e->Pola.push_back({QString::number(i), QStringLiteral("P%1").arg(i), 1});
        s.wizualizacja.WizualizacjaEtykiet().Dodaj(std::move(e));
        s.wizualizacja.RysujEtykiety();
        const QImage obraz = s.Obraz();
        const TPoint spot = s.glowna.MapToScreen(s.Etykiety()[0]->Pozycja);
        const TUlozenieEtykiety u = TWizualizacjaEtykiety::Uloz(spot.X, spot.Y, pola + 1, 800);
        ASSERT_EQ(u.Dol - u.Gora, 15 * 16);
        // The title on top of fourteen rows, counted from the bottom row 0:
        // odd rows white, even ones light blue; above it the outline's
        // margin.
        EXPECT_EQ(Piksel(obraz, u.Lewa + 5, u.Gora + 8), QColor(172, 199, 244));
        EXPECT_EQ(Piksel(obraz, u.Lewa + 145, u.Gora + 24), QColor(Qt::white)) << "row 13";
        EXPECT_EQ(Piksel(obraz, u.Lewa + 145, u.Gora + 40), QColor(236, 242, 253)) << "row 12";
        EXPECT_EQ(Piksel(obraz, u.Lewa + 145, u.Dol - 8), QColor(236, 242, 253)) << "row 0";
        EXPECT_EQ(Piksel(obraz, u.Lewa + 145, u.Gora - 4), QColor(Qt::white));
        EXPECT_EQ(Piksel(obraz, u.Lewa + 145, u.Gora - 14), Piksel(mapa, u.Lewa + 145, u.Gora - 14));
    }
    // A label whose point has left the view is not drawn.
    s.manager->UsunEtykietyPodpowiedzi(false);
    auto e = std::make_unique<TEtykieta>();
    e->Pozycja = GisPoint(5000, 5000);
    e->Pola.push_back({"areas", "Warstwa", 0});
    s.wizualizacja.WizualizacjaEtykiet().Dodaj(std::move(e));
    EXPECT_EQ(s.Obraz(), mapa);
}
