// The attribute editor refuses, while the user is still in the cell, what
// the field cannot keep: a text with a letter the layer's code page lacks
// (which would fail the whole layer's save later) and a number with more
// decimals than the field holds (which the save would round unseen). Both
// messages name the field; the cell keeps its value, and the layer saves
// with the values that were taken, read back by dbfread.
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTest>

#include "mapview/attribute_editor.h"
#include "model/sources/data_source.h"
#include "selection_scene.h"
#include "support/polish_locale.h"
#include "support/test_support.h"

namespace {

struct Edytor : selectiontest::Scene {
    testsupport::PolskaLokalizacja polski;
    TFEdycjaDanych okno;

    int Row(const std::string& field)
    {
        const auto& rows = okno.Model().Wiersze();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].NazwaPola == field)
                return int(i);
        ADD_FAILURE() << field;
        return 0;
    }
    QModelIndex Cell(const std::string& field) { return okno.Model().index(Row(field), TModelAtrybutow::KolumnaWartosc); }
    // Types the text into the field's cell as a user does and presses Enter.
    void Type(const std::string& field, const std::string& text)
    {
        okno.Siatka()->setCurrentIndex(Cell(field));
        okno.Siatka()->edit(Cell(field));
        QApplication::processEvents();
        QLineEdit* e = nullptr;
        for (QLineEdit* c : okno.Siatka()->viewport()->findChildren<QLineEdit*>())
            if (c->isVisible())
                e = c;
        ASSERT_NE(e, nullptr) << field;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        for (const QChar znak : QString::fromStdString(text))
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(znak), Qt::NoModifier);
        QTest::keyClick(e, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The user gives up the refused text: Escape in the cell.
    void Escape()
    {
        for (QLineEdit* c : okno.Siatka()->viewport()->findChildren<QLineEdit*>())
            if (c->isVisible())
                QTest::keyClick(c, Qt::Key_Escape);
        QApplication::processEvents();
    }
    std::string Value(const std::string& field) { return okno.Model().Wiersze()[std::size_t(Row(field))].Wartosc; }
};

TEST(AttributeEditorUser, TextsTheCodePageLacksAndExtraDecimalsAreRefusedWhenTyped)
{
    Edytor d;
    testsupport::WriteFile(d.dir.file("areas.cpg"), "1250");
    TWarstwaCollectionItem* w = d.Warstwa("areas");
    ASSERT_EQ(w->PobierzWarstweGIS()->GetCodePage(), 1250);
    d.okno.Warstwa = w;
    d.okno.Uid = 1;
    d.okno.show();
    QApplication::processEvents();
    const std::string nazwa = d.Value("NAZWA");
    const std::string wartosc = d.Value("WARTOSC");

    std::size_t n = d.ui.Komunikaty.size();
    d.Type("NAZWA", "Ёлка");
    ASSERT_EQ(d.ui.Komunikaty.size(), n + 1);
    const std::string strona = d.ui.Komunikaty.back().Tekst;
    EXPECT_NE(strona.find("\"NAZWA\""), std::string::npos) << strona;
    EXPECT_NE(strona.find("\"Ё\""), std::string::npos) << strona;
    EXPECT_NE(strona.find("1250"), std::string::npos) << strona;
    d.Escape();
    EXPECT_EQ(d.Value("NAZWA"), nazwa);

    n = d.ui.Komunikaty.size();
    d.Type("WARTOSC", "1,999");
    ASSERT_EQ(d.ui.Komunikaty.size(), n + 1);
    const std::string miejsca = d.ui.Komunikaty.back().Tekst;
    EXPECT_NE(miejsca.find("\"WARTOSC\""), std::string::npos) << miejsca;
    EXPECT_NE(miejsca.find("najwyżej 2"), std::string::npos) << miejsca;
    d.Escape();
    EXPECT_EQ(d.Value("WARTOSC"), wartosc);

    // What the field holds is taken: Polish letters, two decimals.
    n = d.ui.Komunikaty.size();
    d.Type("NAZWA", "Żółć €");
    d.Type("WARTOSC", "1,99");
    EXPECT_EQ(d.ui.Komunikaty.size(), n);
    EXPECT_EQ(d.Value("NAZWA"), "Żółć €");
    EXPECT_EQ(d.Value("WARTOSC"), "1,99");
    d.okno.A_OK()->trigger();
    EXPECT_EQ(d.okno.result(), mrOk);
    ASSERT_TRUE(w->GetZrodloDanych()->ZapiszTrwaleZmiany(false));

    const char* kRead = R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):
    print(r['NAZWA'], '|', r['WARTOSC'], sep='')
    break
)PY";
    testsupport::WriteFile(d.dir.file("read.py"), kRead);
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + d.dir.file("read.py") + " " + d.dir.file("areas.dbf"), &out,
                               &err),
              0)
        << err;
    EXPECT_EQ(out, "Żółć €|1.99\n");
}

// Numbers typed as the user sees them in the program: a decimal comma or
// the system's separator, a minus, whatever separator the system has. Each
// value typed is the value the saved table holds (read by dbfread); a text
// that is no number, or a fraction typed into a whole-number field (KOD,
// N 6,0), is refused with a message and changes nothing: the separator
// reaches the check instead of being dropped, which made "7,5" a silent 75.
TEST(AttributeEditorUser, NumbersTakeACommaOrTheSystemsSeparatorAndAMinus)
{
    struct Wpis {
        const char* pole;
        const char* tekst;
        const char* wDbf; // as dbfread prints the saved value
    };
    const Wpis wpisy[] = {
        {"WARTOSC", "0,5", "0.5"},   {"WARTOSC", "1234,5", "1234.5"}, {"WARTOSC", "0.5", "0.5"},
        {"WARTOSC", "-1,25", "-1.25"}, {"KOD", "-12", "-12"},         {"WARTOSC", "-0.75", "-0.75"},
        {"KOD", "7", "7"},
    };
    struct Odrzucony {
        const char* pole;
        const char* tekst;
    };
    const Odrzucony odrzucone[] = {{"WARTOSC", "12,3,4"}, {"KOD", "7,5"}, {"KOD", "7.5"}};
    const QLocale lokalizacje[] = {QLocale(QLocale::Polish, QLocale::Poland), QLocale::c(),
                                   QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& lokalizacja : lokalizacje) {
        SCOPED_TRACE(lokalizacja.name().toStdString());
        Edytor d;
        QLocale::setDefault(lokalizacja);
        TWarstwaCollectionItem* w = d.Warstwa("areas");
        std::string oczekiwane, pary;
        int uid = 1;
        for (const Wpis& wpis : wpisy) {
            SCOPED_TRACE(wpis.tekst);
            d.okno.Warstwa = w;
            d.okno.Uid = uid;
            d.okno.show();
            QApplication::processEvents();
            const std::size_t n = d.ui.Komunikaty.size();
            d.Type(wpis.pole, wpis.tekst);
            EXPECT_EQ(d.ui.Komunikaty.size(), n) << d.ui.Komunikaty.back().Tekst;
            EXPECT_EQ(d.Value(wpis.pole), wpis.tekst);
            d.okno.A_OK()->trigger();
            EXPECT_EQ(d.okno.result(), mrOk);
            oczekiwane += std::to_string(uid) + " " + wpis.pole + " " + wpis.wDbf + "\n";
            pary += "(" + std::to_string(uid) + ", '" + wpis.pole + "'), ";
            ++uid;
        }

        // Two decimal marks are no number, a fraction no whole number:
        // refused, and the row keeps what it showed.
        d.okno.Uid = 8;
        d.okno.show();
        QApplication::processEvents();
        EXPECT_EQ(d.Value("WARTOSC"), "10");
        EXPECT_EQ(d.Value("KOD"), "80");
        for (const Odrzucony& o : odrzucone) {
            SCOPED_TRACE(o.tekst);
            const std::string przed = d.Value(o.pole);
            const std::size_t n = d.ui.Komunikaty.size();
            d.Type(o.pole, o.tekst);
            ASSERT_EQ(d.ui.Komunikaty.size(), n + 1);
            EXPECT_EQ(d.ui.Komunikaty.back().Tekst, "Niepoprawna wartość \"" + std::string(o.tekst) + "\"!");
            d.Escape();
            EXPECT_EQ(d.Value(o.pole), przed);
        }
        d.okno.reject();
        QApplication::processEvents();
        ASSERT_TRUE(w->GetZrodloDanych()->ZapiszTrwaleZmiany(false));

        const std::string kRead = R"PY(
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1]))
for uid, pole in [)PY" + pary + R"PY(]:
    v = rows[uid - 1][pole]
    print(uid, pole, repr(v) if isinstance(v, float) else v)
print(8, 'WARTOSC', repr(rows[7]['WARTOSC']))
print(8, 'KOD', rows[7]['KOD'])
)PY";
        testsupport::WriteFile(d.dir.file("read.py"), kRead);
        std::string out, err;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + d.dir.file("read.py") + " " + d.dir.file("areas.dbf"),
                                   &out, &err),
                  0)
            << err;
        // The refused record keeps the value the other writer gave it.
        EXPECT_EQ(out, oczekiwane + "8 WARTOSC 10.0\n8 KOD 80\n");
    }
}

} // namespace
