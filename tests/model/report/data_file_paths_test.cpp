// The data files of text-file and Access sources are named by the rule of
// the map paths: a file the user gave is written relative to the report's
// folder where it lies beside, below or above it, every save under a new
// name writes it from the new folder, and a path of an older report, under
// the program's folder or absolute, is read and written as before. The
// paths are read back from the saved file by lxml.
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"
#include "model/sources/file_data_source.h"
#include "platform/program_folder.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

class SciezkiPlikowDanych : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"program/dane", "proj/raporty", "proj/dane", "proj/inne"})
            fs::create_directories(dir.file(f));
        for (const char* f : {"proj/raporty/sklepy.csv", "proj/dane/baza.mdb", "program/dane/stare.csv"})
            testsupport::WriteFile(dir.file(f), "a;b\n");
        fs::create_directories(daleko.file("dane"));
        testsupport::WriteFile(Daleki(), "a;b\n");
        SetProgramFolder(dir.file("program"));
    }
    void TearDown() override { SetProgramFolder(""); }

    template <class Zrodlo>
    Zrodlo* Dodaj(const char* nazwa)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaBazodanowa);
        w->SetNazwa(nazwa);
        auto zrodlo = std::make_unique<Zrodlo>();
        Zrodlo* z = zrodlo.get();
        w->UstawZrodloDanych(std::move(zrodlo));
        return z;
    }
    // A file far from every folder the report is saved in.
    std::string Daleki() const { return daleko.file("dane/stale.txt"); }
    // The stored paths of the saved file, one a line.
    std::string Zapisane(const std::string& plik)
    {
        return testsupport::RunPythonIn(dir,
                                        "import sys\nfrom lxml import etree\n"
                                        "for s in etree.parse(sys.argv[1]).xpath(\"//property[@name='Sciezka']\"):\n"
                                        "    print(s.text)\n",
                                        {plik});
    }

    FakeUiServices ui;
    testsupport::TempDir dir, daleko;
    TRaportCollectionItem raport;
};

TEST_F(SciezkiPlikowDanych, GivenFilesAreWrittenFromTheReportsFolderAndOlderPathsStay)
{
    auto* csv = Dodaj<TPlikCSVZrodloDanych>("Sklepy");
    auto* access = Dodaj<TAccessBazaDanych>("Baza");
    auto* stale = Dodaj<TPlikStalaSzerokoscZrodloDanych>("Stałe");
    auto* stary = Dodaj<TPlikCSVZrodloDanych>("Stare");
    csv->UstawSciezkeWzgledna(dir.file("proj/raporty/sklepy.csv"));
    access->UstawSciezkeWzgledna(dir.file("proj/dane/baza.mdb"));
    // Far from the report: not expected to move with it.
    stale->UstawSciezkeWzgledna(Daleki());
    // As an older report stores it: under the program's folder.
    stary->SetSciezka("dane/stare.csv");
    const auto pliki = [&] {
        return std::vector<std::string>{csv->PobierzSciezkeBezwzgledna(), access->PobierzSciezkeBezwzgledna(),
                                        stale->PobierzSciezkeBezwzgledna(), stary->PobierzSciezkeBezwzgledna()};
    };
    const std::vector<std::string> oczekiwane{dir.file("proj/raporty/sklepy.csv"), dir.file("proj/dane/baza.mdb"),
                                              Daleki(), dir.file("program/dane/stare.csv")};
    ASSERT_EQ(pliki(), oczekiwane);

    raport.UstawSciezkePliku(dir.file("proj/raporty/r.gvr"));
    raport.Zapisz();
    EXPECT_EQ(Zapisane(dir.file("proj/raporty/r.gvr")),
              "./sklepy.csv\n../dane/baza.mdb\n" + Daleki() + "\ndane/stare.csv\n");
    EXPECT_EQ(pliki(), oczekiwane);

    for (const auto& [plik, zapisane] :
         {std::pair<std::string, std::string>{"proj/inne/r.gvr", "../raporty/sklepy.csv\n../dane/baza.mdb\n"},
          {"proj/r.gvr", "./raporty/sklepy.csv\n./dane/baza.mdb\n"}}) {
        SCOPED_TRACE(plik);
        raport.UstawSciezkePliku(dir.file(plik));
        raport.Zapisz();
        EXPECT_EQ(Zapisane(dir.file(plik)),
                  zapisane + Daleki() + "\ndane/stare.csv\n");
        EXPECT_EQ(pliki(), oczekiwane);
    }

    // Read back where it was saved, the files are the same.
    TRaportCollectionItem wczytany;
    wczytany.UstawSciezkePliku(dir.file("proj/r.gvr"));
    wczytany.Wczytaj();
    ASSERT_EQ(wczytany.GetWarstwy()->Count(), 4);
    std::vector<std::string> odczytane;
    for (int i = 0; i < 4; ++i)
        odczytane.push_back(
            wczytany.GetWarstwy()->PobierzWarstwe(i)->GetZrodloDanych()->SciezkaPlikuDanychBezwzgledna());
    EXPECT_EQ(odczytane, oczekiwane);
}

} // namespace
