// The settings store: texts and lists by the program's paths, kept across
// instances, and garbage in the file read as absent.
#include "ui_base/settings_store.h"

#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { uitest::EnsureApp(); }
    // Built before SetUp and the test body run, so the path is redirected before any store is
    // opened; QSettings::setPath does not affect QSettings objects that already exist.
    uitest::UstawieniaTestowe ustawienia_;
};

TEST_F(SettingsStore, TextsAndListsSurviveANewStore)
{
    {
        // The inner block destroys this store before the second one is created, so the values read
        // below cannot come from the first object's memory.
        TMagazynUstawien m;
        m.ZapiszTekst("\\DialogOpenSave\\DialogOtworzZapiszRaport", "/home/ala/raporty");
        m.ZapiszListe("\\OstatnieRaporty", "Item", {"/a/b.gvr", "/a/Ą ż.gvr"});
    }
    TMagazynUstawien m;
    EXPECT_EQ(m.CzytajTekst("\\DialogOpenSave\\DialogOtworzZapiszRaport"), "/home/ala/raporty");
    // Backslashes and slashes lead to the same entry.
    EXPECT_EQ(m.CzytajTekst("/DialogOpenSave/DialogOtworzZapiszRaport"), "/home/ala/raporty");
    EXPECT_EQ(m.CzytajTekst("\\Brak", "domyślny"), "domyślny");
    EXPECT_EQ(m.CzytajListe("\\OstatnieRaporty", "Item"), (std::vector<std::string>{"/a/b.gvr", "/a/Ą ż.gvr"}));
    // A shorter list leaves no items of the longer one behind.
    m.ZapiszListe("\\OstatnieRaporty", "Item", {"/c.gvr"});
    EXPECT_EQ(m.CzytajListe("\\OstatnieRaporty", "Item"), (std::vector<std::string>{"/c.gvr"}));
}

TEST_F(SettingsStore, GarbageReadsAsAbsent)
{
    {
        // Writes past the store under test, straight into the settings it reads, to plant values
        // that the store would not be given through its own methods.
        QSettings s("Ostrivo", "GEVRA");
        // A count that is no number makes the whole list read as empty.
        s.setValue("OstatnieRaporty/Count", "dużo");
        s.setValue("Lista/Count", "99999999");
        s.setValue("Lista/Item0", "/x.gvr");
        s.setValue("Lista/Item2", "");
        s.setValue("Lista/Item3", "/y.gvr");
        s.setValue("Okno/Left", "10");
        s.setValue("Okno/Top", "x");
        s.setValue("Okno/Width", "100");
        s.setValue("Okno/Height", "100");
        // These are proper numbers, but they place the window far off any screen; "Okno" above
        // fails instead because one of its four values is not a number.
        s.setValue("Daleko/Left", "-90000");
        s.setValue("Daleko/Top", "-90000");
        s.setValue("Daleko/Width", "100");
        s.setValue("Daleko/Height", "100");
        // A list stored where a single text is expected: the caller's default comes back.
        s.setValue("Tekst", QStringList{"a", "b"});
    }
    TMagazynUstawien m;
    EXPECT_TRUE(m.CzytajListe("\\OstatnieRaporty", "Item").empty());
    // Item1 is missing and Item2 is empty. Both are passed over and reading goes on to Item3, so
    // the gap does not end the list.
    EXPECT_EQ(m.CzytajListe("\\Lista", "Item", 10), (std::vector<std::string>{"/x.gvr", "/y.gvr"}));
    EXPECT_EQ(m.CzytajTekst("\\Tekst", "d"), "d");
    QWidget okno;
    okno.setGeometry(5, 6, 70, 80);
    EXPECT_FALSE(m.PrzywrocPolozenie("Okno", okno));
    EXPECT_FALSE(m.PrzywrocPolozenie("Daleko", okno));
    // A refused position must leave the window as it was, with no part of the stored values
    // applied.
    EXPECT_EQ(okno.geometry(), QRect(5, 6, 70, 80));
}

} // namespace
