// The legend window: a panel for every layer with a legend, in order, with
// its picture; the open panel kept across a refill while its layer keeps
// its name; the panels' fitting; fading, the command unchecked on hiding
// and the placement kept.
#include "shell/legend_window.h"

#include "kernel/gdi.h"
#include "maps/legend_drawing.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "support/ui/settings_fixture.h"
#include "ui_base/settings_store.h"
#include "shell/side_bar.h"
#include "support/ui/ui_test_app.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class Legend : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        raport_ = raporty_.DodajRaport();
    }
    TWarstwaCollectionItem* Warstwa(const std::string& nazwa, const std::string& tytul)
    {
        TWarstwaCollectionItem* w = raport_->GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        w->GetFormaWizualizacji()->TytulMapy = tytul;
        return w;
    }
    std::vector<std::string> Naglowki(const TF_Legenda& okno) const
    {
        std::vector<std::string> n;
        for (int i = 0; i < okno.mxSideBarPro_Legenda()->Liczba(); ++i)
            n.push_back(okno.mxSideBarPro_Legenda()->Pozycja(i)->Naglowek().toStdString());
        return n;
    }

    uitest::UstawieniaTestowe ustawienia_;
    TRaportyCollection raporty_;
    TRaportCollectionItem* raport_ = nullptr;
};

int Ciemne(const QImage& obraz)
{
    int n = 0;
    for (int y = 0; y < obraz.height(); ++y)
        for (int x = 0; x < obraz.width(); ++x)
            n += qGray(obraz.pixel(x, y)) < 128;
    return n;
}

TEST_F(Legend, APanelForEachLayerWithALegendInOrder)
{
    TF_Legenda okno(nullptr, nullptr);
    EXPECT_EQ(okno.windowTitle(), "Legenda");
    // Kept above the main window by being its own, never above every window.
    EXPECT_FALSE(okno.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(okno.windowFlags() & Qt::Tool);
    EXPECT_TRUE(okno.windowFlags() & Qt::Tool);
    EXPECT_EQ(okno.size(), QSize(253, 452));
    EXPECT_EQ(okno.pos(), QPoint(68, 304));
    EXPECT_EQ(okno.AktualnyRaport(), nullptr);

    Warstwa("Gminy", "Ludność gmin");
    Warstwa("Drogi", "");
    Warstwa("Powiaty", "Powierzchnia powiatów w kilometrach kwadratowych, stan na koniec roku");
    okno.PokazLegende(raport_);
    EXPECT_EQ(okno.AktualnyRaport(), raport_);
    EXPECT_EQ(Naglowki(okno), (std::vector<std::string>{"Gminy", "Powiaty"}));
    // Each picture as wide as its panel shows it, as tall as its legend, and
    // drawn.
    const int szerokosc = okno.mxSideBarPro_Legenda()->SzerokoscObszaru() - 6;
    for (int i = 0; i < 2; ++i) {
        TObrazLegendy* obraz = okno.ObrazPozycji(i);
        ASSERT_NE(obraz, nullptr);
        QImage miara(szerokosc, 10, QImage::Format_RGB32);
        TGIS_GDI plotno(&miara);
        plotno.Font.SetName("Arial");
        plotno.Font.SetStyle(0);
        plotno.Font.SetSize(8);
        EXPECT_EQ(obraz->Obraz().height(), TLegendaFunkcjeRysujace::WysokoscLegendy(
                                               raport_->GetWarstwy()->PobierzWarstwe(i == 0 ? 0 : 2), plotno));
        EXPECT_EQ(obraz->Obraz().width(), szerokosc);
        EXPECT_GT(Ciemne(obraz->Obraz()), 20);
    }
    EXPECT_GT(okno.ObrazPozycji(1)->Obraz().height(), okno.ObrazPozycji(0)->Obraz().height()) << "a wrapped title";

    // No report: no panel.
    okno.PokazLegende(nullptr);
    EXPECT_TRUE(Naglowki(okno).empty());
    EXPECT_EQ(okno.AktualnyRaport(), nullptr);
}

TEST_F(Legend, TheOpenPanelStaysOpenWhileItsLayerKeepsItsName)
{
    TF_Legenda okno(nullptr, nullptr);
    Warstwa("Gminy", "Ludność");
    TWarstwaCollectionItem* powiaty = Warstwa("Powiaty", "Powierzchnia");
    okno.show();
    okno.PokazLegende(raport_);
    // The user opens the second panel.
    okno.mxSideBarPro_Legenda()->Pozycja(1)->PrzyciskNaglowka()->click();
    EXPECT_EQ(okno.mxSideBarPro_Legenda()->Otwarta(), 1);
    EXPECT_TRUE(okno.mxSideBarPro_Legenda()->Pozycja(1)->Obszar()->isVisible());
    EXPECT_FALSE(okno.mxSideBarPro_Legenda()->Pozycja(0)->Obszar()->isVisible());

    // A layer before it loses its legend: the panel of the same name opens.
    raport_->GetWarstwy()->PobierzWarstwe(0)->GetFormaWizualizacji()->TytulMapy.clear();
    okno.PokazLegende(raport_);
    EXPECT_EQ(Naglowki(okno), (std::vector<std::string>{"Powiaty"}));
    EXPECT_EQ(okno.mxSideBarPro_Legenda()->Otwarta(), 0);

    powiaty->SetNazwa("Okręgi");
    okno.PokazLegende(raport_);
    EXPECT_EQ(Naglowki(okno), (std::vector<std::string>{"Okręgi"}));
    EXPECT_EQ(okno.mxSideBarPro_Legenda()->Otwarta(), -1);
}

// The window opens the panel it remembers by its layer's name and no
// other: with none remembered every panel stays closed; with one
// remembered exactly that one is open after a refill, also when a layer
// added before it moves it down.
TEST_F(Legend, ARefillOpensOnlyTheRememberedPanel)
{
    Warstwa("Gminy", "Ludność");
    Warstwa("Powiaty", "Powierzchnia");
    Warstwa("Miasta", "Stolice");
    const std::vector<std::string> nazwy = {"Gminy", "Powiaty", "Miasta"};
    for (int zapamietana = -1; zapamietana < 3; ++zapamietana) {
        SCOPED_TRACE(zapamietana < 0 ? std::string("none remembered") : nazwy[std::size_t(zapamietana)]);
        TF_Legenda okno(nullptr, nullptr);
        okno.show();
        okno.PokazLegende(raport_);
        TPasekBoczny* pasek = okno.mxSideBarPro_Legenda();
        ASSERT_EQ(pasek->Liczba(), 3);
        if (zapamietana >= 0)
            pasek->Pozycja(zapamietana)->PrzyciskNaglowka()->click();
        const auto otwarte = [&] {
            QApplication::processEvents();
            std::vector<std::string> o;
            for (int i = 0; i < pasek->Liczba(); ++i)
                if (pasek->Pozycja(i)->Obszar()->isVisible())
                    o.push_back(pasek->Pozycja(i)->Naglowek().toStdString());
            return o;
        };
        const std::vector<std::string> oczekiwane =
            zapamietana < 0 ? std::vector<std::string>{} : std::vector<std::string>{nazwy[std::size_t(zapamietana)]};
        okno.PokazLegende(raport_);
        EXPECT_EQ(otwarte(), oczekiwane);
        // A layer with a legend added in front of the others.
        TWarstwaCollectionItem* nowa = Warstwa("Drogi", "Sieć dróg");
        nowa->SetIndex(0);
        okno.PokazLegende(raport_);
        ASSERT_EQ(pasek->Liczba(), 4);
        EXPECT_EQ(pasek->Pozycja(0)->Naglowek(), "Drogi");
        EXPECT_EQ(otwarte(), oczekiwane);
        EXPECT_EQ(pasek->Otwarta(), zapamietana < 0 ? -1 : zapamietana + 1);
        raport_->GetWarstwy()->Delete(0);
    }
}

TEST_F(Legend, APanelsScrollBoxFillsItsArea)
{
    TF_Legenda okno(nullptr, nullptr);
    Warstwa("Gminy", "Ludność");
    okno.PokazLegende(raport_);
    TPozycjaPaska* pozycja = okno.mxSideBarPro_Legenda()->Pozycja(0);
    TF_Legenda::UstawPelenRozmiarKontrlokiAfterDrawItem(*pozycja, QRect(0, 0, 240, 300));
    QWidget* pudelko = pozycja->Kontrolka();
    EXPECT_EQ(pudelko->geometry(), QRect(1, 0, 238, 293));
    EXPECT_EQ(okno.ObrazPozycji(0)->width(), 234);
    // Shown and opened, the bar lays the area out and the box follows it.
    okno.show();
    okno.mxSideBarPro_Legenda()->Otworz(0);
    QApplication::processEvents();
    const QRect obszar = pozycja->Obszar()->rect();
    EXPECT_EQ(pudelko->geometry(), QRect(1, 0, obszar.width() - 2, obszar.height() - 7));
}

TEST_F(Legend, FadesWhenInactiveUnchecksItsCommandAndKeepsItsPlace)
{
    TMagazynUstawien magazyn;
    QAction akcja;
    akcja.setCheckable(true);
    akcja.setChecked(true);
    {
        TF_Legenda okno(&akcja, &magazyn);
        okno.show();
        QEvent zmiana(QEvent::ActivationChange);
        QApplication::sendEvent(&okno, &zmiana);
        EXPECT_EQ(okno.AlphaBlendValue(), okno.isActiveWindow() ? 255 : 100);
        EXPECT_DOUBLE_EQ(okno.windowOpacity(), okno.AlphaBlendValue() / 255.0);
        EXPECT_TRUE(akcja.isChecked());
        okno.setGeometry(120, 130, 260, 400);
        okno.close();
        EXPECT_FALSE(akcja.isChecked());
    }
    TF_Legenda okno(nullptr, &magazyn);
    EXPECT_EQ(okno.geometry(), QRect(120, 130, 260, 400));
}

} // namespace
