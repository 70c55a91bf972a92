/*
 * Checks the message boxes, the cursor guard and the input checks that report through them.
 * FakeUiServices stands in for the user: it answers questions prepared beforehand and records
 * boxes and cursors for comparison. With no UI service present, boxes go to the log if one is set,
 * otherwise to standard error, and questions answer no.
 */
#include "model/base/log.h"
#include "model/base/ui_services.h"
#include "model/base/value_checks.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using K = TRodzajKomunikatu;
using I = TIkonaKomunikatu;
using B = TPrzyciskiKomunikatu;
using D = TPrzyciskKomunikatu;

} // namespace

TEST(UiServicesTest, EachBoxHasItsCaptionIconAndButtons)
{
    FakeUiServices ui;
    // Answers are prepared before the questions are asked; WszystkiePytaniaZadane then confirms
    // that none was left over.
    ui.OczekujPytania("czy?", true);
    ui.OczekujPytania("a teraz?", false);
    PokazBlad("b");
    PokazOstrzezenie("o");
    PokazInformacje("i");
    EXPECT_TRUE(ZadajPytanieZTytulem("czy?", "Własny tytuł"));
    EXPECT_FALSE(ZadajPytanie("a teraz?"));
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());

    // The last column is "Nie" for both questions although the first was answered yes, so it does
    // not record the answer.
    const std::vector<TKomunikat> expected = {
        {K::Blad, "Błąd", "b", I::Ostrzezenie, B::Ok, D::Ok},
        {K::Ostrzezenie, "Ostrzeżenie", "o", I::Informacja, B::Ok, D::Ok},
        {K::Informacja, "Informacja", "i", I::Informacja, B::Ok, D::Ok},
        {K::Pytanie, "Własny tytuł", "czy?", I::Pytanie, B::TakNie, D::Nie},
        {K::Pytanie, "Pytanie ?", "a teraz?", I::Pytanie, B::TakNie, D::Nie},
    };
    EXPECT_EQ(ui.Komunikaty, expected);
}

TEST(UiServicesTest, HeadlessBoxesGoToTheLogAndQuestionsAnswerNo)
{
    // With a UI service still present the boxes would go there and the log would stay empty, so
    // the test stops here at once.
    ASSERT_EQ(GetUiServices(), nullptr);
    testsupport::TempDir dir;
    TLog log;
    log.CreateLogFile(dir.path().string());
    SetUiLog(&log);
    PokazBlad("Nie ma pliku");
    EXPECT_FALSE(ZadajPytanie("Usunąć?"));
    // Unhooks the log before the local object is destroyed, and leaves the checks below without
    // one.
    SetUiLog(nullptr);
    const std::string text = testsupport::ReadFile(log.GetFileName());
    // The log is in code page 1250, so the Polish letters are single bytes. The "d" is written as
    // \x64 because a plain "d" after \xB9 would be read as part of that escape.
    EXPECT_NE(text.find("* B\xB3\xB9\x64: Nie ma pliku"), std::string::npos) << text; // CP1250
    EXPECT_NE(text.find("Pytanie ?: Usun\xB9\xE6?"), std::string::npos) << text;

    // Without a log the boxes go to standard error and nothing fails, a
    // line each of its lines, however they break.
    testing::internal::CaptureStderr();
    PokazInformacje("na stderr");
    // CR, CR LF and LF each come out as one line feed, and only the first line carries the prefix.
    PokazBlad("Pierwsze zdanie:\rThe second one.\r\nTrzecie.\nCzwarte.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Informacja] Informacja: na stderr\n"
              "[Błąd] Błąd: Pierwsze zdanie:\nThe second one.\nTrzecie.\nCzwarte.\n");
    TKursor saved = crDefault;
    // No result is compared here: the two cursor calls only have to return when there is no UI
    // service.
    ZmienKursor(saved, crHourGlass);
    PrzywrocKursor(saved);
}

TEST(UiServicesTest, CursorGuardRestoresWhenAnExceptionPasses)
{
    FakeUiServices ui;
    ui.UstawKursor(crCross);
    // Forgets the crCross set just above, so the record holds only what the guard does.
    ui.Kursory.clear();
    try {
        // The guard sets the hourglass when built. Its destructor runs while the exception leaves
        // the block, so the earlier cursor is back by the time the handler is entered.
        TZmianaKursora hourglass;
        EXPECT_EQ(ui.Kursor(), crHourGlass);
        throw std::runtime_error("fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui.Kursor(), crCross);
    EXPECT_EQ(ui.Kursory, (std::vector<TKursor>{crHourGlass, crCross}));
}

TEST(UiServicesTest, FieldChecksCutTheLabelAndReportTheRow)
{
    FakeUiServices ui;
    int focused = 0;
    EXPECT_TRUE(SprawdzWartoscPola("Nazwa pola:", "x", [&] { ++focused; }));
    // Only a failed check calls the focus function, so of the two calls that pass one, a single
    // call is counted.
    EXPECT_FALSE(SprawdzWartoscPola("Nazwa pola:", "", [&] { ++focused; }));
    EXPECT_FALSE(SprawdzWartoscPola("Bez dwukropka", ""));
    EXPECT_EQ(focused, 1);

    int row = -9;
    const Variant n = Variant::Null();
    EXPECT_TRUE(SprawdzWybranePola("Wczytaj", {Variant(false), n, Variant(true), Variant(true)}, &row));
    // The position of the first ticked row, counted from zero: false, null, true, true gives 2.
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(SprawdzWybranePola("Wczytaj", {Variant(false), n}, &row));
    EXPECT_TRUE(SprawdzKolumneNiezerowa("Szerokość", {Variant(5), Variant("3")}, &row));
    EXPECT_FALSE(SprawdzKolumneNiezerowa("Szerokość", {Variant(5), Variant("0"), n}, &row));
    // The first offending row is reported: "0" at 1 comes before the null at 2. The text "3" in
    // the check above counts as a number.
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(SprawdzKolumneNiezerowa("Szerokość", {n}, &row));
    EXPECT_EQ(row, 0);
    EXPECT_TRUE(SprawdzPolaZPliku(1));
    EXPECT_FALSE(SprawdzPolaZPliku(0));
    EXPECT_FALSE(SprawdzZdefiniowanePola(0));
    ui.Drukowanie = true;
    // The answer is true when printing is not possible, the reverse of the flag set in the fake.
    EXPECT_FALSE(BrakDrukarki());
    ui.Drukowanie = false;
    EXPECT_TRUE(BrakDrukarki());
    EXPECT_FALSE(SprawdzCzyPlikIstnieje("/nonexistent/file.shp"));

    // One text for each failed check, in the order of the calls; checks that passed show nothing.
    // The colon at the end of "Nazwa pola:" is cut off, and a label without one is used whole.
    EXPECT_EQ(ui.Teksty(),
              (std::vector<std::string>{
                  "Wartość pola \"Nazwa pola\" nie może być pusta!",
                  "Wartość pola \"Bez dwukropka\" nie może być pusta!",
                  "Żadne pole nie zostało wybrane do załadowania. Proszę zaznaczyć odpowiednie pola w kolumnie "
                  "\"Wczytaj\".",
                  "Wartość pola w kolumnie \"Szerokość\" nie może być pusta lub zerowa.",
                  "Wartość pola w kolumnie \"Szerokość\" nie może być pusta lub zerowa.",
                  "Żadne pole nie zostało zdefiniowane. Proszę sprawdzić czy wybrany plik zawiera dane do odczytu.",
                  "Żadne pole nie zostało zdefiniowane. Proszę dodać odpowiednie pola, które znajduj się w pliku.",
                  "Opcja drukowania jest niedostępna. Nie zainstalowano żadnej drukarki w systemie.",
                  "Wybrany plik nie istnieje.",
              }));
    // The missing file is announced as information, not as an error.
    EXPECT_EQ(ui.Komunikaty.back().Tytul, "Informacja");
}
