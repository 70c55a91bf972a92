#pragma once
// What the tests of database sources share: the sqlite3 shell as an
// independent reader, the layer's objects built from a source's rows, and
// the texts of the boxes shown.
#include "model/sources/database_source.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "vector/shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dbfixture {

inline std::string Sqlite3(const std::string& path, const std::string& sql)
{
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run("sqlite3 " + testsupport::ShellQuote(path) + " " + testsupport::ShellQuote(sql), &out, &err),
        0)
        << sql << err;
    return out;
}

// One point per row of the source's query, its uid in the record table, as
// the layer builder makes them.
inline void ZbudujObiekty(TBazaDanych& zrodlo, TTestowaWarstwa& warstwa)
{
    zrodlo.SynchronizujPolaWarstwy();
    zrodlo.WyczyscTabeleRekordow();
    for (int r = 0; r < zrodlo.LiczbaRekordow; ++r) {
        TGIS_Shape* shape = warstwa.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(r, r));
        zrodlo.DodajWierszRekordu(shape->Uid, kStatusZbudowany);
    }
}

inline std::string TekstyKomunikatow(const FakeUiServices& ui)
{
    std::string all;
    for (const auto& k : ui.Komunikaty)
        all += k.Tekst + "\n";
    return all;
}

// A layer over an SQLite file through SQLite's driver, read and its
// objects built.
struct WarstwaSqlite {
    WarstwaSqlite(const std::string& plik, const std::string& zapytanie, const FakeUiServices& ui)
        : warstwa("Warstwa"), zrodlo(&warstwa)
    {
        zrodlo.ODBC = "Driver=SQLite3;" + OdbcAttribute("Database", plik);
        zrodlo.Zapytanie = zapytanie;
        EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(zrodlo, warstwa);
    }
    TTestowaWarstwa warstwa;
    TODBCBazaDanych zrodlo;
};

// The lines of a box's text, split where it breaks them.
inline std::vector<std::string> Linie(const std::string& tekst)
{
    std::vector<std::string> linie(1);
    for (char c : tekst)
        if (c == '\r' || c == '\n')
            linie.emplace_back();
        else
            linie.back() += c;
    return linie;
}

// What a user does next with a layer that opened: an edit, a delete, the
// save; a file that should not have opened shows what it does then.
inline void ZmienIZapisz(TBazaDanych& zrodlo, TTestowaWarstwa& warstwa)
{
    ZbudujObiekty(zrodlo, warstwa);
    zrodlo.ZapiszWartosc("nazwa", 1, Variant("zmieniona"));
    zrodlo.UsunRekord(2);
    zrodlo.ZapiszTrwaleZmiany(false);
}

} // namespace dbfixture
