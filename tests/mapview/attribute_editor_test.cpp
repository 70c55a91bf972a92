// The attribute editor on the pyshp grid of selection_fixtures.py, read
// through its own table: what the grid shows, the key filter and the checks
// of the value cells, the OK rule, and what OK leaves on the object.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <cmath>

#include "mapview/attribute_editor.h"
#include "model/report/derived_fields.h"
#include "model/sources/data_source.h"
#include "selection_scene.h"
#include "support/polish_locale.h"

namespace {

using selectiontest::Scene;

// A data source that turns down each change of a record: it gives a message and returns false. It
// lets a test see what the dialog does when the store refuses.
class ZrodloOdmawiajace : public TMapaZrodloDanych {
public:
    bool ZmienRekord(int32_t) override
    {
        PokazInformacje("Zmiana odrzucona");
        return false;
    }
};

// The scene is built first, then the locale, and the dialog last; they are torn down in the
// reverse order. The dialog thus lives wholly within the scene and the Polish locale, so its
// member should stay the last one.
struct Dialog : Scene {
    // Decimal comma and day.month.year, whatever the system's locale.
    testsupport::PolskaLokalizacja polski;
    TWarstwaCollectionItem* Layer(bool odmawiajace = false)
    {
        if (!odmawiajace)
            return Warstwa("areas");
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa("areas");
        w->SetSciezkaDoPliku(Shp("areas"));
        // The refusing source is put in before the layer is loaded, so the layer works with it
        // from the start. The ordinary path above takes the scene's ready layer instead.
        w->UstawZrodloDanych(std::make_unique<ZrodloOdmawiajace>());
        w->PobierzWarstweGIS()->Path = Shp("areas");
        w->Zaladuj();
        return w;
    }
    void Open(TWarstwaCollectionItem* w, int uid, bool nowy = false)
    {
        // The layer, the object and the new-object flag are set before the window is shown, and
        // the pending events are then handled so that the tests meet a filled grid.
        okno.Warstwa = w;
        okno.Uid = uid;
        okno.NowyObiekt = nowy;
        okno.show();
        QApplication::processEvents();
    }
    int Row(const std::string& field)
    {
        const auto& rows = okno.Model().Wiersze();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].NazwaPola == field)
                return int(i);
        // A missing field fails the test but doesn't stop it; row 0 is returned only so that the
        // caller has an index to go on with.
        ADD_FAILURE() << field;
        return 0;
    }
    QModelIndex Cell(const std::string& field)
    {
        // The index belongs to the rows the model holds now, so it is asked for after Open and not
        // kept from before.
        return okno.Model().index(Row(field), TModelAtrybutow::KolumnaWartosc);
    }
    // The line editor of the field's value cell, open.
    QLineEdit* Edit(const std::string& field)
    {
        okno.Siatka()->setCurrentIndex(Cell(field));
        okno.Siatka()->edit(Cell(field));
        QApplication::processEvents();
        // An editor closed earlier may still be among the children, waiting for its deferred
        // deletion, so only a visible one counts as the open editor.
        for (QLineEdit* e : okno.Siatka()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        ADD_FAILURE() << "no editor for " << field;
        return nullptr;
    }
    TFEdycjaDanych okno;
};

TEST(AttributeEditor, RowsFollowTheFieldsAndShowNullsAsEmptyValues)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer();
    d.Open(w, 8);
    EXPECT_EQ(d.okno.windowTitle(), QString("Edycja atrybutów"));
    const auto& rows = d.okno.Model().Wiersze();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].NazwaPola, "NAZWA");
    EXPECT_EQ(rows[0].Wartosc, "Obszar 8");
    EXPECT_EQ(rows[1].Wartosc, "80");
    // Record 8 has no DATA. The empty date is shown as 1.01.1900, with no leading zero on the day,
    // and not as a blank.
    EXPECT_EQ(rows[3].Wartosc, "1.01.1900");
    EXPECT_TRUE(d.okno.Siatka()->isColumnHidden(TModelAtrybutow::KolumnaNazwaPola));
    EXPECT_EQ(d.okno.Siatka()->columnWidth(0), 110);
    EXPECT_EQ(d.okno.Siatka()->columnWidth(1), 200);
    // The column with the names can't be edited even in an ordinary row.
    EXPECT_FALSE(d.okno.Model().flags(d.okno.Model().index(0, 0)) & Qt::ItemIsEditable);
}

TEST(AttributeEditor, ADerivedRowIsTealAndCannotBeEdited)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer();
    // The cast holds because the item is created from the very class it is cast to.
    auto* f = static_cast<TPoleKalkulowalneCollectionItem*>(
        w->GetZrodloDanych()->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    f->SetNazwa("PODWOJNY");
    f->SetTypGIS(gisFieldTypeFloat);
    f->GetFormula()->SetText("KOD * 2");
    // The count already includes the new field, so this places it after the fields that were there
    // before. All of it happens before Open, so the dialog shows the field as a row.
    f->KolejnoscWyznaczania = w->GetZrodloDanych()->GetPola()->Count();
    d.Open(w, 8);
    const int wiersz = d.Row("PODWOJNY");
    const int zwykly = d.Row("KOD");
    EXPECT_FALSE(d.okno.Model().flags(d.Cell("PODWOJNY")) & Qt::ItemIsEditable);
    // The model itself refuses the value, so the rule doesn't rest on the grid honouring the flag.
    EXPECT_FALSE(d.okno.Model().setData(d.Cell("PODWOJNY"), "3"));
    EXPECT_TRUE(d.okno.Model().flags(d.Cell("KOD")) & Qt::ItemIsEditable);
    // What the grid paints: the end of each cell of the derived row in
    // teal, the ordinary row's not.
    QTableView* siatka = d.okno.Siatka();
    // The highlight of a selected or current cell would cover the colour to be measured.
    siatka->clearSelection();
    siatka->setCurrentIndex(QModelIndex());
    QApplication::processEvents();
    const QImage obraz = siatka->viewport()->grab().toImage();
    const QColor teal(0, 128, 128);
    for (int kolumna : {0, 1}) {
        // Four pixels before the right edge and three below the top, where a short text doesn't
        // reach. Positions are in logical pixels and the image in device pixels: in a column of
        // 110 at the left edge x is 106, read at 212 on a screen with ratio 2.
        const int x = siatka->columnViewportPosition(kolumna) + siatka->columnWidth(kolumna) - 4;
        const auto piksel = [&](int r) {
            return obraz.pixelColor(x * obraz.devicePixelRatio(),
                                    (siatka->rowViewportPosition(r) + 3) * obraz.devicePixelRatio());
        };
        EXPECT_EQ(piksel(wiersz), teal) << kolumna;
        EXPECT_NE(piksel(zwykly), teal) << kolumna;
    }
}

TEST(AttributeEditor, OkIsEnabledForANewObjectOrAfterAnEdit)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer();
    d.Open(w, 1);
    EXPECT_FALSE(d.okno.A_OK()->isEnabled());
    EXPECT_TRUE(d.okno.Model().setData(d.Cell("KOD"), "15"));
    EXPECT_TRUE(d.okno.A_OK()->isEnabled());
    // A second dialog on the same layer, in which nothing is typed: the new-object flag alone must
    // enable OK.
    TFEdycjaDanych nowe;
    nowe.Warstwa = w;
    nowe.Uid = 2;
    nowe.NowyObiekt = true;
    nowe.show();
    QApplication::processEvents();
    EXPECT_TRUE(nowe.A_OK()->isEnabled());
}

// A new object's numbers are not held until the user types them, and the
// table gets blanks for them: the editor shows them blank, not as 0, and
// OK without typing leaves them so.
TEST(AttributeEditor, ANewObjectsNumbersShowBlankAsTheyAreSaved)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer();
    TGIS_Shape* s = w->PobierzWarstweGIS()->CreateShape(gisShapeTypePolygon);
    s->AddPart();
    for (const TGIS_Point& p : {GisPoint(0, 0), GisPoint(0, 50), GisPoint(50, 50), GisPoint(50, 0)})
        s->AddPoint(p);
    const int uid = s->Uid;
    d.Open(w, uid, true);
    EXPECT_EQ(d.okno.Model().Wiersze()[d.Row("WARTOSC")].Wartosc, "");
    // OK works here without an edit because the object was opened as new.
    d.okno.A_OK()->trigger();
    // The stored value is read past the shape. Null and empty both count as blank; a 0 would not.
    EXPECT_TRUE(w->PobierzWarstweGIS()->GetFieldByUidRaw(uid, "WARTOSC").IsNull() ||
                w->PobierzWarstweGIS()->GetFieldByUidRaw(uid, "WARTOSC").IsEmpty());
}

TEST(AttributeEditor, KeysAreFilteredAndBadTextsAreRefusedWithTheirMessage)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer();
    d.Open(w, 1);
    EXPECT_EQ(d.okno.Model().Wiersze()[d.Row("WARTOSC")].Wartosc, "1,25");
    // In a decimal cell the comma, the point and a minus pass; a letter
    // does not.
    QLineEdit* f = d.Edit("WARTOSC");
    ASSERT_TRUE(f);
    f->clear();
    // The filter judges single keys, not the text they make: only the letter is dropped, and
    // "-3.5,7" stays although it is no number. Escape then leaves the cell without the check.
    QTest::keyClicks(f, "-3.5a,7");
    EXPECT_EQ(f->text(), QString("-3.5,7"));
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_TRUE(d.okno.Model().setData(d.Cell("WARTOSC"), "35,7"));
    EXPECT_EQ(d.okno.Model().Wiersze()[d.Row("WARTOSC")].Wartosc, "35,7");
    // A letter typed into an integer cell is dropped.
    QLineEdit* e = d.Edit("KOD");
    ASSERT_TRUE(e);
    e->clear();
    QTest::keyClicks(e, "1a2");
    EXPECT_EQ(e->text(), QString("12"));
    // Pasted letters pass the filter and meet the check on leaving.
    e->setText("abc");
    QTest::keyClick(e, Qt::Key_Return);
    ASSERT_FALSE(d.ui.Komunikaty.empty());
    EXPECT_EQ(d.ui.Komunikaty.back().Tekst, "Niepoprawna wartość \"abc\"!");
    EXPECT_EQ(d.okno.Model().Wiersze()[d.Row("KOD")].Wartosc, "10");

    // The message is searched for within the one shown, so it may be a whole text or just its
    // telling fragment.
    struct Case {
        const char* field;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"DATA", "2020-13-45", "Błędny format daty: 2020-13-45.\rUżyj następującego formatu: d.MM.yyyy"},
        {"DATA", "31.02.2020", "Błędny format daty: 31.02.2020.\rUżyj następującego formatu: d.MM.yyyy"},
        {"WARTOSC", "1.5,2", "Niepoprawna wartość \"1.5,2\"!"},
        {"WARTOSC", "1-5", "Niepoprawna wartość \"1-5\"!"},
        {"WARTOSC", "1\u00a0000,5", "Niepoprawna wartość"},
        {"KOD", "1e5", "Niepoprawna wartość \"1e5\"!"},
        {"KOD", "1234567", "nie mieści się"},
        {"WARTOSC", "12345678901", "nie mieści się"},
        {"NAZWA", std::string(21, 'x'), "nie mieści się"},
        {"NAZWA", std::string("a\0b", 3), "Niepoprawna wartość"},
        {"FLAGA", "może", "Niepoprawna wartość \"może\"!"},
        {"NAZWA", std::string(1 << 20, 'y'), "nie mieści się"},
    };
    // Each refusal must give exactly one message and leave the value in the grid as it was.
    for (const Case& c : cases) {
        const std::size_t n = d.ui.Komunikaty.size();
        const std::string przed = d.okno.Model().Wiersze()[d.Row(c.field)].Wartosc;
        EXPECT_FALSE(d.okno.Model().setData(d.Cell(c.field), QString::fromStdString(c.text))) << c.field;
        ASSERT_EQ(d.ui.Komunikaty.size(), n + 1) << c.field;
        EXPECT_NE(d.ui.Komunikaty.back().Tekst.find(c.message), std::string::npos) << d.ui.Komunikaty.back().Tekst;
        // The last case is a text of 1048576 characters, so a message that quoted it whole would
        // fail here.
        EXPECT_LT(d.ui.Komunikaty.back().Tekst.size(), 1000u);
        EXPECT_EQ(d.okno.Model().Wiersze()[d.Row(c.field)].Wartosc, przed);
    }
}

// A field whose store keeps NaN (a PostgreSQL floating or numeric column)
// takes NaN and the infinities typed as words and shows them so; any other
// refuses them as before.
TEST(AttributeEditor, NaNIsTypedOnlyWhereTheStoreKeepsIt)
{
    // There is no Dialog in this test, so the decimal comma has to be set up on its own.
    testsupport::PolskaLokalizacja polski;
    TWierszAtrybutu w;
    w.Typ = gisFieldTypeFloat;
    w.Atrybut = "d";
    for (const bool nieLiczby : {false, true}) {
        w.NieLiczby = nieLiczby;
        // Where the words are allowed there is no list of permitted keys, since their letters must
        // get through; elsewhere the list is there.
        EXPECT_EQ(atrybuty::DozwoloneZnaki(w).empty(), nieLiczby);
        for (const char* tekst : {"NaN", "nan", "Infinity", "-Infinity"}) {
            Variant v;
            std::string blad;
            EXPECT_EQ(atrybuty::Przelicz(w, tekst, v, blad), nieLiczby) << tekst;
            if (!nieLiczby) {
                EXPECT_EQ(blad, "Niepoprawna wartość \"" + std::string(tekst) + "\"!");
                continue;
            }
            // Covers NaN and both infinities, as none of them is finite.
            EXPECT_FALSE(std::isfinite(v.AsDouble())) << tekst;
            // Only "nan" begins with a small n, and it is shown as "NaN"; the other three come
            // back just as typed.
            EXPECT_EQ(atrybuty::Tekst(w, v), tekst[0] == 'n' ? "NaN" : tekst);
        }
        Variant v;
        std::string blad;
        // An ordinary number with a comma is read in both passes, whatever the setting.
        EXPECT_TRUE(atrybuty::Przelicz(w, "2,5", v, blad));
        EXPECT_EQ(v.AsDouble(), 2.5);
    }
    // An integer field never holds NaN.
    w.Typ = gisFieldTypeNumber;
    Variant v;
    std::string blad;
    // The setting that allows NaN is still on from the last pass of the loop, so this refusal
    // comes from the type of the field alone.
    EXPECT_FALSE(atrybuty::Przelicz(w, "NaN", v, blad));
}

TEST(AttributeEditor, OkWritesOnlyTheEditedFieldAndAnEmptiedCellStoresNull)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer();
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    // Record 7 has no WARTOSC, 8 no DATA, 9 no FLAGA.
    for (int uid : {7, 8, 9}) {
        // The values before the edit are kept for comparison, because the same shape is read again
        // after OK.
        std::vector<Variant> before;
        for (int i = 0; i < gis->FieldsCount(); ++i)
            before.push_back(gis->GetShape(uid)->GetFieldExAt(i));
        // A fresh dialog for each record, so no edit carries over from one to the next.
        TFEdycjaDanych okno;
        okno.Warstwa = w;
        okno.Uid = uid;
        okno.show();
        QApplication::processEvents();
        const int nazwa = 0;
        ASSERT_TRUE(okno.Model().setData(okno.Model().index(nazwa, 1), "Nowa nazwa"));
        okno.A_OK()->trigger();
        EXPECT_EQ(okno.result(), mrOk);
        TGIS_Shape* s = gis->GetShape(uid);
        EXPECT_EQ(s->GetField("NAZWA").AsString(), "Nowa nazwa");
        // Starts at 1, past the edited name. What is compared is whether a value is Null: a
        // missing date is shown as 1.01.1900, and OK must not store that, nor a 0 for a missing
        // number.
        for (int i = 1; i < gis->FieldsCount(); ++i)
            EXPECT_EQ(s->GetFieldExAt(i).IsNull(), before[std::size_t(i)].IsNull()) << uid << " " << i;
    }
    // Emptying a number cell stores Null there.
    Dialog e;
    // This Dialog lends only its window: it is opened on the layer of the first one, which is why
    // the result is read from the same layer as above.
    e.Open(w, 10);
    ASSERT_TRUE(e.okno.Model().setData(e.Cell("KOD"), ""));
    e.okno.A_OK()->trigger();
    EXPECT_TRUE(gis->GetShape(10)->GetFieldEx("KOD").IsNull());
}

TEST(AttributeEditor, ARefusedChangeKeepsTheDialogAndPutsBackTheValues)
{
    Dialog d;
    TWarstwaCollectionItem* w = d.Layer(true);
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    d.Open(w, 7);
    // Two fields are changed, one Null before and one with a text, so that putting back is seen
    // for both. The Null has to return as Null and not as 0.
    ASSERT_TRUE(d.okno.Model().setData(d.Cell("WARTOSC"), "5"));
    ASSERT_TRUE(d.okno.Model().setData(d.Cell("NAZWA"), "Inna"));
    d.okno.A_OK()->trigger();
    EXPECT_TRUE(d.okno.isVisible());
    // This text comes from the source's own refusal, so the dialog did reach the source before
    // giving up.
    EXPECT_EQ(d.ui.Komunikaty.back().Tekst, "Zmiana odrzucona");
    EXPECT_TRUE(gis->GetShape(7)->GetFieldEx("WARTOSC").IsNull());
    EXPECT_EQ(gis->GetShape(7)->GetField("NAZWA").AsString(), "Obszar 7");
    // The grid keeps what was typed.
    EXPECT_EQ(d.okno.Model().Wiersze()[d.Row("NAZWA")].Wartosc, "Inna");
}

} // namespace
