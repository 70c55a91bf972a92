#pragma once
// The map manager over a shown 800 x 600 main map that shows (0, 0) -
// (1000, 750) at 0.8 pixels a unit, a navigator, the status bar's four
// panels, a recorder of bus posts and module messages, the scriptable user
// interface and one report whose layers are the pyshp shapefiles of
// selection_fixtures.py, read through their own attribute tables. Every
// search shape the manager builds is kept as WKT.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/drawing_fixture.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "mapview/status_bar.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace selectiontest {

using drawingtest::GuiFirst;

inline std::string Fixtures() { return testsupport::SourcePath("tests/mapview/selection_fixtures.py"); }

struct Scene : GuiFirst {
    Scene()
    {
        std::string err;
        if (testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(Fixtures()) + " write " +
                                 testsupport::ShellQuote(dir.path().string()),
                             nullptr, &err) != 0)
            ADD_FAILURE() << "pyshp fixtures: " << err;
        for (TGEVRA_ViewerWnd* v : {&glowna, &nawigator}) {
            v->SetBorderStyle(bsNone);
            v->resize(v == &glowna ? 800 : 200, v == &glowna ? 600 : 150);
            v->show();
        }
        for (int width : {200, 150, 150, 50})
            pasek.DodajPanelTekstowy(width);
        QApplication::processEvents();
        manager = std::make_unique<TManagerMapy>(
            &nawigator, [this](std::uint32_t m, std::uint32_t w, std::uint32_t l) { moduly.emplace_back(m, w, l); },
            &pasek, &glowna);
        manager->UstawKomunikator([this](std::uint8_t f, std::uint8_t k) { posty.emplace_back(f, k); });
        manager->AktualnyRaportDrzewa = [this] { return &raport; };
        manager->AktualnaWarstwaDrzewa = [this] { return aktualna; };
        manager->OnKsztaltWyboru = [this](const TGIS_Shape& s) {
            ksztalty.push_back(s.ExportToWKT());
            if (BladWyszukiwania)
                throw std::runtime_error("Wyszukiwanie przerwane");
        };
        glowna.SetRandomSeed(7);
        // A modal window no test step answers would hang the test: it
        // fails and goes.
        QObject::connect(&straznik, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className();
                modal->close();
            }
        });
        straznik.start(3000);
    }
    ~Scene() { manager.reset(); }

    // A layer of the report over one of the fixtures, on the main map and
    // current; read through the map's own attribute table unless another
    // source is given.
    TWarstwaCollectionItem* Warstwa(const std::string& name, std::unique_ptr<TZrodloDanych> zrodlo = nullptr)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(name);
        w->SetSciezkaDoPliku(Shp(name));
        w->UstawZrodloDanych(zrodlo ? std::move(zrodlo) : std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = Shp(name);
        w->Zaladuj();
        EXPECT_FALSE(w->BladLadowania) << name;
        manager->ZaladujWarstwe(w, true);
        Pokaz();
        aktualna = w;
        manager->UstawAktualnaWarstwe(w);
        return w;
    }
    std::string Shp(const std::string& name) const { return dir.file(name + ".shp"); }
    // (0, 0) - (1000, 750) on the whole main map, painted.
    void Pokaz()
    {
        glowna.SetVisibleExtent(GisExtent(0, 0, 1000, 750));
        glowna.InvalidateAll();
        glowna.viewport()->repaint();
    }
    QWidget* View() { return glowna.viewport(); }
    // The pixel of a map point, as the map shows it now.
    QPoint Px(double x, double y)
    {
        const TPoint p = glowna.MapToScreen(GisPoint(x, y));
        return {p.X, p.Y};
    }
    TGIS_Point Map(const QPoint& p) { return glowna.ScreenToMap(GisIntPoint(p.x(), p.y())); }

    // The selection in its order, and sorted.
    std::vector<int> Selection() const
    {
        std::vector<int> out;
        for (int i = 0; i < manager->Zaznaczenie.GetCount(); ++i)
            out.push_back(manager->Zaznaczenie.Get(i));
        return out;
    }
    std::vector<int> SortedSelection() const
    {
        std::vector<int> out = Selection();
        std::sort(out.begin(), out.end());
        return out;
    }
    // The uids whose shapes carry the selected mark.
    std::vector<int> Marked(TWarstwaCollectionItem* w) const
    {
        std::vector<int> out;
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            if (s->IsSelected)
                out.push_back(s->Uid);
        std::sort(out.begin(), out.end());
        return out;
    }
    int Posts(std::uint8_t flags, std::uint8_t code) const
    {
        return int(std::count(posty.begin(), posty.end(), std::make_pair(flags, code)));
    }
    int Messages(std::uint32_t number) const
    {
        return int(
            std::count_if(moduly.begin(), moduly.end(), [&](const auto& m) { return std::get<0>(m) == number; }));
    }

    // Clicks at the pixel (press and release) with the keys given.
    void Click(const QPoint& p, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(View(), Qt::LeftButton, keys, p);
        QTest::mouseRelease(View(), Qt::LeftButton, keys, p);
    }
    // A double click as Qt delivers it: a click, then the second press,
    // the double click itself, and the release.
    void DoubleClick(const QPoint& p, Qt::KeyboardModifiers keys = {})
    {
        Click(p, keys);
        QTest::mousePress(View(), Qt::LeftButton, keys, p);
        QTest::mouseDClick(View(), Qt::LeftButton, keys, p);
        QTest::mouseRelease(View(), Qt::LeftButton, keys, p);
    }
    void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(View(), Qt::LeftButton, keys, from);
        QTest::mouseMove(View(), (from + to) / 2);
        QTest::mouseMove(View(), to);
        QTest::mouseRelease(View(), Qt::LeftButton, keys, to);
    }

    // Runs the oracle over the cases (a JSON array) and answers its verdicts
    // by case name.
    QJsonObject Judge(const QJsonArray& cases)
    {
        const std::string path = dir.file("cases.json");
        testsupport::WriteFile(path, QJsonDocument(cases).toJson().toStdString());
        std::string out, err;
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(Fixtures()) + " judge " +
                                       testsupport::ShellQuote(path),
                                   &out, &err),
                  0)
            << err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }

    bool BladWyszukiwania = false;
    QTimer straznik;
    FakeUiServices ui;
    testsupport::TempDir dir;
    TGEVRA_ViewerWnd glowna;
    TGEVRA_ViewerWnd nawigator;
    TPasekStatusu pasek;
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* aktualna = nullptr;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> moduly;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> posty;
    std::vector<std::string> ksztalty;
    std::unique_ptr<TManagerMapy> manager;
};

inline std::vector<int> Ints(const QJsonValue& array)
{
    std::vector<int> out;
    for (const QJsonValue& v : array.toArray())
        out.push_back(v.toInt());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace selectiontest
