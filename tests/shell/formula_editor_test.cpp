// The formula editor driven as a user drives it: the ribbon's buttons
// clicked over a selection, the field list double-clicked, the check and OK
// buttons, and ".cal" files loaded and saved through the dialogs, the saved
// bytes judged by iconv and Python.
#include "model/expressions/formula_highlighter.h"
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "shell/formula_editor.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/model/program_folder_override.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <sys/stat.h>

namespace {

using testsupport::ReadFile;
using testsupport::ShellQuote;
using testsupport::WriteFile;

// The fixture builds a layer with fields A, B and C, where B is calculated from A, and drives the
// formula window over it. Pokaz() hands the window its layer, field and formula and sets f, so it
// must run before the helpers that type, select, click or read the list. What the window says or
// asks goes to ui: tests queue the file paths its dialogs will return, then read back the messages
// and the proposals it made. The same window is shown again and again, so a test closes it before
// the next Pokaz().
class EdytorFormuly : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        warstwa = raport.GetWarstwy()->DodajWarstwe();
        warstwa->SetNazwa("Gminy");
        warstwa->UstawZrodloDanych(std::make_unique<TTestoweZrodloDanych>());
        auto* pola = warstwa->GetZrodloDanych()->GetPola();
        // The order matters: the tests compare the window's list with A, B, C in this sequence.
        for (const char* n : {"A", "B", "C"}) {
            TPoleZrodlaDanychCollectionItem* p = nullptr;
            if (std::string(n) == "B") {
                // B is added by class info to get a calculated field, which the cast relies on; A
                // and C come from DodajPole() as plain ones.
                auto* f = static_cast<TPoleKalkulowalneCollectionItem*>(
                    pola->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
                // This makes B depend on A while C stays independent, the difference that the
                // field list test needs.
                f->GetFormula()->SetText("A * 2");
                p = f;
            } else {
                p = pola->DodajPole();
            }
            p->SetNazwa(n);
            p->SetTypGIS(gisFieldTypeFloat);
            p->SetTyp(ftFloat);
        }
    }
    void TearDown() override
    {
        // f is still null in a test that never opens the window. The qualified name calls the base
        // class's done() directly, past any override in the window's own class.
        if (f && f->isVisible())
            f->TGF_Dialog::done(mrCancel);
    }

    // The window shown for the field (none for a ranking) with the formula.
    void Pokaz(const char* pole, const std::string& formula)
    {
        f = &F_Formula();
        f->Warstwa = warstwa;
        // A null field stands for a ranking, whose formula belongs to no field.
        f->Pole = pole ? warstwa->GetZrodloDanych()->GetPola()->ZnajdzPole(pole) : nullptr;
        f->Formula.SetText(formula);
        f->show();
        QApplication::processEvents();
    }
    std::string Memo() const { return f->SynMemo1()->toPlainText().toStdString(); }
    void Pisz(const std::string& tekst)
    {
        // Each character travels as the text of a key event with no real key code, so letters
        // without a key of their own can be typed too. The events go straight to the memo, whether
        // or not it has the focus.
        for (const QChar znak : QString::fromStdString(tekst))
            QTest::sendKeyEvent(QTest::Click, f->SynMemo1(), Qt::Key_unknown, QString(znak), Qt::NoModifier);
    }
    void Zaznacz(int od, int ile)
    {
        // textCursor() returns a copy, so the selection takes effect only once it is set back. The
        // first position places the anchor and the second moves the end: Zaznacz(2, 3) on "x SEL
        // y" selects "SEL".
        QTextCursor c = f->SynMemo1()->textCursor();
        c.setPosition(od);
        c.setPosition(od + ile, QTextCursor::KeepAnchor);
        f->SynMemo1()->setTextCursor(c);
    }
    static void Kliknij(QAbstractButton* b)
    {
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    void Kliknij(const char* przycisk)
    {
        RibbonItem* item = f->Wstazka()->FindItem(przycisk);
        ASSERT_NE(item, nullptr) << przycisk;
        // The button's tab is brought to the front first and events are run, so that the click
        // lands on a button that is on screen.
        f->Wstazka()->SetActiveTab(item->Group()->Tab());
        QApplication::processEvents();
        Kliknij(item->Button());
    }
    std::vector<std::string> Lista() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < f->StringGrid()->rowCount(); ++i)
            out.push_back(f->StringGrid()->item(i, 0)->text().toStdString());
        return out;
    }
    void DwuklikPola(const std::string& nazwa)
    {
        QTableWidget* g = f->StringGrid();
        for (int i = 0; i < g->rowCount(); ++i)
            if (g->item(i, 0)->text().toStdString() == nazwa) {
                // The cell's rectangle is in viewport coordinates, which is why the clicks go to
                // viewport() and not to the table.
                const QRect r = g->visualItemRect(g->item(i, 0));
                // A double click is a press, a release and a second press.
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no field " << nazwa << " in the list";
    }

    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem raport;
    // Points at the layer that SetUp adds to raport; the fixture never deletes it.
    TWarstwaCollectionItem* warstwa = nullptr;
    // Address of the window that F_Formula() returns by reference; null until Pokaz() has run, and
    // not deleted here.
    TF_Formula* f = nullptr;
};

TEST_F(EdytorFormuly, EveryInsertButtonStandsWhereItShouldAndReplacesTheSelection)
{
    Pokaz("C", "");
    // The loop below walks this same table, so a row dropped from it would go unnoticed without a
    // fixed count. A new insert button means changing both this number and the one after the loop.
    ASSERT_EQ(PrzyciskiWstawiania().size(), 25u);
    std::vector<std::string> zakladki;
    for (RibbonTab* t : f->Wstazka()->Tabs())
        zakladki.push_back(t->Caption().toStdString());
    EXPECT_EQ(zakladki, (std::vector<std::string>{"Formula", "Operatory", "Agregacje", "Fun. statystyczne",
                                                  "Fun. matematyczne", "Konwersja"}));
    EXPECT_EQ(f->Wstazka()->ActiveTab()->Caption(), "Formula");
    int znalezione = 0;
    for (const auto& p : PrzyciskiWstawiania()) {
        SCOPED_TRACE(p.Tytul);
        // Found by what the user sees: tab, group and caption.
        RibbonItem* przycisk = nullptr;
        // Items without a button are passed over. The search doesn't stop at a hit, so the last
        // match would win.
        for (RibbonTab* t : f->Wstazka()->Tabs())
            for (RibbonGroup* g : t->Groups())
                for (RibbonItem* i : g->Items())
                    if (t->Caption() == QString::fromUtf8(p.Zakladka) && g->Caption() == QString::fromUtf8(p.Grupa) &&
                        i->Button() && i->Button()->text() == QString::fromUtf8(p.Tytul))
                        przycisk = i;
        ASSERT_NE(przycisk, nullptr);
        ++znalezione;
        const QString tip = przycisk->Button()->toolTip();
        EXPECT_TRUE(tip.startsWith("<b>" + QString::fromUtf8(p.NaglowekPodpowiedzi) + "</b>")) << tip.toStdString();
        // The tip is rich text, so the description is looked for in its escaped form: a "<" in the
        // table appears as "&lt;" in the tip.
        EXPECT_TRUE(tip.contains(QString::fromUtf8(p.OpisPodpowiedzi).toHtmlEscaped()));
        f->SynMemo1()->setPlainText("x SEL y");
        // Selects "SEL", positions 2 to 5, so the inserted text must take its place and leave "x "
        // and " y" untouched.
        Zaznacz(2, 3);
        f->Wstazka()->SetActiveTab(przycisk->Group()->Tab());
        QApplication::processEvents();
        Kliknij(przycisk->Button());
        EXPECT_EQ(Memo(), std::string("x ") + p.Tekst + " y");
        // The cursor must end right behind the insertion: a text of four characters leaves it at
        // 6. The length is taken from a QString because cursor positions count UTF-16 units, not
        // UTF-8 bytes.
        EXPECT_EQ(f->SynMemo1()->textCursor().position(), 2 + QString::fromUtf8(p.Tekst).size());
    }
    EXPECT_EQ(znalezione, 25);
    // The next showing starts on the first tab again.
    f->TGF_Dialog::done(mrCancel);
    Pokaz("C", "");
    EXPECT_EQ(f->Wstazka()->ActiveTab()->Caption(), "Formula");
}

TEST_F(EdytorFormuly, TheFieldListLeavesOutTheEditedFieldAndRefusesADependentOne)
{
    Pokaz("C", "");
    EXPECT_EQ(Lista(), (std::vector<std::string>{"A", "B"}));
    // The highlighter must know the same names as the list, or it would mark a field that the
    // formula can't use.
    EXPECT_EQ(f->Podswietlanie()->Pola(), (std::vector<std::string>{"A", "B"}));
    // C is no variable of its own formula.
    Pisz("C + 1");
    f->Sprawdz();
    ASSERT_FALSE(ui.Komunikaty.empty());
    EXPECT_EQ(ui.Komunikaty.back().Rodzaj, TRodzajKomunikatu::Blad);
    f->TGF_Dialog::done(mrCancel);

    // B = A * 2: editing A, B cannot go into A's formula; C can.
    ui.Komunikaty.clear();
    Pokaz("A", "");
    DwuklikPola("B");
    // The whole list is compared, so the press and the second press of one double click must give
    // a single message.
    EXPECT_EQ(ui.Teksty(), (std::vector<std::string>{
                               "Wartość pola B zależy od wartości pola A. Nie można dodać tego pola do formuły."}));
    EXPECT_EQ(Memo(), "");
    DwuklikPola("C");
    EXPECT_EQ(Memo(), "C");
    // Offscreen, there may be no focused widget at all; the second half accepts that case.
    EXPECT_TRUE(f->SynMemo1()->hasFocus() || !QApplication::focusWidget());
    f->TGF_Dialog::done(mrCancel);

    // A ranking's formula binds every field, C too.
    ui.Komunikaty.clear();
    Pokaz(nullptr, "A + B + C");
    EXPECT_EQ(Lista(), (std::vector<std::string>{"A", "B", "C"}));
    f->Sprawdz();
    // A check asked for directly reports success too, unlike OK, which closes without a message
    // when the formula is right.
    EXPECT_EQ(ui.Teksty(), (std::vector<std::string>{"Formuła jest poprawna"}));
}

TEST_F(EdytorFormuly, OkChecksTheFormulaAndKeepsItsComments)
{
    struct Przypadek {
        std::string formula;
        bool zamyka;
    };
    // An empty formula is accepted, and so are comments, even one that runs over a line end. A
    // missing operand, an unknown function and 5000 nested brackets must all end in the same
    // orderly refusal.
    const Przypadek przypadki[] = {
        {"", true},
        {"A * 2 {podwojone}\n/* i tyle */ + 1", true},
        {"{otwarty\nkomentarz} A", true},
        {"A +", false},
        {"nieznana(A)", false},
        {"sqrt(abs(A - 1)) * 2", true},
        // Round brackets hold parameters only.
        {"(A + 1) * 2", false},
        {std::string(5000, '(') + "A" + std::string(5000, ')'), false},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.formula);
        ui.Komunikaty.clear();
        // The window opens with "stara", a text no case uses, so the checks below can tell a
        // formula that was handed over from one left alone.
        Pokaz("C", "stara");
        f->SynMemo1()->setPlainText(QString::fromStdString(p.formula));
        EXPECT_EQ(f->A_Zapisz()->isEnabled(), !p.formula.empty());
        Kliknij(f->cxButton2());
        EXPECT_EQ(f->isVisible(), !p.zamyka);
        if (p.zamyka) {
            EXPECT_EQ(f->result(), mrOk);
            // The expected text is split by the same list class, so the comparison is made line by
            // line and covers the comments as typed.
            TStringList linie;
            linie.SetText(p.formula);
            EXPECT_EQ(f->Formula.Lines(), linie.Lines());
            EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty.front().Tekst;
        } else {
            // The first message is the error found by the check, the last one the closing summary,
            // so at least two are needed.
            ASSERT_GE(ui.Komunikaty.size(), 2u);
            EXPECT_EQ(ui.Komunikaty.front().Rodzaj, TRodzajKomunikatu::Blad);
            EXPECT_EQ(ui.Komunikaty.back().Tekst, "Formuła zawiera błedy");
            EXPECT_EQ(Memo(), p.formula);
            // A refusal leaves both texts alone: the memo keeps what was typed, and Formula keeps
            // what the window was opened with.
            EXPECT_EQ(f->Formula.Lines(), std::vector<std::string>{"stara"});
            // Cancel closes without a check.
            ui.Komunikaty.clear();
            Kliknij(f->cxButton1());
            EXPECT_FALSE(f->isVisible());
            EXPECT_EQ(f->result(), mrCancel);
            EXPECT_TRUE(ui.Komunikaty.empty());
        }
    }
}

TEST_F(EdytorFormuly, CommentsAreRemovedByTheModelsOneRule)
{
    struct Przypadek {
        std::vector<std::string> linie;
        std::string wynik;
    };
    // A comment leaves nothing behind, while a line end becomes one space, even inside a comment.
    // The first case therefore has three spaces before b: one after the plus, one for the line end
    // and one after the closing brace.
    const Przypadek przypadki[] = {
        {{"a + {otwarty", "zamkniety} b"}, "a +   b"},
        {{"x", "/* k */ + 1"}, "x  + 1"},
        // Two names on two lines stay two names.
        {{"p", "q"}, "p q"},
        {{"\"{nie komentarz}\""}, "\"{nie komentarz}\""},
    };
    for (const auto& p : przypadki) {
        TStringList linie;
        for (const auto& l : p.linie)
            linie.Add(l);
        std::string tekst;
        // Called on the class, so this test needs no window and never calls Pokaz().
        TF_Formula::UsunKomentarze(linie, tekst);
        EXPECT_EQ(tekst, p.wynik);
    }
}

TEST_F(EdytorFormuly, SavingProposesAFreeNameAndWritesCP1250OrMarkedUtf8)
{
    const testsupport::ProgramFolderOverride program(dir.path().string());
    // Formula.cal and Formula1.cal are taken, so the first free name to propose is Formula2.cal.
    WriteFile(dir.file("Formula.cal"), "1");
    WriteFile(dir.file("Formula1.cal"), "2");
    // The dialog starts in the folder last used for formulas.
    ui.Ustawienia["\\DialogOpenSave\\DialogOtworzZapiszFormule"] = dir.path().string();
    Pokaz("C", "");
    f->SynMemo1()->setPlainText(QString::fromUtf8("Łąka * 2\n{żółw}\nA"));
    const std::string plik = dir.file("zapis.cal");
    // The path queued here is what the dialog will return. It differs from the proposal, so the
    // two can be checked apart.
    ui.OczekujDialogu(plik);
    Kliknij("dxBarZapisz");
    ASSERT_EQ(ui.Dialogi.size(), 1u);
    EXPECT_EQ(ui.Dialogi[0].NazwaPliku, dir.file("Formula2.cal"));
    EXPECT_EQ(ui.Dialogi[0].Filtr, "Formuła GEVRA (*.cal)|*.cal");
    EXPECT_EQ(ui.Ustawienia["\\DialogOpenSave\\DialogOtworzZapiszFormule"], dir.path().string());
    std::string out;
    ASSERT_EQ(testsupport::Run("iconv -f CP1250 -t UTF-8 " + ShellQuote(plik), &out), 0);
    // CP1250 has every letter of this text, so the file carries no mark; one would show up here as
    // extra characters. Line ends are written as CR LF, and the last line gets one as well.
    EXPECT_EQ(out, "Łąka * 2\r\n{żółw}\r\nA\r\n");

    // A character CP1250 lacks: UTF-8 behind a byte-order mark.
    f->SynMemo1()->setPlainText(QString::fromUtf8("Ελλάδα + Łódź"));
    const std::string plik2 = dir.file("utf8.cal");
    ui.OczekujDialogu(plik2);
    Kliknij("dxBarZapisz");
    // newline='' stops Python from turning CR LF into LF, so the line ends can be compared as they
    // stand in the file.
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " -c " +
                             ShellQuote("import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding='utf-8-sig', "
                                        "newline='').read().encode('utf-8'))") +
                             " " + ShellQuote(plik2),
                         &out),
        0);
    EXPECT_EQ(out, "Ελλάδα + Łódź\r\n");

    // Both read back to the memo as they were written.
    for (const auto& [p, tekst] :
         std::vector<std::pair<std::string, std::string>>{{plik, "Łąka * 2\n{żółw}\nA"}, {plik2, "Ελλάδα + Łódź"}}) {
        ui.OczekujDialoguOtwarcia(p);
        Kliknij("dxBarWczytaj");
        // The line end written after the last line must not come back as an empty line in the
        // memo.
        EXPECT_EQ(Memo(), tekst);
        EXPECT_EQ(f->OstatniPlik(), p);
    }
    // The last file loaded is the next save's proposal.
    ui.OczekujDialogu("");
    Kliknij("dxBarZapisz");
    // The loop read plik2 last, so its full path is proposed instead of a free "Formula" name.
    EXPECT_EQ(ui.Dialogi.back().NazwaPliku, plik2);
    EXPECT_TRUE(ui.WszystkieDialogiOtwarte());
}

TEST_F(EdytorFormuly, BadFilesGiveAMessageAndTheMemoKeepsItsText)
{
    // The length is given because a string built from the bare literal would stop at the zero byte
    // and hold only "A".
    WriteFile(dir.file("nul.cal"), std::string("A\0B", 3));
    // 17u << 20 is 17,825,792 bytes, that is 17 MiB.
    WriteFile(dir.file("duzy.cal"), std::string(17u << 20, 'A'));
    // The literal is split because "d" is a hex digit: written in one piece, the escape \xF3 would
    // swallow it.
    WriteFile(dir.file("cp1250.cal"), "\xA3\xF3"
                                      "d\xBF + 1\r\n");
    // The first two bytes look like a UTF-16 byte-order mark, but the text expected below has one
    // character for each of the four bytes, so the file is read as single-byte text and not
    // refused.
    WriteFile(dir.file("binarny.cal"), "\xFF\xFE\x81\x90");
    Pokaz("C", "");
    struct Przypadek {
        std::string plik;
        std::string memo; // empty: refused with a message
    };
    // brak.cal is never written, so it is the case of a missing file.
    const Przypadek przypadki[] = {
        {dir.file("nul.cal"), ""},
        {dir.file("duzy.cal"), ""},
        {dir.file("brak.cal"), ""},
        {dir.file("cp1250.cal"), "Łódż + 1"},
        {dir.file("binarny.cal"), "\xCB\x99\xC5\xA3\xC2\x81\xC2\x90"},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.plik);
        ui.Komunikaty.clear();
        // Set anew for each file, so that text loaded by an earlier case can't pass for a memo
        // left alone.
        f->SynMemo1()->setPlainText("zostaje");
        ui.OczekujDialoguOtwarcia(p.plik);
        Kliknij("dxBarWczytaj");
        if (p.memo.empty()) {
            EXPECT_EQ(Memo(), "zostaje");
            ASSERT_EQ(ui.Komunikaty.size(), 1u);
            EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Blad);
            // The message must name the file that couldn't be loaded.
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(p.plik), std::string::npos);
        } else {
            EXPECT_EQ(Memo(), p.memo);
            EXPECT_TRUE(ui.Komunikaty.empty());
        }
    }
    // A folder that cannot be written: a message, the memo as it was.
    const std::string zamkniety = dir.file("zamkniety");
    std::filesystem::create_directory(zamkniety);
    WriteFile(zamkniety + "/f.cal", "stary");
    // Write permission is taken from the existing file itself, and its old content must survive
    // the failed save.
    chmod((zamkniety + "/f.cal").c_str(), 0444);
    ui.Komunikaty.clear();
    f->SynMemo1()->setPlainText("zostaje");
    ui.OczekujDialogu(zamkniety + "/f.cal");
    Kliknij("dxBarZapisz");
    EXPECT_EQ(Memo(), "zostaje");
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ReadFile(zamkniety + "/f.cal"), "stary");
    chmod((zamkniety + "/f.cal").c_str(), 0644);
}

} // namespace
