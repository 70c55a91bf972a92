/*
 * Runs the text cipher wrappers KodujTekst and DekodujTekst first with a built library and then
 * without a usable one. SetTransakcjeLibrary hands the wrappers a library object that lives on the
 * test's stack, so a test sets the pointer back to null before that object goes. FakeUiServices
 * collects the message boxes that failed calls raise.
 */
#include "model/sources/transakcje_library.h"

#include "support/fake_ui_services.h"
#include "support/model/program_folder_override.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(CipherWrappersTest, CipherRoundTripThroughTheBuiltLibrary)
{
    ASSERT_STRNE(GEVRA_TRANSAKCJE_PATH, "");
    TTransakcjeLibrary library(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    SetTransakcjeLibrary(&library);
    FakeUiServices ui;

    std::string enciphered, plain = "stale";
    ASSERT_TRUE(KodujTekst("Hasło ąę 123", enciphered));
    EXPECT_FALSE(enciphered.empty());
    EXPECT_NE(enciphered, "Hasło ąę 123");
    ASSERT_TRUE(DekodujTekst(enciphered, plain));
    EXPECT_EQ(plain, "Hasło ąę 123");
    EXPECT_TRUE(ui.Komunikaty.empty());

    // A text that KodujString did not produce is a failure with a clear
    // error, never a garbled password; the result is emptied first.
    plain = "stale";
    EXPECT_FALSE(DekodujTekst("QUJDREVGR0g=", plain));
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(DekodujTekst("not base64!", plain));
    ASSERT_EQ(ui.Komunikaty.size(), 2u);
    EXPECT_EQ(ui.Komunikaty[0].Tytul, "Błąd");
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("Odszyfrowanie"), std::string::npos);
    SetTransakcjeLibrary(nullptr);
}

TEST(CipherWrappersTest, CipherWithoutTheLibraryFailsWithOneBoxPerCall)
{
    testsupport::TempDir dir;
    // The temporary folder is empty and takes the place of the program folder, so the default
    // constructor has no library to load.
    testsupport::ProgramFolderOverride prog(dir.path().string());
    TTransakcjeLibrary missing;
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.Export("KodujString"), nullptr);
    SetTransakcjeLibrary(&missing);
    FakeUiServices ui;
    std::string out = "stale";
    EXPECT_FALSE(KodujTekst("haslo", out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(DekodujTekst("QUJD", out));
    EXPECT_EQ(out, "");
    SetTransakcjeLibrary(nullptr);
    EXPECT_FALSE(KodujTekst("haslo", out));
    // Two calls with the unloaded library and one with a null pointer make the three equal boxes.
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>(3, "Błąd ładowania biblioteki libTransakcje.so"));
}
