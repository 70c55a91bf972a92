/*
 * Turns an exception caught while a map's files are opened or saved into the file at fault and a
 * Polish sentence for the user. The kinds are tried in turn by dynamic_cast, so the caller can
 * pass any std::exception and gets nothing back for one not known here.
 */
#include "model/sources/map_file_faults.h"

#include "vector/shp_record_check.h"

std::optional<TWadaPlikuMapy> OpiszWadePlikuMapy(const std::exception& e)
{
    if (const auto* rekord = dynamic_cast<const EGIS_DamagedRecord*>(&e))
        return TWadaPlikuMapy{rekord->File, "Plik " + rekord->File + " jest uszkodzony (obiekt nr " +
                                                std::to_string(rekord->Record) + ")."};
    if (const auto* typ = dynamic_cast<const EGIS_UnsupportedShapeType*>(&e))
        return TWadaPlikuMapy{typ->File, "Plik " + typ->File + " zawiera obiekty typu MultiPatch (typ " +
                                             std::to_string(typ->FileType) + "), których program nie odczytuje."};
    if (const auto* tabela = dynamic_cast<const EGIS_ShortTable*>(&e)) {
        // A table cut short and a whole table of another count than the map
        // are different repairs: the user must be told which it is.
        if (tabela->Read < tabela->Counted)
            return TWadaPlikuMapy{tabela->File, "Plik " + tabela->File + " jest niepełny: odczytano " +
                                                    std::to_string(tabela->Read) + " z " +
                                                    std::to_string(tabela->Counted) + " rekordów."};
        // Reached when the table gave all the records it counts, so the mismatch is with the map:
        // 10 records read of 10 against 12 objects reports 10 and 12.
        return TWadaPlikuMapy{tabela->File, "Plik " + tabela->File + " ma " + std::to_string(tabela->Read) +
                                                " rekordów, a mapa " + std::to_string(tabela->Objects) + " obiektów."};
    }
    // An empty result leaves the caller to report the exception its own way.
    return std::nullopt;
}
