// The bundled sample report: its file is exactly what the report model
// writes for the sample's definition below (run this test with
// GEVRA_REGENERATE_SAMPLE=1 to write it anew), it is well-formed
// ISO-8859-2, and it reads back with every layer loaded.
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "model/report/visualisation.h"
#include "platform/program_folder.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The map files lie beside the report, which names them relative to its
// own folder: the sample opens wherever the program is built.
constexpr const char* kFolderDanych = "";

TWarstwaCollectionItem* DodajWarstwe(TRaportCollectionItem& raport, const char* nazwa, const char* plik)
{
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    w->SetTypWarstwy(twWarstwaPlikowa);
    w->SetNazwa(nazwa);
    w->SetSciezkaDoPliku(std::string(kFolderDanych) + plik);
    auto zrodlo = std::make_unique<TMapaZrodloDanych>();
    zrodlo->SetTypZrodlaDanych(tzMapa);
    w->UstawZrodloDanych(std::move(zrodlo));
    return w;
}

// The sample as the program's user would build it.
void ZbudujPrzyklad(TRaportCollectionItem& raport)
{
    raport.Nazwa = "Europa";
    raport.Opis = "Kraje Europy według liczby ludności, stolice i połączenia z Warszawą";
    raport.WersjaAplikacji = "0.1.0.0";
    raport.KolorTla = 0xFFF8F0;

    TWarstwaCollectionItem* kraje = DodajWarstwe(raport, "Kraje", "kraje.shp");
    kraje->SetOpis("Kraje Europy (Natural Earth)");
    kraje->WidoczneNaMalejMapie = true;
    kraje->GetKsztalty()->SetKolor(0xC8E6F0);
    kraje->GetKsztalty()->GetObramowanie()->SetKolor(0x606060);
    TFormaWizualizacji* forma = kraje->GetFormaWizualizacji();
    forma->TypWizualizacji = Bit(twTematyczna);
    forma->PoleWartosci = "LUDNOSC";
    forma->KolorPoczatkowy = 0xB4F0FF; // light yellow
    forma->KolorKoncowy = 0x1E28B4;    // dark red
    forma->UzywajPrzedzialowMapyTematycznej = false;
    forma->ProponujPrzedzialyMapyTematycznej = false;
    forma->TytulMapy = "Liczba ludności";

    TWarstwaCollectionItem* polaczenia = DodajWarstwe(raport, "Połączenia", "polaczenia.shp");
    polaczenia->SetOpis("Połączenia z Warszawą do 1500 km");
    polaczenia->GetKsztalty()->SetKolor(0xB45A1E);
    polaczenia->GetKsztalty()->SetSzerokoscLinii(2);

    TWarstwaCollectionItem* miasta = DodajWarstwe(raport, "Miasta", "miasta.shp");
    miasta->SetOpis("Stolice");
    miasta->GetKsztalty()->SetKolor(0x0000C8);
    miasta->GetKsztalty()->SetMarker(gisMarkerStyleCircle);
    miasta->GetKsztalty()->GetObramowanie()->SetKolor(0xFFFFFF);
    miasta->GetEtykiety()->Widoczne = true;
    miasta->GetEtykiety()->GetCzcionka()->SetNazwa("DejaVu Sans");
    miasta->GetFormaWizualizacji()->SetPoleOpisu("NAZWA");
}

std::string PlikPrzykladu() { return testsupport::SourcePath("samples/sample.gvr"); }

// A program's folder far from the sample, so that its layers are found
// only beside the report.
class FolderProgramu {
public:
    FolderProgramu() { SetProgramFolder(dir_.path().string()); }
    ~FolderProgramu() { SetProgramFolder(""); }

private:
    testsupport::TempDir dir_;
};

TEST(SampleReport, FileIsWhatTheModelWritesForTheSample)
{
    FakeUiServices ui;
    FolderProgramu folder;
    testsupport::TempDir dir;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = raporty.DodajRaport();
    ZbudujPrzyklad(*raport);
    // As the user's program would have it: the layers loaded, their fields
    // read from the map files beside the report (a copy of the sample's
    // folder: a report saved elsewhere names its maps by where they are).
    for (const auto& plik : std::filesystem::directory_iterator(testsupport::SourcePath("samples")))
        if (plik.path().extension() != ".gvr")
            std::filesystem::copy_file(plik.path(), dir.path() / plik.path().filename());
    const std::string nowy = dir.file("sample.gvr");
    raport->UstawSciezkePliku(nowy);
    raport->ZaladujWarstwy();
    ASSERT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty.front().Tekst;
    raport->Zapisz();
    const std::string bajty = testsupport::ReadFile(nowy);
    ASSERT_FALSE(bajty.empty());
    if (std::getenv("GEVRA_REGENERATE_SAMPLE"))
        testsupport::WriteFile(PlikPrzykladu(), bajty);
    EXPECT_EQ(testsupport::ReadFile(PlikPrzykladu()), bajty)
        << "samples/sample.gvr differs from the sample's definition; regenerate it with "
           "GEVRA_REGENERATE_SAMPLE=1";
}

TEST(SampleReport, IsWellFormedLatin2WithItsMapsBesideIt)
{
    std::string wyjscie;
    EXPECT_EQ(testsupport::Run("xmllint --noout --encode UTF-8 " + testsupport::ShellQuote(PlikPrzykladu()), &wyjscie),
              0);
    const std::string bajty = testsupport::ReadFile(PlikPrzykladu());
    EXPECT_NE(bajty.find("encoding=\"ISO-8859-2\""), std::string::npos);
    // "Połączenia" in ISO-8859-2: l-stroke B3, a-ogonek B1.
    EXPECT_NE(bajty.find("Po\xB3\xB1"
                         "czenia"),
              std::string::npos);
    // Read by lxml, not by the model that wrote it: three layers, each
    // naming a map file that lies beside the report.
    const std::string skrypt = R"py(
import sys
from lxml import etree
doc = etree.parse(sys.argv[1])
for w in doc.xpath("//class[@classname='TWarstwaCollectionItem']"):
    nazwa = w.xpath("properties/property[@name='Nazwa']/text()")[0]
    plik = w.xpath("properties/property[@name='SciezkaDoPliku']/text()")[0]
    print(nazwa, plik)
)py";
    const std::string folder = testsupport::SourcePath("samples");
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("warstwy.py"), skrypt);
    std::string warstwy;
    ASSERT_EQ(testsupport::Run("PYTHONIOENCODING=utf-8 " + testsupport::Python() + " " +
                                   testsupport::ShellQuote(dir.file("warstwy.py")) + " " +
                                   testsupport::ShellQuote(PlikPrzykladu()),
                               &warstwy),
              0);
    EXPECT_EQ(warstwy, "Kraje kraje.shp\nPołączenia polaczenia.shp\nMiasta miasta.shp\n");
    for (const char* plik : {"kraje", "polaczenia", "miasta"})
        for (const char* rozszerzenie : {".shp", ".shx", ".dbf"})
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + plik + rozszerzenie)) << plik << rozszerzenie;
}

TEST(SampleReport, ReadsBackWithEveryLayerLoadedAndUnchanged)
{
    FakeUiServices ui;
    FolderProgramu folder;
    TRaportyCollection raporty;
    bool nazwaWolna = false;
    TRaportCollectionItem* raport = raporty.OtworzRaport(PlikPrzykladu(), &nazwaWolna);
    ASSERT_NE(raport, nullptr);
    EXPECT_TRUE(nazwaWolna);
    EXPECT_EQ(raport->Nazwa, "Europa");
    ASSERT_EQ(raport->GetWarstwy()->Count(), 3);
    raport->ZaladujWarstwy();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(raport->GetWarstwy()->PobierzWarstwe(i)->BladLadowania) << i;
    EXPECT_EQ(raport->GetWarstwy()->PobierzWarstwe(1)->GetNazwa(), "Połączenia");
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty.front().Tekst;
    // Loading changes nothing that would be saved.
    EXPECT_EQ(raport->TekstXML(), testsupport::ReadFile(PlikPrzykladu()));
}

} // namespace
