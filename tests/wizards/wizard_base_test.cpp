#include "wizards/wizard_base.h"

#include <gtest/gtest.h>

#include "support/ui/ui_test_app.h"
#include "support/fake_ui_services.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

// A wizard of four pages A-D whose handlers write what happens, with the
// direction they see, into one journal. From A the route leads to C or B
// by a switch; back from D leads to A.
class Kreator : public TGF_Wizard {
public:
    Kreator()
    {
        for (const char* nazwa : {"A", "B", "C", "D"}) {
            TStronaKreatora* s = DodajStrone(nazwa, QString("Strona ") + nazwa);
            const std::string n = nazwa;
            s->Wejscie = [this, n] {
                Zapisz("enter " + n);
                if (n == bladWejscia)
                    throw std::runtime_error("Plik zniknął");
                return n != odmowaWejscia;
            };
            s->Wyjscie = [this, n] {
                Zapisz("exit " + n);
                if (n == bladWyjscia)
                    throw std::runtime_error("Nie można zapisać");
            };
            s->ZdarzenieDalej = [this, n] { dziennik.push_back("next " + n); };
            s->Sprawdz = [this, n] {
                dziennik.push_back("check " + n);
                if (n == zlaStrona) {
                    PokazBlad("Zła wartość");
                    return false;
                }
                return true;
            };
        }
        Strona(0)->Nastepna = [this] { return Strona(doC ? 2 : 1); };
        Strona(3)->Poprzednia = [this] { return Strona(0); };
        Strona(3)->Przyciski = kPrzyciskiOstatniej;
        Strona(3)->Koniec = [this] {
            Zapisz("finish");
            return koniecZamyka;
        };
    }
    void Zapisz(const std::string& co) { dziennik.push_back(co + " " + std::to_string(Kierunek())); }
    std::string Nazwa() const { return AktywnaStrona()->objectName().toStdString(); }
    void Kliknij(QPushButton* przycisk)
    {
        dziennik.clear();
        QTest::mouseClick(przycisk, Qt::LeftButton);
    }

    std::vector<std::string> dziennik;
    bool doC = false;
    bool koniecZamyka = true;
    std::string zlaStrona, bladWejscia, bladWyjscia, odmowaWejscia;
};

using Dziennik = std::vector<std::string>;

TEST(WizardBase, PagesChangeThroughTheirHandlersInBothDirections)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    Kreator k;
    k.show();
    // Showing makes the first page current: its enter runs, no exit does.
    EXPECT_EQ(k.Nazwa(), "A");
    EXPECT_EQ(k.dziennik, (Dziennik{"enter A 1"}));
    EXPECT_EQ(k.Strona(0)->Instrukcja()->text(), "<b>Strona A</b>");
    EXPECT_FALSE(k.PrzyciskWstecz()->isEnabled());
    EXPECT_TRUE(k.PrzyciskDalej()->isVisible());
    EXPECT_FALSE(k.PrzyciskKoniec()->isVisible());

    // Forward: the page's own event, its checks, then exit and enter.
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.dziennik, (Dziennik{"next A", "check A", "exit A 1", "enter B 1"}));
    EXPECT_EQ(k.Nazwa(), "B");
    EXPECT_TRUE(k.PrzyciskWstecz()->isEnabled());

    // A failed check keeps the page; nothing is left or entered.
    k.zlaStrona = "B";
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.dziennik, (Dziennik{"next B", "check B"}));
    EXPECT_EQ(k.Kierunek(), kiBlad);
    EXPECT_EQ(k.Nazwa(), "B");
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zła wartość"});
    k.zlaStrona.clear();

    // Back: no checks; exit and enter run with the direction 2.
    k.Kliknij(k.PrzyciskWstecz());
    EXPECT_EQ(k.dziennik, (Dziennik{"exit B 2", "enter A 2"}));
    EXPECT_EQ(k.Nazwa(), "A");

    // Routes: A to C by its choice; C's neighbour is D, the last page.
    k.doC = true;
    k.Kliknij(k.PrzyciskDalej());
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.Nazwa(), "D");
    EXPECT_FALSE(k.PrzyciskDalej()->isVisible());
    EXPECT_TRUE(k.PrzyciskKoniec()->isVisible());
    EXPECT_TRUE(k.PrzyciskWstecz()->isVisible());
    EXPECT_TRUE(k.PrzyciskAnuluj()->isVisible());
    // D's back route leads to A, not to C.
    k.Kliknij(k.PrzyciskWstecz());
    EXPECT_EQ(k.dziennik, (Dziennik{"exit D 2", "enter A 2"}));

    // Finish can keep the window open, or close it with OK.
    k.Kliknij(k.PrzyciskDalej());
    k.Kliknij(k.PrzyciskDalej());
    k.koniecZamyka = false;
    k.Kliknij(k.PrzyciskKoniec());
    EXPECT_EQ(k.dziennik, (Dziennik{"check D", "finish 1"}));
    EXPECT_TRUE(k.isVisible());
    k.koniecZamyka = true;
    k.Kliknij(k.PrzyciskKoniec());
    EXPECT_FALSE(k.isVisible());
    EXPECT_EQ(k.result(), mrOk);
    EXPECT_EQ(ui.Komunikaty.size(), 1u);
}

TEST(WizardBase, AHandlerThatFailsLeavesThePageItCameFrom)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    Kreator k;
    k.show();
    // An enter that raises: its message once, the page left stays current.
    k.bladWejscia = "B";
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.dziennik, (Dziennik{"next A", "check A", "exit A 1", "enter B 1"}));
    EXPECT_EQ(k.Nazwa(), "A");
    EXPECT_EQ(k.Kierunek(), kiBlad);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Plik zniknął"});
    // An enter that refuses (having said why itself): no further box.
    k.bladWejscia.clear();
    k.odmowaWejscia = "B";
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.Nazwa(), "A");
    EXPECT_EQ(ui.Komunikaty.size(), 1u);
    // An exit that raises: nothing is entered.
    k.odmowaWejscia.clear();
    k.bladWyjscia = "A";
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.dziennik, (Dziennik{"next A", "check A", "exit A 1"}));
    EXPECT_EQ(k.Nazwa(), "A");
    EXPECT_EQ(ui.Teksty().back(), "Nie można zapisać");
    k.bladWyjscia.clear();
    k.Kliknij(k.PrzyciskDalej());
    EXPECT_EQ(k.Nazwa(), "B");
}

TEST(WizardBase, CancelAndEscapeCloseWithCancel)
{
    uitest::EnsureApp();
    for (const bool esc : {false, true}) {
        Kreator k;
        k.show();
        k.Kliknij(k.PrzyciskDalej());
        k.dziennik.clear();
        if (esc)
            QTest::keyClick(&k, Qt::Key_Escape);
        else
            QTest::mouseClick(k.PrzyciskAnuluj(), Qt::LeftButton);
        EXPECT_FALSE(k.isVisible());
        EXPECT_EQ(k.result(), mrCancel);
        // Cancelling leaves no page.
        EXPECT_EQ(k.dziennik, Dziennik{});
    }
    // Showing again starts on the first page.
    Kreator k;
    k.show();
    k.Kliknij(k.PrzyciskDalej());
    k.hide();
    k.dziennik.clear();
    k.show();
    EXPECT_EQ(k.Nazwa(), "A");
    EXPECT_EQ(k.dziennik, (Dziennik{"enter A 1"}));
}

} // namespace
