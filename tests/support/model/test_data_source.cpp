/*
 * Serves a table of Variants held in memory through the data source interface, so that tests need
 * neither a database nor a file behind it. UstawDane fills the table, OdczytajPola turns its
 * columns into field items, and ZbudujObiekty then gives each row a point and a line in the record
 * table. The record walk and the uid lookups go by that record table, the cells by Wiersze, so the
 * two have to stay in step. Records count from 1: record n is Wiersze[n - 1].
 */
#include "support/model/test_data_source.h"

#include "platform/text.h"
#include "vector/shape.h"

GEVRA_PUBLISH(TTestoweZrodloDanych, TZrodloDanych, "TTestoweZrodloDanych", p) {}

GEVRA_PUBLISH(TTestowePoleWyznaczane, TPoleWyznaczaneCollectionItem, "TTestowePoleWyznaczane", p)
{
    p.String("Formula", &TTestowePoleWyznaczane::Formula);
}

void TTestoweZrodloDanych::UstawDane(std::vector<TTestowaKolumna> kolumny, std::vector<std::vector<Variant>> wiersze)
{
    Kolumny = std::move(kolumny);
    Wiersze = std::move(wiersze);
}

int TTestoweZrodloDanych::Kolumna(const std::string& nazwa) const
{
    // Both names are trimmed and compared with Utf8SameText; the first column that matches wins
    // and -1 means there is none.
    for (size_t i = 0; i < Kolumny.size(); ++i)
        if (Utf8SameText(Trim(Kolumny[i].Nazwa), Trim(nazwa)))
            return int(i);
    return -1;
}

void TTestoweZrodloDanych::ZbudujObiekty()
{
    TGIS_LayerVector* layer = PobierzWarstwe()->PobierzWarstweGIS();
    SynchronizujPolaWarstwy();
    // Emptied before the rows go in again in the order of Wiersze, so that record n stays with row
    // n - 1.
    WyczyscTabeleRekordow();
    for (size_t r = 0; r < Wiersze.size(); ++r) {
        TGIS_Shape* shape = layer->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        // Row r lies at (r, r), the third row at (2, 2), so no two rows share a place.
        shape->AddPoint(GisPoint(double(r), double(r)));
        DodajWierszRekordu(shape->Uid, kStatusZbudowany);
    }
}

bool TTestoweZrodloDanych::OdczytajPola()
{
    UniewaznijIndeks();
    // The first read fills the field list itself. Once that list has fields, the columns go into
    // the list of read fields and UzgodnijPola is called, so existing items are not cleared here.
    TPoleZrodlaDanychCollection* target = GetPola()->Count() == 0 ? GetPola() : GetPolaOdczytane();
    target->Clear();
    for (const auto& k : Kolumny) {
        TPoleZrodlaDanychCollectionItem* f = target->DodajPole();
        f->SetNazwa(k.Nazwa);
        f->SetAlias(k.Nazwa);
        f->SetTypGIS(k.Typ);
        f->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(k.Typ));
    }
    if (target == GetPolaOdczytane())
        UzgodnijPola();
    LiczbaRekordow = int32_t(Wiersze.size());
    return true;
}

void TTestoweZrodloDanych::PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc)
{
    OdczytajPrzezWarstwe(
        pole, rekord, PobierzUID(rekord), !OdczytBezposredni,
        [&](const TPoleZrodlaDanychCollectionItem& item) {
            // Runs only when the origin itself is asked. With two rows, record 3 or an unknown
            // column gives Null and leaves OdczytyZrodla as it was.
            const int c = Kolumna(item.GetNazwa());
            if (c < 0 || rekord < 1 || rekord > int32_t(Wiersze.size()))
                return Variant::Null();
            ++OdczytyZrodla;
            const auto& row = Wiersze[size_t(rekord - 1)];
            return size_t(c) < row.size() ? row[size_t(c)] : Variant::Null();
        },
        wartosc);
}

int32_t TTestoweZrodloDanych::PobierzIdentyfikator(int32_t uid, bool utworz)
{
    const int32_t record = RekordDlaUID(uid);
    if (record != -1 || !utworz)
        return record;
    // The row of Nulls and the line in the record table are added together: with two of each
    // before, the new row is Wiersze[2] and the new record 3.
    Wiersze.emplace_back(Kolumny.size(), Variant::Null());
    return DodajWierszRekordu(uid, kStatusDodany);
}

int32_t TTestoweZrodloDanych::PobierzPierwszy()
{
    BiezacyRekord = TabelaRekordow().empty() ? -1 : 1;
    return BiezacyRekord;
}

int32_t TTestoweZrodloDanych::PobierzNastepny()
{
    if (BiezacyRekord == -1)
        return -1;
    ++BiezacyRekord;
    // Past the last record the walk falls to -1 and stays there until PobierzPierwszy starts it
    // again.
    if (BiezacyRekord > int32_t(TabelaRekordow().size()))
        BiezacyRekord = -1;
    return BiezacyRekord;
}

bool TTestoweZrodloDanych::WstawRekord(int32_t rekord)
{
    Operacje.emplace_back(1, rekord);
    return true;
}

bool TTestoweZrodloDanych::ZmienRekord(int32_t rekord)
{
    Operacje.emplace_back(0, rekord);
    return true;
}

bool TTestoweZrodloDanych::UsunRekord(int32_t rekord)
{
    Operacje.emplace_back(2, rekord);
    return true;
}

bool TTestoweZrodloDanych::ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc)
{
    TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (!item)
        return false;
    const int c = Kolumna(pole);
    if (c >= 0 && rekord >= 1 && rekord <= int32_t(Wiersze.size())) {
        auto& row = Wiersze[size_t(rekord - 1)];
        // A row may be given with fewer cells than there are columns; it is lengthened first, so
        // that index c exists.
        row.resize(Kolumny.size());
        row[size_t(c)] = wartosc;
    }
    item->ZapiszWartoscWObiekcie(PobierzUID(rekord), wartosc);
    return true;
}

TTestowaWarstwa::TTestowaWarstwa(std::string nazwa) : nazwa_(std::move(nazwa)) { NowaWarstwaGIS(); }

TTestowaWarstwa::~TTestowaWarstwa() = default;

void TTestowaWarstwa::NowaWarstwaGIS()
{
    gis_ = std::make_unique<TGIS_LayerVector>();
    gis_->SetName(nazwa_);
    gis_->Open();
}

TTestoweZrodloDanych* TTestowaWarstwa::UtworzZrodlo(t_TypZrodlaDanych typ)
{
    // The layer owns its source: a second call destroys the earlier one, and pointers to it no
    // longer hold.
    zrodlo_ = std::make_unique<TTestoweZrodloDanych>(this);
    zrodlo_->SetTypZrodlaDanych(typ);
    return zrodlo_.get();
}
