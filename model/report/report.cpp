#include "model/report/report.h"

#include "model/sources/data_source.h"
#include "model/sources/map_data_source.h"
#include "model/base/ui_services.h"
#include "model/base/file_routines.h"
#include "model/base/text_conversions.h"
#include "model/xml/report_serializer.h"
#include "model/xml/xml_serializer.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

GEVRA_PUBLISH(TRaportCollectionItem, TObjectCollectionItem, "TRaportCollectionItem", p)
{
    using C = TRaportCollectionItem;
    p.Owned("Warstwy", &C::GetWarstwy);
    p.String("Nazwa", &C::Nazwa);
    p.String("Opis", &C::Opis);
    p.Set("DostepneFunkcje", "s_RaportFunkcje",
          {"rf_Wyszukiwanie", "rf_Legenda", "rf_MalaMapa", "rf_Zaznaczania", "rf_ZapisKopii"}, &C::DostepneFunkcje);
    p.Boolean("RozwinieteNaDrzewku", &C::RozwinieteNaDrzewku);
    p.Owned("Rankingi", &C::GetRankingi);
    p.String("WersjaAplikacji", &C::WersjaAplikacji);
    p.Color("KolorTla", &C::KolorTla);
    p.Color("KolorZaznaczenia", &C::KolorZaznaczenia);
    p.Integer("GruboscZaznaczenia", &C::GruboscZaznaczenia);
    p.Owned("StrefyDojazdu", &C::GetStrefyDojazdu);
}

GEVRA_PUBLISH(TRaportyCollection, TObjectCollection, "TRaportyCollection", p) {}

namespace {

constexpr const char* kElementRaportu = "TRaportCollectionItem";

// The data-source classes a report file may name, in the order they are
// tried.
constexpr std::array<const char*, 7> kKlasyZrodelDanych = {
    "TODBCBazaDanych",   "TMapaZrodloDanych",    "TAccessBazaDanych",
    "TMSSQLBazaDanych",  "TPlikCSVZrodloDanych", "TPlikStalaSzerokoscZrodloDanych",
    "TOLAPZrodloDanych",
};

constexpr std::array<const char*, 4> kKlasyPol = {
    "TPoleZrodlaDanychCollectionItem",
    "TPoleKalkulowalneCollectionItem",
    "TPoleWgladoweCollectionItem",
    "TPoleZaleznePrzestrzennieCollectionItem",
};

// The classes this unit knows are linked in with it, so files can name
// them whatever else the program uses; the other kinds register themselves
// from their own units.
[[maybe_unused]] const TClassInfo* const kZnaneKlasy[] = {
    &TMapaZrodloDanych::StaticClassInfo(),
    &TOLAPZrodloDanych::StaticClassInfo(),
    &TPoleZrodlaDanychCollectionItem::StaticClassInfo(),
};

std::unique_ptr<TXMLSerializer> SerializerRaportu()
{
    std::unique_ptr<TXMLSerializer> s = UtworzSerializerXML();
    s->OnPropertyLoading = [](TXMLSerializer*, TPersistent* obiekt, const std::string&, const std::string& nazwa,
                              pugi::xml_node wezel,
                              bool&) { UtworzZrodloDanychZPliku(obiekt, nazwa, wezel.attribute("class").value()); };
    s->OnLoadingCollectionItem = [](TObjectCollection* kolekcja, const std::string& klasa, bool& utworzono) {
        utworzono = UtworzPoleZPliku(kolekcja, klasa);
    };
    return s;
}

} // namespace

void UtworzZrodloDanychZPliku(TPersistent* obiekt, const std::string& nazwaWlasciwosci, std::string_view klasa)
{
    if (nazwaWlasciwosci != "ZrodloDanych")
        return;
    auto* warstwa = dynamic_cast<TWarstwaCollectionItem*>(obiekt);
    if (!warstwa)
        return;
    for (const char* nazwa : kKlasyZrodelDanych) {
        if (!AsciiSameText(klasa, nazwa))
            continue;
        const TClassInfo* info = FindClass(nazwa);
        if (!info || !info->InheritsFrom(TZrodloDanych::StaticClassInfo()))
            continue;
        std::unique_ptr<TPersistent> zrodlo = info->Create();
        if (auto* z = dynamic_cast<TZrodloDanych*>(zrodlo.get())) {
            zrodlo.release();
            warstwa->UstawZrodloDanych(std::unique_ptr<TZrodloDanych>(z));
        }
    }
    if (!warstwa->GetZrodloDanych())
        throw Exception("Zródło danych nie zostało utworzone");
}

bool UtworzPoleZPliku(TObjectCollection* kolekcja, std::string_view klasa)
{
    if (!kolekcja)
        return false;
    for (const char* nazwa : kKlasyPol) {
        if (!AsciiSameText(klasa, nazwa))
            continue;
        const TClassInfo* info = FindClass(nazwa);
        if (!info || !info->InheritsFrom(kolekcja->ItemClass()))
            return false;
        kolekcja->AddItem(*info);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- report

TRaportCollectionItem::TRaportCollectionItem(TObjectCollection* collection)
    : TObjectCollectionItem(collection), warstwy_(std::make_unique<TWarstwaCollection>(this)),
      rankingi_(std::make_unique<TRankingiCollection>(this)),
      strefyDojazdu_(std::make_unique<TStrefaDojazduCollection>(this)),
      warstwaWlasna_(std::make_unique<TGIS_LayerVector>())
{
    warstwaWlasna_->SetName(NowyGUID());
}

// The layers go before the report's own layer and collections: their
// sources and fields may still look at the report while they are freed.
TRaportCollectionItem::~TRaportCollectionItem() { warstwy_->Clear(); }

std::string TRaportCollectionItem::FolderSciezekWzglednych() const
{
    if (Trim(sciezkaPliku_).empty())
        return folderOdczytu_;
    std::error_code ec;
    const std::filesystem::path plik = std::filesystem::absolute(Trim(sciezkaPliku_), ec);
    return ec ? std::string() : plik.lexically_normal().parent_path().string();
}

namespace {

// A file the report names: a layer's map or the data file of its source.
struct TPlikRaportu {
    std::string zapisana;    // as the report stores it
    std::string bezwzgledna; // the file it names from the report's folder now
    bool podana;             // given in this session, not yet written
    // Stores a path written from the report's folder; no longer given.
    std::function<void(const std::string&)> zapisz;
};

std::vector<TPlikRaportu> PlikiRaportu(TWarstwaCollection& warstwy)
{
    std::vector<TPlikRaportu> pliki;
    for (int i = 0; i < warstwy.Count(); ++i) {
        TWarstwaCollectionItem* w = warstwy.PobierzWarstwe(i);
        pliki.push_back({w->GetSciezkaDoPliku(), w->PobierzSciezkeBezwzgledna(), w->SciezkaPodana,
                         [w](const std::string& s) {
                             w->SetSciezkaDoPliku(s);
                             w->SciezkaPodana = false;
                         }});
        if (TZrodloDanych* z = w->GetZrodloDanych(); z && !z->SciezkaPlikuDanych().empty())
            pliki.push_back({z->SciezkaPlikuDanych(), z->SciezkaPlikuDanychBezwzgledna(), z->SciezkaPlikuPodana,
                             [z](const std::string& s) {
                                 z->ZmienSciezkePlikuDanych(s);
                                 z->SciezkaPlikuPodana = false;
                             }});
    }
    return pliki;
}

} // namespace

void TRaportCollectionItem::UstawSciezkePliku(const std::string& sciezka)
{
    // Where each file is now, before the report's folder moves.
    const std::vector<TPlikRaportu> pliki = PlikiRaportu(*warstwy_);
    const std::string dotad = FolderSciezekWzglednych();
    sciezkaPliku_ = sciezka;
    ZapiszBezPytania = true;
    nowaSciezka_ = true;
    if (Trim(sciezka).empty()) {
        folderOdczytu_ = dotad;
        return;
    }
    folderOdczytu_.clear();
    const std::string folder = FolderSciezekWzglednych();
    for (const TPlikRaportu& p : pliki) {
        // Absolute paths and those read under the program's folder name the
        // same file from anywhere. A path that counted from the report's
        // folder is written from the new one in the form the program's
        // folder never takes, also where it reads the same from there: the
        // copy opens the very files it was saved with.
        const std::string wgProgramu = SciezkaBezwzgledna(p.zapisana);
        if (p.zapisana.empty() || wgProgramu == p.zapisana || p.bezwzgledna == wgProgramu)
            continue;
        p.zapisz(SciezkaWzglednaZKrokami(p.bezwzgledna, folder));
    }
}

void TRaportCollectionItem::UzgodnijPodaneSciezki()
{
    const std::string folder = FolderSciezekWzglednych();
    if (Trim(sciezkaPliku_).empty() || folder.empty())
        return;
    for (const TPlikRaportu& p : PlikiRaportu(*warstwy_)) {
        // Only an absolute path the user gave: one under the program's
        // folder keeps counting from it, one already relative is the
        // report's.
        if (!p.podana || p.zapisana.empty() || SciezkaBezwzgledna(p.zapisana) != p.zapisana)
            continue;
        const std::string wzgledna = SciezkaWzglednaObok(p.zapisana, folder);
        if (wzgledna != p.zapisana)
            p.zapisz(wzgledna);
    }
}

namespace {

// ZapiszBezPytania is cleared on every way out of a read or a write.
class TKoniecZapisuBezPytania {
public:
    explicit TKoniecZapisuBezPytania(bool& flaga) : flaga_(flaga) {}
    ~TKoniecZapisuBezPytania() { flaga_ = false; }
    TKoniecZapisuBezPytania(const TKoniecZapisuBezPytania&) = delete;
    TKoniecZapisuBezPytania& operator=(const TKoniecZapisuBezPytania&) = delete;

private:
    bool& flaga_;
};

} // namespace

bool TRaportCollectionItem::Wczytaj()
{
    if (sciezkaPliku_.empty())
        return false;
    sciezkaPliku_ = Trim(sciezkaPliku_);
    TKoniecZapisuBezPytania koniec(ZapiszBezPytania);
    std::unique_ptr<TXMLSerializer> s = SerializerRaportu();
    try {
        s->LoadFromFile(sciezkaPliku_);
        skrotXML_ = SkrotMD5Tekstu(s->GetXML());
        nowaSciezka_ = false;
        s->LoadObject(this, kElementRaportu);
    } catch (const std::exception& e) {
        throw ERaportOdczyt("Nie można wczytać raportu z pliku " + sciezkaPliku_ + ": " + e.what());
    }
    if (TObjectCollection* otwarte = GetCollection())
        for (int i = 0; i < otwarte->Count(); ++i) {
            const auto* inny = otwarte->Item<TRaportCollectionItem>(i);
            if (inny != this && inny->Nazwa == Nazwa) {
                PokazInformacje("Raport o nazwie " + Nazwa + " jest już otwarty!");
                return false;
            }
        }
    return true;
}

std::string TRaportCollectionItem::TekstXML()
{
    std::unique_ptr<TXMLSerializer> s = UtworzSerializerXML();
    s->SaveObject(this, kElementRaportu);
    return s->GetXML();
}

bool TRaportCollectionItem::Zapisz()
{
    if (sciezkaPliku_.empty())
        return true;
    UzgodnijPodaneSciezki();
    const std::string xml = TekstXML();
    const std::string skrot = SkrotMD5Tekstu(xml);
    if (skrot == skrotXML_ && !nowaSciezka_)
        return false;
    if (!ZapiszBezPytania &&
        !ZadajPytanieZTytulem("Definicja raportu \"" + Nazwa + "\" została zmodyfikowana. Czy chcesz zapisać zmiany?",
                              "Pytanie"))
        return false;
    // The digest follows the file only once the file holds the new text:
    // a failed write must not make the report look saved.
    std::string blad;
    if (!ReplaceFileSafely(sciezkaPliku_, xml, &blad))
        throw ERaportZapis("Nie można zapisać raportu \"" + Nazwa + "\" do pliku " + sciezkaPliku_ + ": " + blad);
    skrotXML_ = skrot;
    ZapiszBezPytania = false;
    nowaSciezka_ = false;
    return false;
}

namespace {

constexpr const char* kKluczFolderuRaportow = "\\DialogOpenSave\\DialogOtworzZapiszRaport";

bool CzytaMape(const TWarstwaCollectionItem& warstwa)
{
    return dynamic_cast<const TMapaZrodloDanych*>(warstwa.GetZrodloDanych()) != nullptr;
}

// The file a path names, for comparing paths that may differ in spelling.
std::string TenSamPlik(const std::string& sciezka)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(sciezka, ec);
    return ec ? sciezka : p.string();
}

// Each layer with data from outside its map file gets a shapefile of its
// own: two layers of one name, or a name that is the map file some layer
// reads, would write one layer's data over another's. Told before any file
// is written.
void SprawdzPlikiDanych(const TWarstwaCollection& warstwy, const std::string& folder, const std::string& raport)
{
    std::map<std::string, std::string> zajete; // file -> the layer that reads or writes it
    for (int i = 0; i < warstwy.Count(); ++i) {
        const TWarstwaCollectionItem* w = warstwy.PobierzWarstwe(i);
        if (!w->GetSciezkaDoPliku().empty() && w->GetTypWarstwy() != twWarstwaBazodanowa)
            zajete.emplace(TenSamPlik(w->PobierzSciezkeBezwzgledna()), w->GetNazwa());
    }
    for (int i = 0; i < warstwy.Count(); ++i) {
        const TWarstwaCollectionItem* w = warstwy.PobierzWarstwe(i);
        if (!w->GetZrodloDanych() || CzytaMape(*w))
            continue;
        const std::string plik = folder + w->GetNazwa() + ".shp";
        const auto [at, wolny] = zajete.emplace(TenSamPlik(plik), w->GetNazwa());
        if (!wolny)
            throw ERaportZapis("Nie można zapisać raportu \"" + raport + "\" z danymi: dane warstwy \"" +
                               w->GetNazwa() + "\" zostałyby zapisane w pliku " + plik + " warstwy \"" + at->second +
                               "\"");
    }
}

// Lends the copy's layer a kernel layer over the shapefile written for it
// while it has none of its own, and takes it back on every way out.
class TWarstwaZapisanaNaCzas {
public:
    explicit TWarstwaZapisanaNaCzas(TWarstwaCollectionItem& kopia) : kopia_(kopia)
    {
        if (kopia_.PobierzWarstweGIS())
            return;
        zapisana_.Path = kopia_.PobierzSciezkeBezwzgledna();
        kopia_.PozyczWarstweGIS(&zapisana_);
    }
    ~TWarstwaZapisanaNaCzas()
    {
        if (kopia_.PobierzWarstweGIS() == &zapisana_)
            kopia_.PozyczWarstweGIS(nullptr);
    }
    TWarstwaZapisanaNaCzas(const TWarstwaZapisanaNaCzas&) = delete;
    TWarstwaZapisanaNaCzas& operator=(const TWarstwaZapisanaNaCzas&) = delete;

private:
    TWarstwaCollectionItem& kopia_;
    TGIS_LayerSHP zapisana_;
};

// The copy's layer lists the fields of the shapefile written for it, as
// opening the copy does: a copy opened and closed untouched must not look
// changed.
void WczytajPolaZapisanejMapy(TWarstwaCollectionItem& kopia)
{
    TWarstwaZapisanaNaCzas warstwa(kopia);
    kopia.GetZrodloDanych()->OdczytajPola();
}

} // namespace

void TRaportCollectionItem::ZapiszZDanymi()
{
    auto kopia = std::make_unique<TRaportCollectionItem>();
    KopiujWlasciwosci(this, kopia.get());
    TWarstwaCollection* warstwyKopii = kopia->GetWarstwy();
    if (warstwyKopii->Count() != warstwy_->Count())
        return;

    TDialogZapisuPliku dialog;
    dialog.DomyslneRozszerzenie = "gvr";
    dialog.Filtr = "Raport GEVRA (*.gvr)|*.gvr";
    dialog.NazwaPliku = std::filesystem::path(Trim(kopia->GetSciezkaPliku())).filename().string();
    dialog.Tytul = "Zapisz raport \"" + Nazwa + "\" jako";
    // A remembered folder is offered as it stands, as the open and save
    // dialogs of reports do.
    dialog.Folder = OdczytajUstawienie(kKluczFolderuRaportow);
    if (dialog.Folder.empty())
        dialog.Folder = FolderStartowyDialogu({}, GetSciezkaPliku());
    std::string plik;
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;
    // The folder as the file system names it: a blank at the end of its
    // name is part of it.
    std::string folder = std::filesystem::path(Trim(plik)).parent_path().string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    SprawdzPlikiDanych(*warstwy_, folder, Nazwa);

    for (int i = 0; i < warstwy_->Count(); ++i) {
        const TWarstwaCollectionItem* w = warstwy_->PobierzWarstwe(i);
        TWarstwaCollectionItem* k = warstwyKopii->PobierzWarstwe(i);
        w->UtworzZrodloDanychDlaKopii(*k);
        KopiujWlasciwosci(w, k);
        k->SciezkaPodana = w->SciezkaPodana;
        if (!k->GetZrodloDanych() || CzytaMape(*k))
            continue;
        k->SetSciezkaDoPliku(folder + k->GetNazwa() + ".shp");
        k->PozyczWarstweGIS(w->PobierzWarstweGIS());
        try {
            k->ZapiszDoPlikuSHP();
        } catch (const std::exception& e) {
            throw ERaportZapis("Nie można zapisać danych warstwy \"" + w->GetNazwa() + "\" do pliku " +
                               k->PobierzSciezkeBezwzgledna() + ": " + e.what());
        }
        // Named once the file exists, so that its names are kept exactly;
        // the copy's save writes it relative to the copy's folder.
        k->UstawSciezkeWzgledna(k->GetSciezkaDoPliku());
        auto mapa = std::make_unique<TMapaZrodloDanych>();
        mapa->SetTypZrodlaDanych(tzMapa);
        k->UstawZrodloDanych(std::move(mapa));
        k->UzgodnijNazwyPol(*w);
        WczytajPolaZapisanejMapy(*k);
    }
    // A map file named relative to this report's folder stays the same file
    // for the copy, saved elsewhere.
    kopia->folderOdczytu_ = FolderSciezekWzglednych();
    kopia->UstawSciezkePliku(plik);
    kopia->Zapisz();
    ZapiszUstawienie(kKluczFolderuRaportow, folder);
}

void TRaportCollectionItem::PokazWarstwy(double powiekszenie)
{
    warstwaWlasna_->Active = true;
    for (int i = 0; i < warstwy_->Count(); ++i) {
        TWarstwaCollectionItem* w = warstwy_->PobierzWarstwe(i);
        w->UstawWidocznoscWgPowiekszenia(powiekszenie);
        if (TGIS_LayerVector* n = w->PobierzWarstweNawigatora())
            n->Active = true;
    }
}

void TRaportCollectionItem::UkryjWarstwy()
{
    warstwaWlasna_->Active = false;
    for (int i = 0; i < warstwy_->Count(); ++i) {
        TWarstwaCollectionItem* w = warstwy_->PobierzWarstwe(i);
        w->PokazKsztalty(false);
        w->PokazEtykiety(false);
        if (TGIS_LayerVector* n = w->PobierzWarstweNawigatora())
            n->Active = false;
    }
}

namespace {

TZrodloBazyDanych* ZrodloBazy(const TWarstwaCollectionItem* warstwa)
{
    TZrodloDanych* z = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    if (!z || z->GetTypZrodlaDanych() != tzBazaDanych)
        return nullptr;
    return dynamic_cast<TZrodloBazyDanych*>(z);
}

} // namespace

void TRaportCollectionItem::ZamknijPolaczenia()
{
    for (int i = 0; i < warstwy_->Count(); ++i)
        if (TZrodloBazyDanych* z = ZrodloBazy(warstwy_->PobierzWarstwe(i)))
            z->ZamknijPolaczenie();
}

void TRaportCollectionItem::ZaladujWarstwy()
{
    // A layer that fails is left off with a message naming it and why; the
    // other layers, and the report, load as they would without it. A map
    // layer whose file could not be read takes no further step.
    const auto kazdaWarstwa = [this](bool pierwszyKrok, auto&& krok) {
        for (int i = 0; i < warstwy_->Count(); ++i) {
            TWarstwaCollectionItem* w = warstwy_->PobierzWarstwe(i);
            if (!pierwszyKrok && w->BladLadowania && w->GetTypWarstwy() != twWarstwaBazodanowa)
                continue;
            try {
                krok(*w);
            } catch (const std::exception& e) {
                PokazBlad("Wystąpił błąd podczas próby załadowania warstwy " + w->GetNazwa() + " " + e.what());
                w->BladLadowania = true;
            }
        }
    };
    kazdaWarstwa(true, [](TWarstwaCollectionItem& w) { w.Zaladuj(); });
    kazdaWarstwa(false, [](TWarstwaCollectionItem& w) {
        w.UtworzObiekty();
        w.WyznaczStatystyki();
    });
    kazdaWarstwa(false, [](TWarstwaCollectionItem& w) { w.WyznaczPolaWyznaczane(true); });
    kazdaWarstwa(false, [](TWarstwaCollectionItem& w) { w.ZastosujWizualizacje(); });
    try {
        strefyDojazdu_->PrzeliczStrefy(true);
    } catch (const std::exception& e) {
        // The report is loaded without those outlines.
        PokazBlad(e.what());
    }
}

// ---------------------------------------------------------------- open reports

TRaportCollectionItem* TRaportyCollection::ZnajdzRaportONazwie(const std::string& nazwa) const
{
    for (int i = 0; i < Count(); ++i)
        if (PobierzRaport(i)->Nazwa == nazwa)
            return PobierzRaport(i);
    return nullptr;
}

std::shared_ptr<OdbcConnection> TRaportyCollection::ZnajdzPolaczenie(const TWarstwaCollectionItem* warstwa) const
{
    const TZrodloBazyDanych* szukane = ZrodloBazy(warstwa);
    if (!szukane)
        return nullptr;
    const std::string ciag = szukane->PobierzCiagPolaczenia();
    std::shared_ptr<OdbcConnection> wynik;
    for (int r = 0; r < Count(); ++r) {
        const TWarstwaCollection* warstwy = PobierzRaport(r)->GetWarstwy();
        for (int i = 0; i < warstwy->Count(); ++i) {
            const TZrodloBazyDanych* z = ZrodloBazy(warstwy->PobierzWarstwe(i));
            if (!z)
                continue;
            std::shared_ptr<OdbcConnection> polaczenie = z->PobierzPolaczenie();
            if (polaczenie && z->PobierzCiagPolaczenia() == ciag && z->PolaczenieDoWspoldzielenia()) {
                wynik = std::move(polaczenie);
                break;
            }
        }
    }
    return wynik;
}

bool TRaportyCollection::PolaczenieWolne(const OdbcConnection* polaczenie, const TWarstwaCollectionItem* warstwa) const
{
    if (!polaczenie)
        return true;
    for (int r = 0; r < Count(); ++r) {
        const TWarstwaCollection* warstwy = PobierzRaport(r)->GetWarstwy();
        for (int i = 0; i < warstwy->Count(); ++i) {
            const TWarstwaCollectionItem* w = warstwy->PobierzWarstwe(i);
            const TZrodloBazyDanych* z = w == warstwa ? nullptr : ZrodloBazy(w);
            if (z && z->PobierzPolaczenie().get() == polaczenie)
                return false;
        }
    }
    return true;
}

void TRaportyCollection::UsunRaportONazwie(const std::string& nazwa) { UsunRaport(ZnajdzRaportONazwie(nazwa)); }

void TRaportyCollection::UsunRaport(TRaportCollectionItem* raport)
{
    const int i = IndexOf(raport);
    if (i < 0)
        return;
    raport->GetWarstwy()->Clear();
    Delete(i);
}

namespace {

// Removes a report being opened unless the open completes.
class TOtwieranyRaport {
public:
    TOtwieranyRaport(TRaportyCollection& raporty, TRaportCollectionItem* raport) : raporty_(raporty), raport_(raport) {}
    ~TOtwieranyRaport()
    {
        if (raport_)
            raporty_.UsunRaport(raport_);
    }
    TOtwieranyRaport(const TOtwieranyRaport&) = delete;
    TOtwieranyRaport& operator=(const TOtwieranyRaport&) = delete;
    TRaportCollectionItem* Zatwierdz() { return std::exchange(raport_, nullptr); }

private:
    TRaportyCollection& raporty_;
    TRaportCollectionItem* raport_;
};

} // namespace

TRaportCollectionItem* TRaportyCollection::OtworzRaport(const std::string& sciezka, bool* nazwaWolna)
{
    TRaportCollectionItem* raport = DodajRaport();
    TOtwieranyRaport straz(*this, raport);
    raport->UstawSciezkePliku(sciezka);
    const bool wolna = raport->Wczytaj();
    if (nazwaWolna)
        *nazwaWolna = wolna;
    return straz.Zatwierdz();
}
