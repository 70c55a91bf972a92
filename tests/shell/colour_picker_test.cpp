// The colour picker: the hue-saturation-luminance surface against Python's
// colorsys, the hexagon's pick reaching the swatch and the bound combo, the
// frame's loading rules, the dialog's Cancel, and the drop-down panels
// sharing one frame.
#include "shell/colour_picker.h"

#include "shell/colour_surfaces.h"
#include "shell/drop_down_button.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>

namespace {

QColor Kolor(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

struct Probka {
    QPoint punkt;
    double h, l, s;
};

// colorsys.hls_to_rgb of each sample, as 0..255 channels.
std::vector<QColor> Colorsys(const std::vector<Probka>& probki)
{
    std::ostringstream skrypt;
    skrypt << "import colorsys\nfor h, l, s in [";
    for (const Probka& p : probki)
        skrypt << "(" << p.h << "," << p.l << "," << p.s << "),";
    skrypt << "]:\n    print(' '.join(str(round(c * 255)) for c in colorsys.hls_to_rgb(h, l, s)))\n";
    std::string wynik;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " -c " + testsupport::ShellQuote(skrypt.str()), &wynik), 0);
    std::istringstream linie(wynik);
    std::vector<QColor> kolory;
    int r, g, b;
    while (linie >> r >> g >> b)
        kolory.emplace_back(r, g, b);
    return kolory;
}

void BliskiKolor(const QColor& a, const QColor& b, const std::string& gdzie)
{
    EXPECT_LE(std::abs(a.red() - b.red()), 1) << gdzie;
    EXPECT_LE(std::abs(a.green() - b.green()), 1) << gdzie;
    EXPECT_LE(std::abs(a.blue() - b.blue()), 1) << gdzie;
}

TEST(ColourPickerTest, HslSurfaceShowsAndPicksColorsysColours)
{
    uitest::EnsureApp();
    THSLColorPicker picker;
    picker.SetSelectedColor(0x202020); // the marks stay in the plane's dark grey corner
    const QImage obraz = picker.grab().toImage();
    const QRect plaszczyzna = picker.Plane();
    const QRect pasek = picker.LuminanceBar();

    // What the plane shows at sampled points: the point's hue and
    // saturation at luminance 1/2.
    std::vector<Probka> probki;
    for (int x : {1, 17, 45, 60, 89, 120, 151, plaszczyzna.width() - 2})
        for (int y : {1, 30, 77, 110, 150})
            probki.push_back({{x, y}, picker.HueAt(x), 0.5, picker.SaturationAt(y)});
    // The bar at sampled heights: the selection's hue and saturation.
    const std::size_t naPasku = probki.size();
    for (int y : {3, 50, 103, 160, pasek.height() - 3})
        probki.push_back({{pasek.center().x(), y}, picker.Hue(), picker.LuminanceAt(y), picker.Saturation()});
    // Picks: a click on the plane keeps the luminance, one on the bar keeps
    // hue and saturation.
    const std::vector<QColor> wzorce = Colorsys(probki);
    ASSERT_EQ(wzorce.size(), probki.size());
    for (std::size_t i = 0; i < probki.size(); ++i)
        BliskiKolor(obraz.pixelColor(probki[i].punkt), wzorce[i],
                    "pixel " + std::to_string(probki[i].punkt.x()) + "," + std::to_string(probki[i].punkt.y()) +
                        (i >= naPasku ? " of the bar" : ""));

    QSignalSpy zmiany(&picker, &THSLColorPicker::Changed);
    std::vector<Probka> wybory;
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(120, 40));
    wybory.push_back({{}, picker.HueAt(120), picker.Luminance(), picker.SaturationAt(40)});
    const std::uint32_t pierwszy = picker.SelectedColor();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(pasek.center().x(), 60));
    wybory.push_back({{}, picker.HueAt(120), picker.LuminanceAt(60), picker.SaturationAt(40)});
    const std::uint32_t drugi = picker.SelectedColor();
    EXPECT_EQ(zmiany.count(), 2);
    const std::vector<QColor> oczekiwane = Colorsys(wybory);
    ASSERT_EQ(oczekiwane.size(), 2u);
    BliskiKolor(Kolor(pierwszy), oczekiwane[0], "plane pick");
    BliskiKolor(Kolor(drugi), oczekiwane[1], "bar pick");
}

TEST(ColourPickerTest, HintTextsNameTheColour)
{
    EXPECT_EQ(TekstPodpowiedziKoloru("RGB(%r, %g, %b)\nHex: #%hex", 0x336699).toStdString(),
              "RGB(153, 102, 51)\nHex: #996633");
    EXPECT_EQ(TekstPodpowiedziKoloru("H: %h S: %s\nHex: %hex", 0x0000FF).toStdString(), "H: 0 S: 255\nHex: FF0000");
    EXPECT_EQ(TekstPodpowiedziKoloru("Luminance: %l", 0xFFFFFF).toStdString(), "Luminance: 255");
}

TEST(ColourPickerTest, HexagonPickReachesSwatchAndComboAtOnce)
{
    uitest::EnsureApp();
    TFR_WyborKoloru ramka;
    ColorDropDownButton combo;
    combo.SetColor(0x123456);
    ramka.SetColorCombo(&combo);
    ramka.show();

    // Setting the colour loads both surfaces and leaves the combo alone.
    ramka.SetWybranyKolor(0x00FF00);
    EXPECT_EQ(ramka.WybranyKolor(), 0x00FF00u);
    EXPECT_EQ(combo.Color(), 0x123456u);
    EXPECT_EQ(ramka.mb_NowyKolor()->palette().color(QPalette::Window), QColor(0, 255, 0));
    THexaColorPicker* hexa = ramka.HexaColorPicker();
    ASSERT_GE(hexa->SelectedCell(), 0) << "pure green is one of the standard colours";
    EXPECT_EQ(hexa->CellColor(hexa->SelectedCell()), 0x00FF00u);

    // 127 cells of the hexagon and the greys; a click on one is picked.
    ASSERT_EQ(hexa->CellCount(), 127 + THexaColorPicker::kSzarosci);
    for (int komorka : {0, 7, 60, 126, 127 + 5}) {
        QTest::mouseClick(hexa, Qt::LeftButton, {}, hexa->CellCenter(komorka));
        EXPECT_EQ(hexa->CellAt(hexa->CellCenter(komorka)), komorka);
        EXPECT_EQ(ramka.WybranyKolor(), hexa->CellColor(komorka)) << komorka;
        EXPECT_EQ(combo.Color(), hexa->CellColor(komorka)) << komorka;
    }
    EXPECT_EQ(hexa->CellColor(0), 0xFFFFFFu) << "the centre is white";
    EXPECT_EQ(hexa->CellColor(127 + THexaColorPicker::kSzarosci - 1), 0u) << "the greys end in black";

    // A tab change shows the swatch's colour on both surfaces, reporting nothing.
    QSignalSpy hsl(ramka.HSLColorPicker1(), &THSLColorPicker::Changed);
    ramka.cxPageControl1()->setCurrentIndex(1);
    EXPECT_EQ(ramka.HSLColorPicker1()->SelectedColor(), hexa->CellColor(127 + 5));
    EXPECT_EQ(hsl.count(), 0);
    // A pick on the second surface goes the same way.
    QTest::mouseClick(ramka.HSLColorPicker1(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(ramka.WybranyKolor(), ramka.HSLColorPicker1()->SelectedColor());
    EXPECT_EQ(combo.Color(), ramka.WybranyKolor());
    ramka.cxPageControl1()->setCurrentIndex(0);
    EXPECT_EQ(hexa->SelectedColor(), ramka.WybranyKolor());

    // A system colour is kept as it is and shown through the kernel's colours.
    ramka.SetWybranyKolor(0xFF000009);
    EXPECT_EQ(ramka.WybranyKolor(), 0xFF000009u);
}

TEST(ColourPickerTest, DialogCancelLeavesTheCallersColour)
{
    uitest::EnsureApp();
    for (const bool ok : {false, true}) {
        TF_WyborKoloru dialog;
        EXPECT_EQ(dialog.windowTitle(), "Wybor koloru");
        dialog.SetWybranyKolor(0x0000FF);
        std::uint32_t kolorWywolujacego = 0x0000FF;
        QTimer::singleShot(0, &dialog, [&dialog, ok] {
            THexaColorPicker* hexa = dialog.FR_WyborKoloru1()->HexaColorPicker();
            QTest::mouseClick(hexa, Qt::LeftButton, {}, hexa->CellCenter(40));
            QPushButton* przycisk = dialog.findChild<QPushButton*>(ok ? "cxButtonOK" : "cxButtonAnuluj");
            ASSERT_NE(przycisk, nullptr);
            EXPECT_EQ(przycisk->text(), ok ? "OK" : "Anuluj");
            przycisk->click();
        });
        if (dialog.exec() == mrOk)
            kolorWywolujacego = dialog.WybranyKolor();
        const std::uint32_t wybrany = dialog.FR_WyborKoloru1()->HexaColorPicker()->CellColor(40);
        EXPECT_EQ(kolorWywolujacego, ok ? wybrany : 0x0000FFu);
    }
}

TEST(ColourPickerTest, EveryPanelShowsTheSharedFrameWhenItDropsDown)
{
    uitest::EnsureApp();
    QWidget okno;
    TP_WyborKoloru pierwszy(&okno);
    EXPECT_FALSE(pierwszy.isVisible());
    EXPECT_EQ(pierwszy.pos(), QPoint(-800, -800));
    TFR_WyborKoloru* ramka = pierwszy.Ramka();
    EXPECT_EQ(pierwszy.size(), ramka->size() + QSize(2, 2));
    EXPECT_EQ(ramka->size(), QSize(233, 302));

    // A second panel (the print window's) takes the frame when it is made:
    // still one frame for all.
    TP_WyborKoloru drugi(&okno);
    EXPECT_EQ(drugi.WspolnaRamka(), ramka);
    EXPECT_EQ(ramka->parentWidget(), &drugi);

    // The first panel drops down again under its combo: the frame comes
    // back into it and the colour picked goes into that combo.
    ColorDropDownButton combo(&okno);
    combo.SetColor(0x0000FF);
    combo.SetDropDownWindow([&] { return &pierwszy; });
    QSignalSpy zamkniecia(&combo, &DropDownWindowButton::CloseUp);
    QObject::connect(&combo, &DropDownWindowButton::DropDown, &okno, [&] {
        pierwszy.SetColorCombo(&combo);
        pierwszy.SetWybranyKolor(combo.Color());
    });
    okno.show();
    combo.OpenDropDown();
    EXPECT_TRUE(pierwszy.isVisible());
    EXPECT_EQ(ramka->parentWidget(), &pierwszy);
    EXPECT_TRUE(ramka->isVisible());
    EXPECT_EQ(combo.OpenWindow(), &pierwszy);
    THexaColorPicker* hexa = ramka->HexaColorPicker();
    QTest::mouseClick(hexa, Qt::LeftButton, {}, hexa->CellCenter(20));
    EXPECT_EQ(combo.Color(), hexa->CellColor(20));
    QTest::keyClick(&pierwszy, Qt::Key_Escape);
    EXPECT_FALSE(pierwszy.isVisible());
    EXPECT_EQ(zamkniecia.count(), 1);
    EXPECT_EQ(pierwszy.WybranyKolor(), hexa->CellColor(20));

    // And the second panel, dropped down, holds it again.
    drugi.show();
    EXPECT_EQ(ramka->parentWidget(), &drugi);
    EXPECT_TRUE(ramka->isVisible());
    drugi.hide();
    EXPECT_EQ(zamkniecia.count(), 1) << "the second panel is no window of the combo's";
}

TEST(ColourPickerTest, PanelWithoutItsFrameMakesANewOne)
{
    uitest::EnsureApp();
    QWidget okno;
    auto pierwszy = std::make_unique<TP_WyborKoloru>(&okno);
    TP_WyborKoloru drugi(&okno);
    pierwszy->Ramka();
    pierwszy.reset(); // the frame went with the panel that held it
    EXPECT_EQ(drugi.WspolnaRamka(), nullptr);
    drugi.SetWybranyKolor(0x00FFFF);
    ASSERT_NE(drugi.WspolnaRamka(), nullptr);
    EXPECT_EQ(drugi.WybranyKolor(), 0x00FFFFu);
}

} // namespace
