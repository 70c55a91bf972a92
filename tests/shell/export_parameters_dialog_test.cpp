// The export parameters dialog as the user meets it: offscreen, controls
// clicked and edited, and what the data window reads after OK.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "shell/export_parameters_dialog.h"
#include "support/fake_ui_services.h"
#include "support/ui/ui_test_app.h"

namespace {

// Each test builds its own dialog, picks a format or edits the separator through the widgets, then
// checks two results: the enabled states on screen and the options read back through Opcje(). The
// fixture holds no state and only makes the application exist before a widget is built. The tests
// address formats by their place in the list, so a change of that order touches nearly every one
// of them.
class ExportParametersDialog : public ::testing::Test {
protected:
    void SetUp() override { uitest::EnsureApp(); }
};

TEST_F(ExportParametersDialog, StartsWithThePartsControlsAndStates)
{
    TF_ParametryExportu d;
    EXPECT_EQ(d.windowTitle(), "Parametry exportu");
    EXPECT_EQ(d.RG_RodzajEksportu()->title(), "Exportuj do pliku w formacie:");
    const char* items[] = {"Excel", "HTML", "XML", "tekstowym"};
    // The positions checked here, Excel 0 to text 3, are the numbers that the later tests pass to
    // Pozycja() and UstawRodzajEksportu().
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.Pozycja(i)->text(), QString::fromUtf8(items[i]));
    EXPECT_EQ(d.RodzajEksportu(), 0);
    EXPECT_EQ(d.CB_TylkoZaznaczone()->text(), "Exportuj tylko zaznaczone");
    EXPECT_FALSE(d.CB_TylkoZaznaczone()->isChecked());
    EXPECT_EQ(d.CB_ZwinieteWiersze()->text(), QString::fromUtf8("Nie eksportuj zwiniętych wierszy"));
    EXPECT_FALSE(d.CB_ZwinieteWiersze()->isChecked());
    EXPECT_EQ(d.CB_NatywneFormaty()->text(), QString::fromUtf8("Użyj natywnych formatów"));
    EXPECT_FALSE(d.CB_NatywneFormaty()->isChecked());
    EXPECT_TRUE(d.CB_NatywneFormaty()->isEnabled());
    EXPECT_EQ(d.L_Separator()->text(), QString::fromUtf8("Użyj separatora:"));
    EXPECT_FALSE(d.L_Separator()->isEnabled());
    EXPECT_EQ(d.E_Separator()->text(), ";");
    EXPECT_FALSE(d.E_Separator()->isEnabled());
    EXPECT_EQ(d.E_Separator()->maxLength(), 1);
}

// Each format chosen by a click: what is enabled, and what the exporters get.
TEST_F(ExportParametersDialog, EnablingRulesFollowTheFormat)
{
    struct Case {
        int item;
        bool separator;
        bool native;
        TGridExportFormat format;
    };
    // Excel comes last for two reasons: a new dialog already stands on item 0, so clicking it
    // first would change nothing, and the steps after the loop need the native formats box
    // enabled.
    const Case cases[] = {
        {3, true, false, TGridExportFormat::Text},
        {2, false, false, TGridExportFormat::Xml},
        {1, false, false, TGridExportFormat::Html},
        {0, false, true, TGridExportFormat::Excel},
    };
    TF_ParametryExportu d;
    d.show();
    // Any character other than the default ";" will do, so that a format change that reset the box
    // would show.
    d.E_Separator()->setText("x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        d.Pozycja(c.item)->click();
        EXPECT_EQ(d.RodzajEksportu(), c.item);
        EXPECT_EQ(d.L_Separator()->isEnabled(), c.separator);
        EXPECT_EQ(d.E_Separator()->isEnabled(), c.separator);
        EXPECT_EQ(d.A_NatywneFormaty()->isEnabled(), c.native);
        EXPECT_EQ(d.CB_NatywneFormaty()->isEnabled(), c.native);
        // A disabled edit keeps its text.
        EXPECT_EQ(d.E_Separator()->text(), "x");
        EXPECT_EQ(d.Opcje().Format, c.format);
    }
    // Native formats cannot be changed, nor passed on, outside Excel.
    d.CB_NatywneFormaty()->click();
    EXPECT_TRUE(d.CB_NatywneFormaty()->isChecked());
    EXPECT_TRUE(d.Opcje().NativeFormats);
    d.Pozycja(1)->click();
    // With HTML chosen the box is disabled and ignores the click. It stays ticked from the Excel
    // step, yet Opcje() must report false, so the tick alone doesn't decide the option.
    d.CB_NatywneFormaty()->click();
    EXPECT_TRUE(d.CB_NatywneFormaty()->isChecked());
    EXPECT_FALSE(d.Opcje().NativeFormats);
}

TEST_F(ExportParametersDialog, EmptySeparatorComesBackOnLeaving)
{
    TF_ParametryExportu d;
    d.show();
    d.Pozycja(3)->click();
    d.E_Separator()->setFocus();
    // Clearing from code doesn't emit editingFinished, so the box really is empty until the focus
    // leaves it.
    d.E_Separator()->clear();
    EXPECT_EQ(d.E_Separator()->text(), "");
    d.CB_TylkoZaznaczone()->setFocus();
    // Offscreen focus changes need an active window; leaving is the edit's
    // editingFinished either way.
    emit d.E_Separator()->editingFinished();
    EXPECT_EQ(d.E_Separator()->text(), ";");
    // The box already holds ";" and takes one character at most, so more typing can't lengthen it.
    // Only the length is checked, not which character is left.
    QTest::keyClicks(d.E_Separator(), "\t|");
    EXPECT_EQ(d.E_Separator()->text().size(), 1);
}

TEST_F(ExportParametersDialog, OkRefusesASeparatorThatCannotBeWritten)
{
    FakeUiServices ui;
    TF_ParametryExportu d;
    // Item 3 is the text format, the one that has the separator box enabled.
    d.UstawRodzajEksportu(3);
    d.E_Separator()->setText("\"");
    d.A_OK()->trigger();
    EXPECT_EQ(d.result(), 0); // still open
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("cudzysłów"), std::string::npos);
    // The same dialog goes on after the refusal: a new separator and a second OK are enough to
    // close it.
    d.E_Separator()->setText("|");
    d.A_OK()->trigger();
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_EQ(d.Opcje().Separator, "|");
}

} // namespace
