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

#include <clocale>
#include <cmath>
#include <locale.h>
#include <random>
#include <string>
#include <utility>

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

// Whole numbers past 2^53, which a double cannot hold (9007199254740993
// would become ...992): shown digit for digit, typed into another object's
// cell and stored as typed, and the object left alone keeps its value in
// the saved table (pyshp writes it, dbfread reads it back).
TEST(AttributeEditorUser, WholeNumbersPastTheDoublesReachAreShownAndStoredExactly)
{
    Edytor d;
    testsupport::WriteFile(d.dir.file("big.py"), R"PY(
import sys, shapefile
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field("DUZA", "N", size=19)
for i, v in enumerate([9007199254740993, -9007199254740993, 1]):
    w.point(100 + 10 * i, 100)
    w.record(v)
w.close()
)PY");
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + d.dir.file("big.py") + " " + d.dir.file("big"), &out, &err),
              0)
        << err;
    TWarstwaCollectionItem* w = d.Warstwa("big");
    for (const auto& [uid, shown] : {std::pair{1, "9007199254740993"}, std::pair{2, "-9007199254740993"}}) {
        d.okno.Warstwa = w;
        d.okno.Uid = uid;
        d.okno.show();
        QApplication::processEvents();
        EXPECT_EQ(d.Value("DUZA"), shown) << uid;
        d.okno.reject();
        QApplication::processEvents();
    }
    d.okno.Warstwa = w;
    d.okno.Uid = 3;
    d.okno.show();
    QApplication::processEvents();
    const std::size_t n = d.ui.Komunikaty.size();
    d.Type("DUZA", "9007199254740995");
    EXPECT_EQ(d.ui.Komunikaty.size(), n);
    EXPECT_EQ(d.Value("DUZA"), "9007199254740995");
    d.okno.A_OK()->trigger();
    EXPECT_EQ(d.okno.result(), mrOk);
    ASSERT_TRUE(w->GetZrodloDanych()->ZapiszTrwaleZmiany(false));

    testsupport::WriteFile(d.dir.file("read.py"), R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1]):
    print(r['DUZA'])
)PY");
    out.clear();
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + d.dir.file("read.py") + " " + d.dir.file("big.dbf"), &out,
                               &err),
              0)
        << err;
    EXPECT_EQ(out, "9007199254740993\n-9007199254740993\n9007199254740995\n");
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

// The C library's numbers with the Arabic marks (U+066B, U+066C), built
// with localedef and set on this thread for as long as this lives: what the
// grid shows and reads must not lean on the process locale either.
class ArabskieLiczbyProcesu {
public:
    explicit ArabskieLiczbyProcesu(const testsupport::TempDir& dir)
    {
        testsupport::WriteFile(dir.file("arabskie.src"), "LC_NUMERIC\ndecimal_point \"<U066B>\"\n"
                                                        "thousands_sep \"<U066C>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        // Without the other categories localedef warns and answers 1.
        testsupport::Run("localedef -c -i " + testsupport::ShellQuote(dir.file("arabskie.src")) + " -f UTF-8 " +
                             testsupport::ShellQuote(dir.file("xx_XX.UTF-8")),
                         nullptr, &bledy_);
        setenv("LOCPATH", dir.path().c_str(), 1);
        lokalizacja_ = newlocale(LC_NUMERIC_MASK, "xx_XX.UTF-8", nullptr);
        unsetenv("LOCPATH");
        if (lokalizacja_)
            poprzednia_ = uselocale(lokalizacja_);
    }
    ~ArabskieLiczbyProcesu()
    {
        if (!lokalizacja_)
            return;
        uselocale(poprzednia_);
        freelocale(lokalizacja_);
    }
    ArabskieLiczbyProcesu(const ArabskieLiczbyProcesu&) = delete;
    ArabskieLiczbyProcesu& operator=(const ArabskieLiczbyProcesu&) = delete;
    bool Dziala() const { return lokalizacja_ != nullptr; }
    const std::string& Bledy() const { return bledy_; }

private:
    std::string bledy_;
    locale_t lokalizacja_ = nullptr;
    locale_t poprzednia_ = nullptr;
};

// Values shown as the system's locale writes them, whatever its marks:
// Arabic (Egypt) and Persian (Iran) write the decimal mark U+066B, two
// bytes in UTF-8, and a minus of two characters; Swiss German and English
// (US) write years of two digits. A seeded table of numbers and dates reads
// back from the text the grid shows as the very same value, and a number
// the grid shows, typed back key by key into another object's cell, is the
// value that object then holds.
TEST(AttributeEditorUser, EveryShownValueIsStoredBackUnchangedInEachLocale)
{
    Edytor d;
    ArabskieLiczbyProcesu proces(d.dir);
    ASSERT_TRUE(proces.Dziala()) << proces.Bledy();
    ASSERT_STREQ(std::localeconv()->decimal_point, "\u066B");
    TWarstwaCollectionItem* w = d.Warstwa("areas");
    TPoleZrodlaDanychCollectionItem* pole = w->GetZrodloDanych()->GetPola()->ZnajdzPole("WARTOSC");
    ASSERT_NE(pole, nullptr);

    TWierszAtrybutu liczba;
    liczba.Typ = gisFieldTypeFloat;
    TWierszAtrybutu grosze; // as WARTOSC, N 14,2
    grosze.Typ = gisFieldTypeNumber;
    grosze.Miejsca = 2;
    grosze.Szerokosc = 14;
    TWierszAtrybutu data;
    data.Typ = gisFieldTypeDate;

    const struct {
        const char* nazwa;
        const char16_t* dziesietny;
    } lokalizacje[] = {{"ar_EG", u"\u066B"}, {"fa_IR", u"\u066B"}, {"pl_PL", u","}, {"de_CH", u"."}, {"en_US", u"."}};
    for (const auto& l : lokalizacje) {
        SCOPED_TRACE(l.nazwa);
        QLocale::setDefault(QLocale(QString::fromLatin1(l.nazwa)));
        const std::string dziesietny = QString::fromUtf16(l.dziesietny).toStdString();
        ASSERT_EQ(QLocale().decimalPoint().toStdString(), dziesietny);

        std::mt19937_64 los(107);
        std::uniform_real_distribution<double> mantysa(-1, 1);
        std::uniform_int_distribution<int> rzad(-9, 12);
        std::uniform_int_distribution<long long> centy(-99'999'999'999, 99'999'999'999);
        // 0001-01-01 to 9999-12-31 in days since 1899-12-30.
        std::uniform_int_distribution<int> dni(-693593, 2958465);
        int zle = 0;
        int wszystkie = 0;
        const auto wraca = [&](const TWierszAtrybutu& wiersz, const Variant& v) {
            ++wszystkie;
            const std::string tekst = atrybuty::Tekst(wiersz, v);
            Variant z;
            std::string blad;
            const bool ok = tekst.find('\0') == std::string::npos && atrybuty::Przelicz(wiersz, tekst, z, blad) &&
                            (wiersz.Typ == gisFieldTypeDate ? z.AsDate() == v.AsDate() : z.AsDouble() == v.AsDouble());
            if (!ok && ++zle <= 3)
                ADD_FAILURE() << "\"" << tekst << "\" " << blad;
        };
        for (int i = 0; i < 1000; ++i) {
            wraca(liczba, Variant(mantysa(los) * std::pow(10.0, rzad(los))));
            wraca(grosze, Variant(double(centy(los)) / 100));
            wraca(data, Variant::FromDate(dni(los)));
        }
        wraca(liczba, Variant(int32_t(-2147483647 - 1)));
        EXPECT_EQ(zle, 0) << zle << " of " << wszystkie << " round trips fail";

        // The grid's own text, typed by the user into another object's
        // cell: the object then holds that very value.
        for (const double v : {-1234.56, 0.05, -0.5, 98765.43}) {
            SCOPED_TRACE(v);
            pole->ZapiszWartoscWObiekcie(1, Variant(v));
            d.okno.Warstwa = w;
            d.okno.Uid = 1;
            d.okno.show();
            QApplication::processEvents();
            const std::string pokazana = d.Value("WARTOSC");
            EXPECT_NE(pokazana.find(dziesietny), std::string::npos) << pokazana;
            d.okno.reject();
            d.okno.Uid = 2;
            d.okno.show();
            QApplication::processEvents();
            const std::size_t n = d.ui.Komunikaty.size();
            d.Type("WARTOSC", pokazana);
            EXPECT_EQ(d.ui.Komunikaty.size(), n) << d.ui.Komunikaty.back().Tekst;
            EXPECT_EQ(d.Value("WARTOSC"), pokazana);
            d.okno.A_OK()->trigger();
            EXPECT_EQ(d.okno.result(), mrOk);
            EXPECT_EQ(pole->OdczytajZapisanaWartosc(2).AsDouble(), v);
        }
    }
}

} // namespace
