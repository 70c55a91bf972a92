#pragma once
// A report with one layer over a shapefile that pyshp writes, for the print
// objects' tests: the layer's fields, values and identifiers come from a
// file that another writer made, and dbfread reads them back as the oracle.
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
#include "platform/program_folder.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace printtest {

// Points at (i, i) with the fields NAZWA (C 20), KOD (C 5), LICZBA (N 10)
// and, in this order in the file, the rows given.
struct TWarstwaZPliku {
    explicit TWarstwaZPliku(const std::vector<std::vector<std::string>>& wiersze)
    {
        std::string skrypt = "import shapefile,sys\nw=shapefile.Writer(sys.argv[1],shapeType=shapefile.POINT,"
                             "encoding='cp1250')\nw.field('NAZWA','C',20)\nw.field('KOD','C',5)\n"
                             "w.field('LICZBA','N',10)\n";
        int i = 0;
        for (const auto& w : wiersze) {
            skrypt += "w.point(" + std::to_string(i) + "," + std::to_string(i) + ")\n";
            skrypt += "w.record(" + Py(w[0]) + "," + Py(w[1]) + "," + w[2] + ")\n";
            ++i;
        }
        skrypt += "w.close()\nopen(sys.argv[1]+'.cpg','w').write('1250')\n";
        testsupport::WriteFile(dir.file("make.py"), skrypt);
        const int rc = testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("make.py")) +
                                        " " + testsupport::ShellQuote(dir.file("dane")));
        EXPECT_EQ(rc, 0);
        SetProgramFolder(dir.path().string());
        raport = raporty.DodajRaport();
        raport->Nazwa = "Test";
        warstwa = raport->GetWarstwy()->DodajWarstwe();
        warstwa->SetTypWarstwy(twWarstwaPlikowa);
        warstwa->SetNazwa("Punkty");
        warstwa->SetSciezkaDoPliku(dir.file("dane.shp"));
        auto zrodlo = std::make_unique<TMapaZrodloDanych>();
        zrodlo->SetTypZrodlaDanych(tzMapa);
        warstwa->UstawZrodloDanych(std::move(zrodlo));
        raport->ZaladujWarstwy();
    }
    ~TWarstwaZPliku() { SetProgramFolder(""); }

    static std::string Py(const std::string& s)
    {
        std::string r = "'";
        for (char c : s) {
            if (c == '\'' || c == '\\')
                r += '\\';
            r += c;
        }
        return r + "'";
    }
    TPoleZrodlaDanychCollection* Pola() const { return warstwa->GetZrodloDanych()->GetPola(); }
    int IndeksPola(const std::string& nazwa) const { return Pola()->ZnajdzPole(nazwa)->GetIndex(); }

    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* warstwa = nullptr;
};

// Runs a Python snippet with the text on standard input; what it prints.
inline std::string PythonZWejsciem(const std::string& kod, const std::string& wejscie)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("k.py"), kod);
    testsupport::WriteFile(dir.file("in.txt"), wejscie);
    std::string out;
    std::string err;
    const int rc = testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("k.py")) + " < " +
                                        testsupport::ShellQuote(dir.file("in.txt")),
                                    &out, &err);
    EXPECT_EQ(rc, 0) << err;
    return out;
}

} // namespace printtest
