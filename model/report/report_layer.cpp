#include "model/report/report_layer.h"

#include "kernel/params.h"
#include "kernel/params_list.h"
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/spatial_fields.h"
#include "model/sources/data_source.h"
#include "model/sources/map_data_source.h"
#include "model/sources/map_manager_link.h"
#include "model/base/ui_services.h"
#include "model/base/file_routines.h"
#include "model/base/text_conversions.h"
#include "platform/scope_guard.h"
#include "platform/text.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

GEVRA_PUBLISH(TWarstwaCollectionItem, TObjectObserveCollectionItem, "TWarstwaCollectionItem", p)
{
    using C = TWarstwaCollectionItem;
    p.Enum("TypWarstwy", "t_TypWarstwy", {"twWarstwaPlikowa", "twWarstwaBazodanowa", "twWarstwaPlikowoBazodanowa"},
           &C::GetTypWarstwy, &C::SetTypWarstwy);
    p.String("Nazwa", &C::GetNazwa, &C::SetNazwa);
    p.String("Opis", &C::GetOpis, &C::SetOpis);
    p.String("SciezkaDoPliku", &C::GetSciezkaDoPliku, &C::SetSciezkaDoPliku);
    p.Owned("ZrodloDanych", &C::GetZrodloDanych);
    p.Owned("FormaWizualizacji", &C::GetFormaWizualizacji);
    p.Boolean("Wybieralna", &C::Wybieralna);
    p.Boolean("Wyszukiwanie", &C::Wyszukiwanie);
    p.Owned("Ksztalty", &C::GetKsztalty);
    p.Owned("Etykiety", &C::GetEtykiety);
    p.Boolean("WidoczneNaDuzejMapie", &C::WidoczneNaDuzejMapie);
    p.Boolean("WidoczneNaMalejMapie", &C::WidoczneNaMalejMapie);
    p.Boolean("Aktywna", &C::GetAktywna, &C::SetAktywna);
    p.Owned("PodWarstwy", &C::GetPodWarstwy);
    p.Integer("NrWarstwy", &C::NrWarstwy);
    p.Owned("PodWarstwyAutomatyczne", &C::GetPodWarstwyAutomatyczne);
    p.Integer("Przezroczystosc", &C::GetPrzezroczystosc, &C::SetPrzezroczystosc);
    p.Integer("Dodawanie", &C::GetDodawanie, &C::SetDodawanie);
    p.Boolean("BuforowaneWyswietlanie", &C::GetBuforowaneWyswietlanie, &C::SetBuforowaneWyswietlanie);
    p.Boolean("EtykietyWierzch", &C::GetEtykietyWierzch, &C::SetEtykietyWierzch);
    p.Boolean("WyswietlajPrzyrostowo", &C::GetWyswietlajPrzyrostowo, &C::SetWyswietlajPrzyrostowo);
    p.Integer("FromCodePage", &C::GetFromCodePage, &C::SetFromCodePage);
    p.Integer("ToCodePage", &C::GetToCodePage, &C::SetToCodePage);
    p.String("EtykietaWarstwy", &C::GetEtykietaWarstwy, &C::SetEtykietaWarstwy);
    p.Boolean("RozwinieteNaDrzewku", &C::GetRozwinieteNaDrzewku, &C::SetRozwinieteNaDrzewku);
    p.Boolean("UzywajIndeksowRTree", &C::GetUzywajIndeksowRTree, &C::SetUzywajIndeksowRTree);
}

GEVRA_PUBLISH(TWarstwaCollection, TObjectCollection, "TWarstwaCollection", p) {}

TWarstwaCollectionItem* TWarstwaCollection::ZnajdzWarstwe(const std::string& nazwa) const
{
    for (int i = 0; i < Count(); ++i)
        if (PobierzWarstwe(i)->GetNazwa() == nazwa)
            return PobierzWarstwe(i);
    return nullptr;
}

TWarstwaCollectionItem::TWarstwaCollectionItem(TObjectCollection* collection)
    : TObjectObserveCollectionItem(collection), forma_(std::make_unique<TFormaWizualizacji>(this)),
      ksztalty_(std::make_unique<TKsztalty>(this)), etykiety_(std::make_unique<TEtykiety>(this)),
      podWarstwy_(std::make_unique<TPodWarstwaCollection>(this)),
      podWarstwyAutomatyczne_(std::make_unique<TPodWarstwaCollection>(this))
{
}

// The kernel layers go first: the sub-layers and styles hold no pointers
// into them, and a viewer that lists them is told when they go.
TWarstwaCollectionItem::~TWarstwaCollectionItem()
{
    ZwolnijWarstweGIS();
    warstwaNawigatora_.reset();
}

void TWarstwaCollectionItem::UstawZrodloDanych(std::unique_ptr<TZrodloDanych> zrodlo)
{
    zrodlo_ = std::move(zrodlo);
    if (zrodlo_)
        zrodlo_->UstawWarstwe(this);
}

void TWarstwaCollectionItem::ZwolnijWarstweGIS()
{
    ZapomnijWarstweDrog(wlasnaWarstwaGIS_.get());
    wlasnaWarstwaGIS_.reset();
    pozyczonaWarstwaGIS_ = nullptr;
}

void TWarstwaCollectionItem::NowaWarstwaGIS(std::unique_ptr<TGIS_LayerVector>& cel, bool plikowa)
{
    if (plikowa)
        cel = std::make_unique<TGIS_LayerSHP>();
    else
        cel = std::make_unique<TGIS_LayerVector>();
}

TGIS_LayerVector* TWarstwaCollectionItem::OdnowWarstweNawigatora()
{
    if (typ_ != twWarstwaPlikowa)
        return nullptr;
    auto fresh = std::make_unique<TGIS_LayerSHP>();
    // The file the main map reads, also once a template has lost the folder
    // its relative paths were read against.
    fresh->Path = WarstwaGIS() && !WarstwaGIS()->Path.empty() ? WarstwaGIS()->Path : PobierzSciezkeBezwzgledna();
    fresh->UseConfig = false;
    if (auto* old = dynamic_cast<TGIS_LayerSHP*>(warstwaNawigatora_.get())) {
        fresh->SetName(old->Name());
        fresh->OnRead = old->OnRead;
        fresh->OnWrite = old->OnWrite;
    }
    if (fresh->Name().empty())
        fresh->SetName(NowyGUID());
    warstwaNawigatora_ = std::move(fresh);
    warstwaNawigatora_->SetUseRTree(uzywajRTree_);
    return warstwaNawigatora_.get();
}

void TWarstwaCollectionItem::SetTypWarstwy(t_TypWarstwy v)
{
    if (v != typ_) {
        ZwolnijWarstweGIS();
        warstwaNawigatora_.reset();
    }
    typ_ = v;
    const bool file = v == twWarstwaPlikowa;
    if (!WarstwaGIS())
        NowaWarstwaGIS(wlasnaWarstwaGIS_, file);
    if (!file)
        WarstwaGIS()->Open();
    if (!warstwaNawigatora_)
        NowaWarstwaGIS(warstwaNawigatora_, file);
    etykiety_->UstawDomyslne();
    ZastosujUstawienia();
}

// The settings the main kernel layer mirrors: a setter writes its own into
// the kernel layer, and applying the settings writes them all again.
void TWarstwaCollectionItem::OdbijWWarstwieGIS(TLustro lustro)
{
    if (!WarstwaGIS())
        return;
    TGIS_LayerVector& gis = *WarstwaGIS();
    switch (lustro) {
    case lAktywna: gis.Active = aktywna_; break;
    case lBuforowane: gis.CachedPaint = buforowane_; break;
    case lDodawanie: gis.SetAddition(dodawanie_); break;
    case lEtykietaWarstwy: gis.Caption = etykietaWarstwy_; break;
    case lEtykietyWierzch: gis.LabelsOnTop = etykietyWierzch_; break;
    case lFromCodePage: gis.SetOutCodePage(fromCodePage_); break;
    case lOpis: gis.Comments = opis_; break;
    case lPrzezroczystosc: gis.SetTransparency(przezroczystosc_); break;
    case lToCodePage: gis.CodePage = toCodePage_; break;
    case lPrzyrostowo: gis.IncrementalPaint = przyrostowo_; break;
    }
}

void TWarstwaCollectionItem::SetOpis(const std::string& v) { Ustaw(opis_, v, lOpis); }
void TWarstwaCollectionItem::SetAktywna(bool v) { Ustaw(aktywna_, v, lAktywna); }
void TWarstwaCollectionItem::SetPrzezroczystosc(int32_t v) { Ustaw(przezroczystosc_, v, lPrzezroczystosc); }
void TWarstwaCollectionItem::SetDodawanie(int32_t v) { Ustaw(dodawanie_, v, lDodawanie); }
void TWarstwaCollectionItem::SetBuforowaneWyswietlanie(bool v) { Ustaw(buforowane_, v, lBuforowane); }
void TWarstwaCollectionItem::SetEtykietyWierzch(bool v) { Ustaw(etykietyWierzch_, v, lEtykietyWierzch); }
void TWarstwaCollectionItem::SetWyswietlajPrzyrostowo(bool v) { Ustaw(przyrostowo_, v, lPrzyrostowo); }
void TWarstwaCollectionItem::SetFromCodePage(int32_t v) { Ustaw(fromCodePage_, v, lFromCodePage); }
void TWarstwaCollectionItem::SetToCodePage(int32_t v) { Ustaw(toCodePage_, v, lToCodePage); }
void TWarstwaCollectionItem::SetEtykietaWarstwy(const std::string& v) { Ustaw(etykietaWarstwy_, v, lEtykietaWarstwy); }

void TWarstwaCollectionItem::SetUzywajIndeksowRTree(bool v)
{
    uzywajRTree_ = v;
    ZastosujIndeksyRTree();
}

void TWarstwaCollectionItem::ZastosujUstawienia()
{
    for (int lustro = 0; lustro <= lPrzyrostowo; ++lustro)
        OdbijWWarstwieGIS(TLustro(lustro));
    PokazKsztalty(ksztaltyPokazane_);
    PokazEtykiety(etykietyPokazane_);
    SetUzywajIndeksowRTree(uzywajRTree_);
    ksztalty_->ZastosujUstawienia();
    etykiety_->ZastosujUstawienia();
    forma_->ZastosujUstawienia();
    if (TGIS_ParamsSectionVector* s = WarstwaGIS() ? WarstwaGIS()->GetParams() : nullptr) {
        s->GetMarker()->SetSmartSize(0);
        s->GetArea()->SetSmartSize(0);
        s->GetLabel()->SetSmartSize(0);
        s->GetChart()->SetSmartSize(0);
    }
}

void TWarstwaCollectionItem::PokazKsztalty(bool pokaz)
{
    ksztaltyPokazane_ = pokaz;
    if (WarstwaGIS())
        WarstwaGIS()->Active = pokaz;
}

void TWarstwaCollectionItem::PokazEtykiety(bool pokaz)
{
    etykietyPokazane_ = pokaz;
    if (!WarstwaGIS() || !WarstwaGIS()->ParamsList())
        return;
    TGIS_ParamsList* list = WarstwaGIS()->ParamsList();
    list->SetSelected(0);
    WarstwaGIS()->GetParams()->GetLabel()->SetVisible(pokaz);
    for (int i = 0; i < list->Count(); ++i)
        static_cast<TGIS_ParamsSectionVector*>(list->GetItem(i))->GetLabel()->SetVisible(pokaz);
}

void TWarstwaCollectionItem::UstawWidocznoscWgPowiekszenia(double powiekszenie)
{
    if (!WidoczneNaDuzejMapie)
        return;
    const TKsztalty& k = *ksztalty_;
    if (k.ZawszeWidoczne)
        PokazKsztalty(aktywna_);
    else if (powiekszenie > k.PowiekszenieMax || powiekszenie < k.PowiekszenieMin)
        PokazKsztalty(false);
    else
        PokazKsztalty(aktywna_);
    const TEtykiety& e = *etykiety_;
    switch (e.TrybWyswietlania) {
    case tweWlaczone: PokazEtykiety(true); break;
    case tweWylaczone: PokazEtykiety(false); break;
    case tweDomyslny:
        PokazEtykiety(e.ZawszeWidoczne || (e.PowiekszenieMin <= powiekszenie && powiekszenie <= e.PowiekszenieMax));
        break;
    }
}

void TWarstwaCollectionItem::ZastosujIndeksyRTree()
{
    if (WarstwaGIS())
        WarstwaGIS()->SetUseRTree(uzywajRTree_);
    if (warstwaNawigatora_)
        warstwaNawigatora_->SetUseRTree(uzywajRTree_);
}

std::string TWarstwaCollectionItem::PobierzSciezkeBezwzgledna() const
{
    // A path beginning "./" or "../" was written by this program relative
    // to the report's folder and is read against it alone. Any other
    // relative path (older reports) is the program folder's by the old
    // rule, and the report's own when it names nothing there: the sample
    // and reports moved with their maps keep working.
    return SciezkaBezwzglednaWzgledem(sciezka_, FolderSciezekWzglednych());
}

std::string TWarstwaCollectionItem::KomunikatMapyNieodczytanej() const
{
    // The table or index that was found damaged, where it was not the map.
    const auto* mapa = dynamic_cast<const TMapaZrodloDanych*>(zrodlo_.get());
    const std::string plik =
        mapa && !mapa->PlikUszkodzony().empty() ? mapa->PlikUszkodzony() : PobierzSciezkeBezwzgledna();
    return "Nie można odczytać mapy warstwy \"" + nazwa_ + "\" z pliku " + plik + ".";
}

std::string TWarstwaCollectionItem::FolderSciezekWzglednych() const
{
    TObjectCollection* c = GetCollection();
    const auto* raport = dynamic_cast<const TRaportCollectionItem*>(c ? c->GetOwner() : nullptr);
    return raport ? raport->FolderSciezekWzglednych() : std::string();
}

bool TWarstwaCollectionItem::ZapiszEdycjeMapy(bool pytaj)
{
    TManagerMapyModelu* manager = PobierzManagerMapy();
    return manager && manager->ZapiszWarstwe(this, pytaj);
}

void TWarstwaCollectionItem::UstawSciezkeWzgledna(const std::string& sciezka)
{
    sciezka_ = SciezkaWzgledna(sciezka);
    SciezkaPodana = true;
}

void TWarstwaCollectionItem::RozbijListePol(const std::string& lista, std::vector<std::string>* cel)
{
    if (lista.empty() || !cel)
        return;
    size_t start = 0;
    for (size_t at = lista.find(';'); at != std::string::npos; at = lista.find(';', start)) {
        cel->push_back(lista.substr(start, at - start));
        start = at + 1;
    }
}

void TWarstwaCollectionItem::UtworzZrodloDanychDlaKopii(TWarstwaCollectionItem& kopia) const
{
    if (!zrodlo_)
        return;
    std::unique_ptr<TPersistent> made = zrodlo_->ClassInfo().Create();
    auto* source = dynamic_cast<TZrodloDanych*>(made.get());
    if (!source)
        return;
    made.release();
    source->SetTypZrodlaDanych(zrodlo_->GetTypZrodlaDanych());
    kopia.UstawZrodloDanych(std::unique_ptr<TZrodloDanych>(source));
}

std::string TWarstwaCollectionItem::NazwaRaportu() const
{
    TObjectCollection* c = GetCollection();
    TPersistent* report = c ? c->GetOwner() : nullptr;
    if (!report)
        return {};
    const TPropInfo* name = report->ClassInfo().FindProperty("Nazwa");
    return name && name->GetStr ? name->GetStr(*report) : std::string();
}

void TWarstwaCollectionItem::Zaladuj()
{
    if (WarstwaGIS())
        WarstwaGIS()->SetName(NowyGUID());
    BladLadowania = false;
    odmowaOdczytu_.clear();
    if (typ_ == twWarstwaBazodanowa) {
        try {
            if (!zrodlo_ || !zrodlo_->OdczytajPola()) {
                // A database source has shown why in its own box: one
                // failure, one message.
                const std::string blad = "Wystąpił błąd podczas próby załadowania warstwy " + nazwa_;
                if (zrodlo_ && zrodlo_->JestBazaDanych())
                    ZapiszWLogu(blad);
                else
                    PokazBlad(blad);
                BladLadowania = true;
            }
        } catch (const std::exception& e) {
            PokazBlad("Wystąpił błąd podczas próby załadowania warstwy " + nazwa_ + " " + e.what());
            BladLadowania = true;
            // A data file is judged again once it changed; other sources
            // (a database that did not answer) are not read behind the
            // user's back.
            if (zrodlo_ && zrodlo_->GetTypZrodlaDanych() == tzPlik) {
                odmowaOdczytu_ = e.what();
                stanPrzyOdmowie_ = StanPlikuDanych();
            }
            return;
        }
        if (WarstwaGIS())
            WarstwaGIS()->IgnoreShapeParams = true;
    } else {
        const std::string path = PobierzSciezkeBezwzgledna();
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
            PokazBlad("Nie mozna załadowac warstwy \"" + nazwa_ + "\". Plik mapy " + path + " nie istnieje.");
            BladLadowania = true;
        } else {
            if (WarstwaGIS()) {
                WarstwaGIS()->Path = path;
                WarstwaGIS()->UseConfig = false;
            }
            if (warstwaNawigatora_) {
                warstwaNawigatora_->Path = path;
                warstwaNawigatora_->SetName(NowyGUID());
                warstwaNawigatora_->UseConfig = false;
            }
            try {
                // A map file that cannot be read (cut short, its table
                // missing or damaged) leaves the layer off the maps, as a
                // missing one does, and untouched; its source has said why.
                const bool odczytane = !zrodlo_ || zrodlo_->OdczytajPola();
                if (!odczytane && zrodlo_->GetTypZrodlaDanych() == tzMapa) {
                    BladLadowania = true;
                    return;
                }
                if (zrodlo_)
                    zrodlo_->SynchronizujPolaWarstwy();
            } catch (const std::exception& e) {
                PokazBlad("Wystąpił błąd podczas próby załadowania warstwy " + nazwa_ + " " + e.what());
                BladLadowania = true;
                return;
            }
            // The automatic sub-layers live among the others and share the
            // kernel layer's sections with them. Refreshing them where there
            // is nothing to group by would clear every section but the
            // layer's own, and with it the styles of the sub-layers read
            // from the report; refreshing the second collection would give
            // its items sections that others already hold.
            if (!forma_->PolaGrupujace.empty())
                podWarstwy_->OdswiezPodwarstwyAutomatyczne(false);
            BladLadowania = false;
        }
    }
    MaPolaPodpowiedzi = false;
    if (zrodlo_)
        for (int i = 0; i < zrodlo_->GetPola()->Count(); ++i)
            MaPolaPodpowiedzi = MaPolaPodpowiedzi || zrodlo_->GetPola()->PobierzPole(i)->GetWyswietlajWPodpowiedzi();
}

std::string TWarstwaCollectionItem::KomunikatOdmowyOdczytu() const
{
    return "Warstwa \"" + nazwa_ + "\" nie ma danych: ich odczyt został odrzucony.\n" + odmowaOdczytu_;
}

TWarstwaCollectionItem::TStanPliku TWarstwaCollectionItem::StanPlikuDanych() const
{
    TStanPliku stan;
    const std::string sciezka = zrodlo_ ? zrodlo_->SciezkaPlikuDanychBezwzgledna() : std::string();
    std::error_code ec;
    if (sciezka.empty() || !std::filesystem::is_regular_file(sciezka, ec))
        return stan;
    stan.rozmiar = std::filesystem::file_size(sciezka, ec);
    if (!ec)
        stan.czas = std::filesystem::last_write_time(sciezka, ec);
    stan.jest = !ec;
    return stan;
}

bool TWarstwaCollectionItem::OdczytajPonownieGdyZmieniony()
{
    if (!OdczytOdrzucony() || StanPlikuDanych() == stanPrzyOdmowie_)
        return false;
    // The steps of the report's opening, for this layer alone: what fails
    // says so and leaves the layer red, as it would there.
    try {
        Zaladuj();
        UtworzObiekty();
        WyznaczStatystyki();
        WyznaczPolaWyznaczane(true);
        ZastosujWizualizacje();
    } catch (const std::exception& e) {
        PokazBlad("Wystąpił błąd podczas próby załadowania warstwy " + nazwa_ + " " + e.what());
        BladLadowania = true;
    }
    return true;
}

bool TWarstwaCollectionItem::ZapiszZmianyPoPytaniu()
{
    TZrodloDanych* zrodlo = GetZrodloDanych();
    if (!zrodlo || !zrodlo->IstniejaNiezapisaneZmiany() ||
        !ZadajPytanieZTytulem("Warstwa \"" + GetNazwa() + "\" została zmodyfikowana. Czy chcesz zapisać zmiany?",
                              "Pytanie"))
        return true;
    try {
        zrodlo->ZapiszTrwaleZmiany(false);
    } catch (const std::exception& e) {
        PokazBlad(e.what());
        return false;
    }
    // The save has said why it failed; what it did not write is still held.
    return !zrodlo->IstniejaNiezapisaneZmiany();
}

void TWarstwaCollectionItem::Przeladuj()
{
    Zaladuj();
    UtworzObiekty();
    ZastosujWizualizacje();
}

// ---------------------------------------------------------------- objects

void TWarstwaCollectionItem::UtworzObiekty()
{
    // A layer of a map file has its objects in the file, its values on
    // them and no rows to build points from: rebuilding would leave the
    // value field with no values and every point at one size.
    const bool objektyPliku = zrodlo_ && zrodlo_->GetTypZrodlaDanych() == tzMapa && GetTypWarstwy() == twWarstwaPlikowa;
    if (forma_->Ma(twPunktowa) && !objektyPliku)
        UtworzMapePunktowa();
    else if (forma_->TypWizualizacji == 0 && zrodlo_ && zrodlo_->GetTypZrodlaDanych() != tzMapa)
        UtworzWarstweNiewizualna();
}

namespace {

// Reads the source directly for its duration, and unlocks the layer it
// locked, on every way out.
class TBudowaObiektow {
public:
    TBudowaObiektow(TZrodloDanych* source, TGIS_LayerVector* layer) : source_(source), layer_(layer)
    {
        source_->OdczytBezposredni = true;
    }
    ~TBudowaObiektow()
    {
        source_->OdczytBezposredni = false;
        if (locked_)
            layer_->Unlock();
    }
    void Lock()
    {
        layer_->Lock();
        locked_ = true;
    }
    TBudowaObiektow(const TBudowaObiektow&) = delete;
    TBudowaObiektow& operator=(const TBudowaObiektow&) = delete;

private:
    TZrodloDanych* source_;
    TGIS_LayerVector* layer_;
    bool locked_ = false;
};

// X or Y of a point map: missing when Null, empty, exactly "0" or no number.
bool Wspolrzedna(const Variant& v, double& out)
{
    if (v.IsNull() || v.IsEmpty())
        return false;
    const std::string text = VarToStr(v);
    if (text.empty() || text == "0")
        return false;
    return WariantNaLiczbe(v, out);
}

// Whether a record's value is set as Null on its object. A Null is: left
// unset, the kernel reads the field as missing, and then no query, a
// sub-layer's criteria among them, can match the object. So is an empty
// text in a field that holds no text, as the kernel takes it: converted to
// the field's type, the first empty cell of a number column of a text file
// broke off the building and left every record after it without its object.
bool WartoscNull(TGIS_FieldType type, const Variant& v)
{
    return v.IsNull() || (type != gisFieldTypeString && v.IsString() && v.StringRef().empty());
}

// A record's value on its object, by the field's name.
void UstawWartosc(TGIS_Shape* shape, const TPoleZrodlaDanychCollectionItem& field, const Variant& v)
{
    if (shape && WartoscNull(field.GetTypGIS(), v))
        shape->SetField(field.GetNazwa(), Variant::Null());
    else
        TKsztalty::UstawWartoscAtrybutu(shape, field.GetTypGIS(), v, field.GetNazwa());
}

// The values of each record set on its new object by the builders. The
// fast way finds each field in the kernel layer and in the source once for
// the whole build, reads the origin's value without looking at the object
// and sets it once, converted. The plain way, kept beside it and taken for
// the fields the fast way leaves (derived ones, the types it does not
// convert, names the kernel layer holds otherwise), reads every value by
// name as any reader of the source does, which leaves the origin's value
// on the object, and then sets it converted by name. Both leave the same
// values (tests). A layer of 10^6 text records was built in 8.4 s the plain
// way and with every object in the spatial index, in 3.2 s now.
class TWartosciObiektu {
public:
    // `zapisywalneWyznaczane`: derived fields written back are set too.
    TWartosciObiektu(TZrodloDanych& zrodlo, TGIS_LayerVector& warstwa, bool zapisywalneWyznaczane, bool szybko)
        : zrodlo_(zrodlo), liczbaPol_(static_cast<size_t>(warstwa.FieldsCount()))
    {
        std::vector<TPoleZrodlaDanychCollectionItem*> czytane;
        for (int i = 0; i < zrodlo.GetPola()->Count(); ++i) {
            TPoleZrodlaDanychCollectionItem* f = zrodlo.GetPola()->PobierzPole(i);
            const bool wyznaczane = dynamic_cast<TPoleWyznaczaneCollectionItem*>(f) != nullptr;
            if (wyznaczane && !(zapisywalneWyznaczane && f->GetZapisywalne()))
                continue;
            TPole pole{f, -1, 0};
            if (szybko && !wyznaczane) {
                const int indeks = warstwa.FindField(f->GetNazwa());
                const TGIS_FieldType typ = f->GetTypGIS();
                const TGIS_FieldInfo* info = indeks >= 0 ? warstwa.FieldInfo(indeks) : nullptr;
                // The origin's value left on the object is set again
                // converted into the same field of the same type: that is
                // the value the object keeps.
                if (info && indeks == f->IndeksWWarstwie(warstwa) && info->FieldType == typ && !info->ReadOnly &&
                    !info->Computed &&
                    (typ == gisFieldTypeString || typ == gisFieldTypeFloat || typ == gisFieldTypeNumber)) {
                    pole.indeks = indeks;
                    pole.odczyt = czytane.size();
                    czytane.push_back(f);
                }
            }
            pola_.push_back(pole);
        }
        if (!czytane.empty())
            odczyt_ = zrodlo.OdczytBudowy(std::move(czytane));
    }

    void Ustaw(TGIS_Shape* shape, int32_t rekord)
    {
        // Room for every field at once, and for one more: grown a field at
        // a time, the values of a record of five fields took room for
        // eight, and with room for the fields alone the first derived field
        // added moved the values of every record (10^6 records: 1.4 s).
        if (shape && !shape->FieldValues) {
            shape->FieldValues = std::make_unique<std::vector<Variant>>();
            shape->FieldValues->reserve(liczbaPol_ + 1);
        }
        for (const TPole& pole : pola_) {
            if (pole.indeks < 0 || !shape) {
                UstawWprost(shape, *pole.pole, rekord);
                continue;
            }
            odczyt_->Wartosc(pole.odczyt, rekord, v_);
            const TGIS_FieldType typ = pole.pole->GetTypGIS();
            try {
                shape->SetFieldAt(pole.indeks,
                                  WartoscNull(typ, v_) ? Variant::Null() : TKsztalty::WartoscAtrybutu(typ, v_));
            } catch (const std::exception&) {
                // A value the field's type does not take: the plain way
                // says so as it always has.
                UstawWprost(shape, *pole.pole, rekord);
            }
        }
    }

private:
    struct TPole {
        TPoleZrodlaDanychCollectionItem* pole;
        int indeks; // in the kernel layer; -1: the plain way
        size_t odczyt;
    };
    void UstawWprost(TGIS_Shape* shape, const TPoleZrodlaDanychCollectionItem& pole, int32_t rekord)
    {
        zrodlo_.PobierzWartosc(pole.GetNazwa(), rekord, v_);
        UstawWartosc(shape, pole, v_);
    }

    TZrodloDanych& zrodlo_;
    size_t liczbaPol_;
    std::vector<TPole> pola_;
    std::unique_ptr<TZrodloDanych::TOdczytBudowy> odczyt_;
    Variant v_;
};

// A point without geometry, so that the record keeps its object. No part is
// started: a kernel point with a part is a point at (0, 0), drawn there.
TGIS_Shape* PustyPunkt(TGIS_LayerVector* layer) { return layer->CreateShape(gisShapeTypePoint); }

} // namespace

void TWarstwaCollectionItem::UtworzMapePunktowa()
{
    if (!zrodlo_ || !WarstwaGIS())
        return;
    // Without a coordinate every object would get an empty point and the
    // map would stay blank with no word why. A load that failed has said so
    // already.
    if (!BladLadowania) {
        const std::pair<const char*, const std::string*> osie[] = {{"X", &forma_->PoleWspolrzednejX},
                                                                     {"Y", &forma_->PoleWspolrzednejY}};
        std::string brak;
        for (const auto& [os, pole] : osie)
            if (!pole->empty() && !zrodlo_->GetPola()->ZnajdzPole(*pole))
                brak += std::string(brak.empty() ? "" : ", ") + os + " \"" + *pole + "\"";
        if (!brak.empty()) {
            PokazBlad("Nie można narysować mapy punktowej warstwy \"" + nazwa_ +
                      "\": jej źródło danych nie ma już pola współrzędnej " + brak + ".");
            BladLadowania = true;
        }
    }
    try {
        TBudowaObiektow frame(zrodlo_.get(), WarstwaGIS());
        TGIS_LayerVector* gis = WarstwaGIS();
        gis->DeleteInMemoryShapes();
        gis->SupportedShapeTypes = 1u << gisShapeTypePoint;
        frame.Lock();
        zrodlo_->WyczyscTabeleRekordow();
        TPoleZrodlaDanychCollectionItem* valueField =
            forma_->PoleWartosci.empty() ? nullptr : zrodlo_->GetPola()->ZnajdzPole(forma_->PoleWartosci);
        zrodlo_->SynchronizujPolaWarstwy();
        bool grouping = false;
        if (!forma_->PolaGrupujace.empty())
            grouping = podWarstwy_->PrzygotujGrupowanie();
        else
            podWarstwy_->Wyczysc(true);
        bool tracking = true;
        double mn = 9223372036854775808.0, mx = -9223372036854775808.0;
        TWartosciObiektu wartosci(*zrodlo_, *gis, true, SzybkaBudowaObiektow);
        Variant v;
        // A header line keeps its row, without an object, so that row n
        // still belongs to record n and no header text is taken for a value.
        const int32_t first = zrodlo_->PierwszyNumerRekordu();
        for (int32_t r = 1; r <= zrodlo_->LiczbaRekordow; ++r) {
            if (r < first) {
                zrodlo_->DodajWierszRekordu(-1, kStatusZbudowany);
                continue;
            }
            zrodlo_->DodajWierszRekordu(gis->GetLastUid() + 1, kStatusZbudowany);
            Variant x, y;
            zrodlo_->PobierzWartosc(forma_->PoleWspolrzednejX, r, x);
            zrodlo_->PobierzWartosc(forma_->PoleWspolrzednejY, r, y);
            double px = 0, py = 0;
            TGIS_Shape* shape = Wspolrzedna(x, px) && Wspolrzedna(y, py)
                                    ? TKsztalty::UtworzPunktXY(gis, Variant(px), Variant(py))
                                    : PustyPunkt(gis);
            wartosci.Ustaw(shape, r);
            if (valueField && tracking) {
                zrodlo_->PobierzWartosc(valueField->GetNazwa(), r, v);
                double d = 0;
                if (!(v.IsNull() || v.IsEmpty()) && !WariantNaLiczbe(v, d))
                    tracking = false;
                else {
                    if (!(d >= mn))
                        mn = d;
                    if (d > mx)
                        mx = d;
                }
            }
            if (grouping && shape)
                podWarstwy_->DodajPodwarstweObiektu(shape);
        }
        if (valueField)
            valueField->UstawMinMax(mn, mx, tracking);
        if (grouping)
            podWarstwy_->UsunNieaktualnePodwarstwy();
    } catch (const std::exception&) {
        // What was built holds a part of the records at most: it is no
        // layer to count or search in.
        BladLadowania = true;
        PokazBlad("Wystąpił błąd podczas tworzenia mapy punktowej");
    }
}

void TWarstwaCollectionItem::UtworzWarstweNiewizualna()
{
    if (!zrodlo_ || !WarstwaGIS())
        return;
    try {
        TBudowaObiektow frame(zrodlo_.get(), WarstwaGIS());
        TGIS_LayerVector* gis = WarstwaGIS();
        gis->DeleteInMemoryShapes();
        gis->SupportedShapeTypes = 1u << gisShapeTypePoint;
        frame.Lock();
        zrodlo_->WyczyscTabeleRekordow();
        zrodlo_->SynchronizujPolaWarstwy();
        podWarstwy_->Wyczysc(true);
        TWartosciObiektu wartosci(*zrodlo_, *gis, false, SzybkaBudowaObiektow);
        // A header line keeps its row, without an object, so that row n
        // still belongs to record n and no header text is taken for a value.
        const int32_t first = zrodlo_->PierwszyNumerRekordu();
        for (int32_t r = 1; r <= zrodlo_->LiczbaRekordow; ++r) {
            if (r < first) {
                zrodlo_->DodajWierszRekordu(-1, kStatusZbudowany);
                continue;
            }
            zrodlo_->DodajWierszRekordu(gis->GetLastUid() + 1, kStatusZbudowany);
            wartosci.Ustaw(PustyPunkt(gis), r);
        }
    } catch (const std::exception&) {
        // What was built holds a part of the records at most: it is no
        // layer to count or search in.
        BladLadowania = true;
        PokazBlad("Wystąpił błąd podczas tworzenia warstwy nie wizualnej");
    }
}

void TWarstwaCollectionItem::ZastosujWizualizacje()
{
    if (!forma_->Ma(twTematyczna) || !forma_->UzywajPrzedzialowMapyTematycznej)
        for (TPodWarstwaCollection* subs : {podWarstwy_.get(), podWarstwyAutomatyczne_.get()})
            for (int i = subs->Count() - 1; i >= 0; --i)
                if (subs->PobierzPodwarstwe(i)->Rodzaj == tpwPodwarstwyMapyTematycznej)
                    subs->Delete(i);
    // The layer's own colours and sizes first: a renderer's "RENDER" values
    // left by an earlier thematic or point map would otherwise paint every
    // object in the renderer's default colour under the new visualisation.
    if (zrodlo_ && zrodlo_->GetTypZrodlaDanych() != tzMapa)
        forma_->ZastosujStyl();
    else
        ksztalty_->ZastosujUstawienia();
    OdbudujSekcjePodwarstw();
    if (forma_->Ma(twPunktowa))
        forma_->ZastosujMapePunktowa();
    if (forma_->Ma(twTematyczna))
        forma_->ZastosujMapeTematyczna();
    if (forma_->Ma(twWykresSlupkowy))
        forma_->ZastosujWykres();
    if (forma_->Ma(twWykresCiastkowy))
        forma_->ZastosujWykres();
}

void TWarstwaCollectionItem::OdbudujSekcjePodwarstw()
{
    TGIS_LayerVector* gis = WarstwaGIS();
    TGIS_ParamsList* list = gis ? gis->ParamsList() : nullptr;
    if (!list)
        return;
    std::vector<TPodWarstwaCollectionItem*> subs;
    for (TPodWarstwaCollection* c : {podWarstwy_.get(), podWarstwyAutomatyczne_.get()})
        for (int i = 0; i < c->Count(); ++i)
            subs.push_back(c->PobierzPodwarstwe(i));
    std::stable_sort(subs.begin(), subs.end(), [](const auto* a, const auto* b) {
        return a->GetIndeksWWarstwieGIS() < b->GetIndeksWWarstwieGIS();
    });
    list->ClearExceptFirst();
    for (TPodWarstwaCollectionItem* sub : subs) {
        sub->UtworzSekcje();
        sub->ZastosujUstawienia();
    }
    list->SetSelected(0);
}

// ---------------------------------------------------------------- derived fields

namespace {

// Sets a flag for its lifetime and clears it on every way out, an exception
// included.
class TFlagaNaCzas {
public:
    TFlagaNaCzas(bool& flaga, bool wartosc) : flaga_(flaga) { flaga_ = wartosc; }
    ~TFlagaNaCzas() { flaga_ = false; }
    TFlagaNaCzas(const TFlagaNaCzas&) = delete;
    TFlagaNaCzas& operator=(const TFlagaNaCzas&) = delete;

private:
    bool& flaga_;
};

TPoleWyznaczaneCollectionItem* PoleWyznaczane(TZrodloDanych* zrodlo, const std::string& nazwa)
{
    return zrodlo ? dynamic_cast<TPoleWyznaczaneCollectionItem*>(zrodlo->GetPola()->ZnajdzPole(nazwa)) : nullptr;
}

} // namespace

void TWarstwaCollectionItem::WyznaczPolaWyznaczane(bool trybLadowania)
{
    if (!zrodlo_)
        return;
    // What the load computes is the layer as it opens, no edit of the
    // user's: it leaves an unmodified layer unmodified, so that closing
    // asks nothing and no save rewrites files the user did not change.
    TGIS_LayerVector* gis = trybLadowania ? WarstwaGIS() : nullptr;
    const bool bylaZmieniona = !gis || gis->DataModified;
    const ScopeExit niezmieniona([gis, bylaZmieniona] {
        if (!bylaZmieniona)
            gis->DataModified = false;
    });
    TBledyObliczen errors;
    // The fields that could not be computed, told once for the whole run.
    std::vector<std::string> nieobliczone;
    TPoleZrodlaDanychCollection* pola = zrodlo_->GetPola();
    std::vector<int32_t> order;
    for (int i = 0; i < pola->Count(); ++i)
        if (auto* f = dynamic_cast<TPoleWyznaczaneCollectionItem*>(pola->PobierzPole(i)))
            order.push_back(f->KolejnoscWyznaczania);
    // Each number once: a repeated one would compute its fields again.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (const int32_t number : order) {
        for (int i = 0; i < pola->Count(); ++i) {
            auto* f = dynamic_cast<TPoleWyznaczaneCollectionItem*>(pola->PobierzPole(i));
            if (!f || f->KolejnoscWyznaczania != number)
                continue;
            if (trybLadowania && !f->OdswiezanePodczasLadowaniaWarstwy) {
                if (f->GetZapisywalne())
                    OdczytajPole(f->GetNazwa());
                break;
            }
            WyznaczPole(f->GetNazwa(), false, nieobliczone);
        }
    }
    PokazNieobliczone(nieobliczone);
}

void TWarstwaCollectionItem::WyznaczPole(const std::string& nazwaPola) { WyznaczPole(nazwaPola, false); }

void TWarstwaCollectionItem::WyznaczPoleWprost(const std::string& nazwaPola) { WyznaczPole(nazwaPola, true); }

void TWarstwaCollectionItem::WyznaczPole(const std::string& nazwaPola, bool wprost)
{
    std::vector<std::string> nieobliczone;
    WyznaczPole(nazwaPola, wprost, nieobliczone);
    PokazNieobliczone(nieobliczone);
}

void TWarstwaCollectionItem::PokazNieobliczone(const std::vector<std::string>& nieobliczone)
{
    std::string tekst;
    for (const std::string& wiersz : nieobliczone)
        tekst += (tekst.empty() ? "" : "\n") + wiersz;
    if (!tekst.empty())
        PokazOstrzezenie(tekst);
}

void TWarstwaCollectionItem::WyznaczPole(const std::string& nazwaPola, bool wprost,
                                         std::vector<std::string>& nieobliczone)
{
    TPoleWyznaczaneCollectionItem* f = PoleWyznaczane(zrodlo_.get(), nazwaPola);
    if (!f)
        return;
    // A field whose searched layer or value field is gone keeps what it
    // holds, circles included, and the user is told that these are the
    // values of an earlier computation: computed "as passed in" record by
    // record they would look fresh.
    if (auto* spatial = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(f))
        if (const std::string powod = spatial->PowodBrakuWartosci(); !powod.empty()) {
            nieobliczone.push_back("Pole \"" + nazwaPola + "\" nie zostało wyznaczone: " + powod +
                                   ". Zachowuje wcześniejsze wartości, które mogą być nieaktualne.");
            return;
        }
    TBledyObliczen errors;
    f->NoweObliczenie();
    // Each run leaves at most one circle or zone per object drawn.
    if (auto* spatial = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(f)) {
        spatial->UsunKola();
        if (spatial->RodzajRelacji == rwZawieraWKole && !spatial->UzywajKola)
            spatial->GetStrefaDojazdu()->PrzygotujWarstweStref();
    }
    try {
        TFlagaNaCzas recompute(f->Przeliczaj, true);
        auto* formula = wprost ? nullptr : dynamic_cast<TPoleKalkulowalneCollectionItem*>(f);
        if (!formula || !formula->WyznaczWszystkie(*zrodlo_)) {
            // One command: a write the origin refuses ends it, with one box.
            TPolecenieZapisu polecenie(*zrodlo_);
            Variant v;
            for (int32_t r = zrodlo_->PobierzPierwszy(); r != -1; r = zrodlo_->PobierzNastepny()) {
                zrodlo_->PobierzWartosc(nazwaPola, r, v);
                if (!polecenie.Zapisz(nazwaPola, r, v))
                    break;
            }
        }
    } catch (const std::exception& e) {
        // The computation ends; its first error is shown once.
        TBledyObliczen::Zglos(e.what());
        return;
    }
    f->GetWartosciStatystyczne()->Wyznacz();
}

void TWarstwaCollectionItem::OdczytajPole(const std::string& nazwaPola)
{
    TPoleWyznaczaneCollectionItem* f = PoleWyznaczane(zrodlo_.get(), nazwaPola);
    if (!f)
        return;
    TBledyObliczen errors;
    f->NoweObliczenie();
    f->Przeliczaj = false;
    try {
        TFlagaNaCzas direct(zrodlo_->OdczytBezposredni, true);
        Variant v;
        for (int32_t r = zrodlo_->PobierzPierwszy(); r != -1; r = zrodlo_->PobierzNastepny())
            zrodlo_->PobierzWartosc(nazwaPola, r, v);
    } catch (const std::exception& e) {
        TBledyObliczen::Zglos(e.what());
        return;
    }
    f->GetWartosciStatystyczne()->Wyznacz();
}

void TWarstwaCollectionItem::WyznaczStatystyki()
{
    if (!zrodlo_)
        return;
    for (int i = 0; i < zrodlo_->GetPola()->Count(); ++i)
        zrodlo_->GetPola()->PobierzPole(i)->GetWartosciStatystyczne()->Wyznacz();
}

// ---------------------------------------------------------------- save with data

void TWarstwaCollectionItem::PozyczWarstweGIS(TGIS_LayerVector* warstwa)
{
    ZapomnijWarstweDrog(wlasnaWarstwaGIS_.get());
    wlasnaWarstwaGIS_.reset();
    pozyczonaWarstwaGIS_ = warstwa;
}

void TWarstwaCollectionItem::ZapiszDoPlikuSHP()
{
    const std::string path = PobierzSciezkeBezwzgledna();
    if (path.empty() || !WarstwaGIS())
        return;
    auto written = std::make_unique<TGIS_LayerSHP>();
    written->Path = path;
    // The table is written in the code pages the layer reads it with.
    written->CodePage = WarstwaGIS()->CodePage;
    written->SetOutCodePage(WarstwaGIS()->OutCodePage());
    written->ImportLayer(WarstwaGIS(), GisMaxExtent(), false, {}, gisShapeTypeNone);
    ZapomnijWarstweDrog(wlasnaWarstwaGIS_.get());
    wlasnaWarstwaGIS_ = std::move(written);
    pozyczonaWarstwaGIS_ = nullptr;
    if (typ_ == twWarstwaBazodanowa)
        typ_ = twWarstwaPlikowa;
}

namespace {

// The names of the fields a shapefile holds, in order.
std::vector<std::string> PolaZapisane(TGIS_LayerVector& layer)
{
    std::vector<std::string> names;
    for (int i = 0; i < layer.FieldsCount(); ++i)
        if (const TGIS_FieldInfo* f = layer.FieldInfo(i); !f->Deleted && !f->NotStored && !f->Computed)
            names.push_back(f->NewName);
    return names;
}

} // namespace

void TWarstwaCollectionItem::UzgodnijNazwyPol(const TWarstwaCollectionItem& oryginal)
{
    TGIS_LayerVector* before = oryginal.PobierzWarstweGIS();
    if (!WarstwaGIS() || !before || WarstwaGIS() == before)
        return;
    // Fields deleted before the save, or kept outside the table, are not in
    // the file: they are left out on both sides.
    const std::vector<std::string> from = PolaZapisane(*before);
    const std::vector<std::string> to = PolaZapisane(*WarstwaGIS());
    if (from.size() != to.size())
        return;
    std::vector<TNazwaPola> pary;
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i] != to[i])
            pary.push_back({from[i], to[i]});
    ZamienNazwyPol(pary);
    ZwolnijWarstweGIS();
}

void TWarstwaCollectionItem::ZamienNazwyPol(const std::vector<TNazwaPola>& pary)
{
    if (zrodlo_)
        zrodlo_->GetPola()->Clear();
    forma_->SetPoleOpisu(NowaNazwaPola(forma_->GetPoleOpisu(), pary));
    forma_->PoleWspolrzednejX = NowaNazwaPola(forma_->PoleWspolrzednejX, pary);
    forma_->PoleWspolrzednejY = NowaNazwaPola(forma_->PoleWspolrzednejY, pary);
    forma_->PoleWartosci = NowaNazwaPola(forma_->PoleWartosci, pary);
    forma_->PolaGrupujace = ZamienNazwyPolWTekscie(forma_->PolaGrupujace, pary, false);
    forma_->PolaOpisuGrup = ZamienNazwyPolWTekscie(forma_->PolaOpisuGrup, pary, false);
    for (TPodWarstwaCollection* subs : {podWarstwy_.get(), podWarstwyAutomatyczne_.get()})
        for (int i = 0; i < subs->Count(); ++i)
            subs->PobierzPodwarstwe(i)->ZamienNazwyPol(pary);
}
