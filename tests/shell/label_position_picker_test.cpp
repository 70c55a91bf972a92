// The label-position picker: its cells and their bits, the click that
// writes the labels at once, and what it keeps of a set it cannot show.
#include "shell/label_position_picker.h"

#include "model/report/layer_styles.h"
#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/ui/ui_test_app.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using P = TGIS_LabelPositions;

std::uint16_t Bity(P p) { return p.ToBits(); }

// Cell i stands for bit 1 << i, row by row from the upper left: cell 0 is 1, cell 4 in the centre
// is 16 and cell 8 at the lower right is 256.
TEST(LabelPositionPickerTest, CellsStandForThePositionsInBitOrder)
{
    // Qt needs its application object before the first widget is made.
    uitest::EnsureApp();
    TFR_PozycjaEtykiety ramka;
    EXPECT_EQ(ramka.size(), QSize(122, 123));
    const struct {
        const char* panel;
        TGIS_LabelPosition pozycja;
        std::uint16_t bit;
    } tabela[] = {
        {"Panel_GoraLewy", gisLabelPositionUpLeft, 1},
        {"Panel_GoraSrodek", gisLabelPositionUpCenter, 2},
        {"Panel_GoraPrawy", gisLabelPositionUpRight, 4},
        {"Panel_SrodekLewy", gisLabelPositionMiddleLeft, 8},
        {"Panel_SrodekSrodek", gisLabelPositionMiddleCenter, 16},
        {"Panel_SrodekPrawy", gisLabelPositionMiddleRight, 32},
        {"Panel_DolLewy", gisLabelPositionDownLeft, 64},
        {"Panel_DolSrodek", gisLabelPositionDownCenter, 128},
        {"Panel_DolPrawy", gisLabelPositionDownRight, 256},
    };
    const QColor przycisk = ramka.palette().color(QPalette::Button);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(tabela[i].panel);
        EXPECT_EQ(ramka.Panel(i)->objectName(), tabela[i].panel);
        EXPECT_EQ(ramka.Panel(i)->size(), QSize(34, 34));
        EXPECT_EQ(ramka.Image(i)->pixmap().size(), QSize(32, 32));
        // Each call replaces the former choice: in round i, cell i - 1 must be back to the button
        // colour, or the inner loop fails.
        ramka.UstawPozycje(P{tabela[i].pozycja});
        EXPECT_EQ(Bity(ramka.PobierzPozycje()), tabela[i].bit);
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(ramka.Panel(j)->palette().color(QPalette::Window), j == i ? QColor(Qt::blue) : przycisk);
    }
    // Each picture is its own.
    for (int i = 1; i < 9; ++i)
        EXPECT_NE(ramka.Image(i)->pixmap().toImage(), ramka.Image(0)->pixmap().toImage());
    // 0x1FF is 511, the sum of the nine bits from 1 to 256, so every cell is on together.
    ramka.UstawPozycje(P::FromBits(0x1FF));
    EXPECT_EQ(Bity(ramka.PobierzPozycje()), 0x1FF);
}

TEST(LabelPositionPickerTest, ClickWritesTheLabelsAtOnceAndShowsWhatTheyHold)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}}, {});
    TEtykiety& etykiety = *db.layer->GetEtykiety();
    etykiety.SetPozycjeWzgledemKsztaltu(P{gisLabelPositionUpCenter});
    TFR_PozycjaEtykiety ramka;
    ramka.UstawEtykiety(&etykiety);
    ramka.UstawPozycje(etykiety.GetPozycjeWzgledemKsztaltu());
    ramka.show();

    // The point is the middle of the 32 by 32 picture. Cell 8 adds 256 to the 2 already there,
    // giving 258, and a second click on it takes the bit off again.
    QTest::mouseClick(ramka.Image(8), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), 2 | 256);
    QTest::mouseClick(ramka.Image(3), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), 2 | 8 | 256);
    QTest::mouseClick(ramka.Image(8), Qt::LeftButton, {}, QPoint(16, 16));
    QTest::mouseClick(ramka.Image(3), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), 2);

    // The last cell taken off: the labels stand above the shape again, and
    // the grid shows so rather than no cell at all.
    QTest::mouseClick(ramka.Image(1), Qt::LeftButton, {}, QPoint(16, 16));
    // An empty set becomes bit 2 again. The picker must end with what the labels hold, since its
    // own toggle alone would leave cell 1 off.
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), 2);
    EXPECT_TRUE(ramka.Wybrana(1));
    EXPECT_EQ(Bity(ramka.PobierzPozycje()), 2);

    // Without labels a click only toggles the cell.
    ramka.UstawEtykiety(nullptr);
    // The picker's choice goes from 2 to 3 here, while the detached labels keep their 2.
    QTest::mouseClick(ramka.Image(0), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(Bity(ramka.PobierzPozycje()), 1 | 2);
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), 2);
}

TEST(LabelPositionPickerTest, PlacesWithoutACellAreKeptThroughClicks)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}}, {});
    TEtykiety& etykiety = *db.layer->GetEtykiety();
    // Flowing labels and a bit no position has, as a report file may hold.
    const std::uint16_t bezKomorki = (1u << gisLabelPositionFlow) | 0x4000;
    // Raw bits are set because 0x4000 belongs to no position. A click that wrote only the nine
    // cells would erase both this bit and the flowing one.
    etykiety.SetPozycjeBity(16 | bezKomorki);
    TFR_PozycjaEtykiety ramka;
    ramka.UstawEtykiety(&etykiety);
    ramka.UstawPozycje(etykiety.GetPozycjeWzgledemKsztaltu());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ramka.Wybrana(i), i == 4) << "only the centre shows";
    // The handler is called directly with the cell's index, so the frame need not be shown and no
    // mouse event is sent.
    ramka.Image1Click(0);
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), 1 | 16 | bezKomorki);
    ramka.Image1Click(0);
    // With cell 4 off too, the fallback to bit 2 that an empty set gets must not happen: the kept
    // bits mean the set is not empty.
    ramka.Image1Click(4);
    // No cell left, but flowing labels still: the labels keep them alone.
    EXPECT_EQ(Bity(etykiety.GetPozycjeWzgledemKsztaltu()), bezKomorki);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(ramka.Wybrana(i));
}

TEST(LabelPositionPickerTest, PanelsShareOneFrame)
{
    uitest::EnsureApp();
    // Declared before its child panels so that it is destroyed after them; the other way round,
    // the parent would delete objects that live on the stack.
    QWidget okno;
    TP_PozycjaEtykiety pierwszy(&okno);
    TP_PozycjaEtykiety drugi(&okno);
    EXPECT_EQ(pierwszy.pos(), QPoint(-800, -800));
    TFR_PozycjaEtykiety* ramka = pierwszy.Ramka();
    EXPECT_EQ(drugi.Ramka(), ramka);
    // Two pixels more each way than the frame's own 122 by 123.
    EXPECT_EQ(drugi.size(), QSize(124, 125));
    pierwszy.UstawPozycje(P{gisLabelPositionDownLeft});
    EXPECT_EQ(ramka->parentWidget(), &pierwszy);
    // Set through the first panel and read through the second: the choice lives in the shared
    // frame, so what one panel sets is what the other reports.
    EXPECT_EQ(Bity(drugi.PobierzPozycje()), 64);
}

} // namespace
