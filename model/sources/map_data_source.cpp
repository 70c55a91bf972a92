#include "model/sources/map_data_source.h"

#include "model/sources/map_manager_link.h"
#include "model/sources/layer_base.h"
#include "model/sources/map_file_faults.h"
#include "model/base/ui_services.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

GEVRA_PUBLISH(TMapaZrodloDanych, TZrodloDanych, "TMapaZrodloDanych", p) {}
GEVRA_PUBLISH(TOLAPZrodloDanych, TZrodloDanych, "TOLAPZrodloDanych", p) {}

namespace {

TGIS_LayerVector* WarstwaGIS(const TZrodloDanych& zrodlo)
{
    TWarstwaAbstrakcyjna* w = zrodlo.PobierzWarstwe();
    return w ? w->PobierzWarstweGIS() : nullptr;
}

} // namespace

bool PlikMapyZaszyfrowany(const std::string& sciezka)
{
    std::unique_ptr<FILE, int (*)(FILE*)> plik(std::fopen(sciezka.c_str(), "rb"), &std::fclose);
    if (!plik)
        return false;
    unsigned char naglowek[4];
    if (std::fread(naglowek, 1, 4, plik.get()) != 4)
        return false;
    static constexpr unsigned char kKodPlikuSHP[4] = {0x00, 0x00, 0x27, 0x0A};
    return !std::equal(std::begin(naglowek), std::end(naglowek), std::begin(kKodPlikuSHP));
}

bool UstawHakiSzyfrowania(TGIS_LayerVector* warstwa)
{
    TManagerMapyModelu* manager = PobierzManagerMapy();
    if (!manager)
        return false;
    if (auto* shp = dynamic_cast<TGIS_LayerSHP*>(warstwa)) {
        shp->OnRead = [manager](TGIS_StreamAbstract* sender, int32_t offset, void* buffer, int32_t count) {
            manager->OdszyfrujBufor(sender, offset, count, buffer);
        };
        shp->OnWrite = [manager](TGIS_StreamAbstract* sender, int32_t offset, void* buffer, int32_t count) {
            manager->ZaszyfrujBufor(sender, offset, count, buffer);
        };
    }
    return true;
}

// ---------------------------------------------------------------- map source

namespace {

// An attribute without a value is handed over as Null, as a database hands
// over its NULL: the kernel's empty value of its type (0, False,
// 1900-01-01) is a value no object holds, and a statistic or a class of the
// values must not count it.
Variant WartoscZObiektu(TGIS_LayerVector& warstwa, int indeks, int32_t uid)
{
    Variant v = TPoleZrodlaDanychCollectionItem::OdczytajZObiektu(warstwa, indeks, uid, false);
    return v.IsEmpty() ? Variant::Null() : v;
}

} // namespace

TMapaZrodloDanych::TMapaZrodloDanych(TWarstwaAbstrakcyjna* warstwa) : TZrodloDanych(warstwa)
{
    SetTypZrodlaDanych(tzMapa);
}

void TMapaZrodloDanych::PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc)
{
    TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (item && !dynamic_cast<TPoleWyznaczaneCollectionItem*>(item)) {
        TGIS_LayerVector* layer = WarstwaGIS(*this);
        const int index = layer ? item->IndeksWWarstwie(*layer) : -1;
        wartosc = index < 0 ? Variant::Null() : WartoscZObiektu(*layer, index, rekord);
        return;
    }
    // Derived (and unknown) fields follow the shared rule; the record is
    // the uid, and an ordinary field never reaches the origin here.
    OdczytajPrzezWarstwe(
        pole, rekord, rekord, true,
        [rekord](TPoleZrodlaDanychCollectionItem& f) { return f.OdczytajWartoscZObiektu(rekord); }, wartosc);
}

void TMapaZrodloDanych::PrzejdzWartosci(const std::string& pole, TOdwiedzWartosc odwiedz)
{
    const TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    TGIS_LayerVector* layer = WarstwaGIS(*this);
    const int index =
        item && layer && !dynamic_cast<const TPoleWyznaczaneCollectionItem*>(item) ? item->IndeksWWarstwie(*layer) : -1;
    if (index < 0) {
        // Derived fields compute, unknown ones are Null: PobierzWartosc's
        // own rule.
        PrzejdzWartosciWprost(pole, odwiedz);
        return;
    }
    if (const int32_t count = layer->PlainWalkRecordCount(); count >= 0) {
        // The walk would give records 1..count as the files hold them: their
        // values are read by record number, without reading each shape
        // (200,000 shapes of 64 points: 0.11-0.15 s -> 0.02-0.03 s).
        BiezacyRekord = -1;
        for (int32_t r = 1; r <= count; ++r) {
            Variant value = layer->GetRecordFieldAt(r, index);
            if (value.IsEmpty())
                value = Variant::Null();
            if (!odwiedz(r, value)) {
                BiezacyRekord = r;
                return;
            }
        }
        return;
    }
    for (int32_t r = PobierzPierwszy(); r != -1; r = PobierzNastepny())
        if (!odwiedz(r, WartoscZObiektu(*layer, index, r)))
            return;
}

void TMapaZrodloDanych::WypelnijPolaZWarstwy(TPoleZrodlaDanychCollection& pola) const
{
    pola.Clear();
    const TGIS_LayerVector* layer = WarstwaGIS(*this);
    if (!layer)
        return;
    for (int i = 0; i < layer->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = layer->FieldInfo(i);
        if (f->Deleted || f->NotStored)
            continue;
        TPoleZrodlaDanychCollectionItem* item = pola.DodajPole();
        item->SetNazwa(f->NewName);
        item->SetTypGIS(f->FieldType);
        item->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(f->FieldType));
    }
}

bool TMapaZrodloDanych::OdczytajPola()
{
    TWarstwaAbstrakcyjna* warstwa = PobierzWarstwe();
    if (!warstwa)
        return false;
    const std::string sciezka = warstwa->PobierzSciezkeBezwzgledna();
    std::error_code ec;
    if (sciezka.empty() || !std::filesystem::is_regular_file(sciezka, ec)) {
        PokazBlad("Nie mozna załadowac warstwy \"" + warstwa->GetNazwa() + "\". Plik mapy " + sciezka +
                  " nie istnieje.");
        return false;
    }
    if (PlikMapyZaszyfrowany(sciezka)) {
        // Without the map manager's hooks the file would be read as plain
        // bytes: refuse it instead of showing garbage.
        if (!UstawHakiSzyfrowania(warstwa->PobierzWarstweGIS())) {
            PokazBlad("Wystąpił błąd podczas próby odczytu pliku " + sciezka + "!");
            return false;
        }
        if (TGIS_LayerVector* nawigator = warstwa->PobierzWarstweNawigatora())
            UstawHakiSzyfrowania(nawigator);
    }
    TGIS_LayerVector* layer = warstwa->PobierzWarstweGIS();
    if (!layer)
        return false;
    plikUszkodzony_.clear();
    if (!layer->IsOpened) {
        try {
            layer->Open();
        } catch (const std::exception& e) {
            // The cause (a table missing, a file cut short) on a line of its
            // own: the file's name alone leaves the user to guess. A map
            // refused by the check of its files names the file at fault, so
            // that the layer's later refusals name it too; what the table
            // lacks would read as blank values.
            const std::optional<TWadaPlikuMapy> wada = OpiszWadePlikuMapy(e);
            if (wada)
                plikUszkodzony_ = wada->Plik;
            PokazBlad("Wystąpił błąd podczas próby odczytu pliku " + sciezka + "!\n" + (wada ? wada->Tekst : e.what()));
            return false;
        }
    }
    if (GetPola()->Count() == 0) {
        WypelnijPolaZWarstwy(*GetPola());
    } else {
        WypelnijPolaZWarstwy(*GetPolaOdczytane());
        UzgodnijPola();
    }
    UniewaznijIndeks();
    return true;
}

int32_t TMapaZrodloDanych::PobierzPierwszy()
{
    BiezacyRekord = -1;
    TGIS_LayerVector* layer = WarstwaGIS(*this);
    if (!layer)
        return -1;
    layer->MoveFirst(GisMaxExtent());
    const TGIS_Shape* shape = layer->Eof() ? nullptr : layer->GetCurrentShape();
    BiezacyRekord = shape ? shape->Uid : -1;
    return BiezacyRekord;
}

int32_t TMapaZrodloDanych::PobierzNastepny()
{
    TGIS_LayerVector* layer = WarstwaGIS(*this);
    if (!layer || BiezacyRekord == -1 || layer->Eof())
        return -1;
    const TGIS_Shape* current = layer->GetCurrentShape();
    // Reading a value fetches shapes by uid, which moves the layer's one
    // cursor: the walk goes on from the record it stood on.
    if (!current || current->Uid != BiezacyRekord)
        layer->GetShape(BiezacyRekord);
    layer->MoveNext();
    const TGIS_Shape* next = layer->Eof() ? nullptr : layer->GetCurrentShape();
    BiezacyRekord = next ? next->Uid : -1;
    return BiezacyRekord;
}

bool TMapaZrodloDanych::IstniejaNiezapisaneZmiany()
{
    if (TZrodloDanych::IstniejaNiezapisaneZmiany())
        return true;
    const TGIS_LayerVector* layer = WarstwaGIS(*this);
    return layer && layer->IsModified();
}

bool TMapaZrodloDanych::ZapiszTrwaleZmiany(bool pytaj)
{
    TWarstwaAbstrakcyjna* warstwa = PobierzWarstwe();
    if (!PobierzManagerMapy() || !warstwa)
        return false;
    const bool zapisano = warstwa->ZapiszEdycjeMapy(pytaj);
    SynchronizujPolaWarstwy();
    return zapisano;
}

bool TMapaZrodloDanych::ZapiszWartosc(const std::string& pole, int32_t rekord, const Variant& wartosc)
{
    TPoleZrodlaDanychCollectionItem* item = GetPola()->ZnajdzPole(pole);
    if (!item)
        return true;
    if (item->GetTypGIS() == gisFieldTypeFloat && wartosc.IsNumeric() &&
        std::isnan(static_cast<float>(wartosc.AsDouble()))) {
        item->ZapiszWartoscWObiekcie(rekord, Variant());
        return true;
    }
    item->ZapiszWartoscWObiekcie(rekord, wartosc);
    return true;
}

// ---------------------------------------------------------------- OLAP

namespace {

[[noreturn]] void NieOpisana(const char* operacja)
{
    throw Exception(std::string("The procedure \"TOLAPZrodloDanych.") + operacja + "\" is not described");
}

} // namespace

TOLAPZrodloDanych::TOLAPZrodloDanych(TWarstwaAbstrakcyjna* warstwa) : TZrodloDanych(warstwa)
{
    SetTypZrodlaDanych(tzOLAP);
}

void TOLAPZrodloDanych::PobierzWartosc(const std::string&, int32_t, Variant&) { NieOpisana("PobierzWartosc"); }
int32_t TOLAPZrodloDanych::PobierzUID(int32_t) { NieOpisana("PobierzUID"); }
int32_t TOLAPZrodloDanych::PobierzIdentyfikator(int32_t, bool) { NieOpisana("PobierzIdentyfikator"); }
bool TOLAPZrodloDanych::OdczytajPola() { NieOpisana("OdczytajPola"); }
int32_t TOLAPZrodloDanych::PobierzPierwszy() { NieOpisana("PobierzPierwszy"); }
int32_t TOLAPZrodloDanych::PobierzNastepny() { NieOpisana("PobierzNastepny"); }
bool TOLAPZrodloDanych::ZapiszTrwaleZmiany(bool pytaj)
{
    if (pytaj && !ZadajPytanieZTytulem("Czy chcesz zapisać zmodyfikowaną warstwę?", "Pytanie"))
        return false;
    NieOpisana("ZapiszTrwaleZmiany");
}
bool TOLAPZrodloDanych::CofnijNiezapisaneZmiany() { NieOpisana("CofnijNiezapisaneZmiany"); }
bool TOLAPZrodloDanych::WstawRekord(int32_t) { NieOpisana("WstawRekord"); }
bool TOLAPZrodloDanych::ZmienRekord(int32_t) { NieOpisana("ZmienRekord"); }
bool TOLAPZrodloDanych::UsunRekord(int32_t) { NieOpisana("UsunRekord"); }
bool TOLAPZrodloDanych::ZapiszWartosc(const std::string&, int32_t, const Variant&) { NieOpisana("ZapiszWartosc"); }
