/*
 * Reads, writes and manages reports kept as XML files. OtworzRaport adds an empty report to the
 * collection, gives it a path and has Wczytaj fill it; during that read two serializer hooks
 * create the data sources and fields whose classes the file names. A digest of the text, taken at
 * reading and again after a write, lets Zapisz tell whether anything changed. The collection also
 * searches the layers of its reports for database connections that can be shared or are still in
 * use. Loading the layers' data is a separate step, ZaladujWarstwy, which Wczytaj does not call.
 */
#include "model/report.h"

#include "model/map_data_source.h"
#include "model/ui_services.h"
#include "model/utils.h"
#include "model/xml_serializer.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "vector/layer_vector.h"

#include <array>
#include <utility>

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
    "TODBCBazaDanych",      "TMapaZrodloDanych",           "TAccessBazaDanych",  "TMSSQLBazaDanych",
    "TPlikCSVZrodloDanych", "TPlikStalaSzerokoscZrodloDanych", "TOLAPZrodloDanych",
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

// A serializer for reading: its hooks create the objects that the file gives by class name.
// TekstXML uses a plain one, since saving has nothing to create.
std::unique_ptr<TXMLSerializer> SerializerRaportu()
{
    std::unique_ptr<TXMLSerializer> s = UtworzSerializerXML();
    s->OnPropertyLoading = [](TXMLSerializer*, TPersistent* obiekt, const std::string&, const std::string& nazwa,
                              pugi::xml_node wezel, bool&) {
        UtworzZrodloDanychZPliku(obiekt, nazwa, wezel.attribute("class").value());
    };
    s->OnLoadingCollectionItem = [](TObjectCollection* kolekcja, const std::string& klasa, bool& utworzono) {
        utworzono = UtworzPoleZPliku(kolekcja, klasa);
    };
    return s;
}

} // namespace

// Acts only on the property ZrodloDanych of a layer and ignores the rest. The class name must be
// in the table, be registered and descend from TZrodloDanych. The final test looks at the layer,
// not at the loop, so an exception is raised only when the layer is left with no source at all.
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
            // Ownership is given up only once the cast has succeeded; an object of another kind is
            // still freed by zrodlo.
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
        // The first name that matches decides: a class that is not registered, or does not fit the
        // collection's item class, gives false and adds nothing.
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
    // A fresh GUID keeps the own layers of several open reports from sharing a name.
    warstwaWlasna_->SetName(NowyGUID());
}

// The layers go before the report's own layer and collections: their
// sources and fields may still look at the report while they are freed.
TRaportCollectionItem::~TRaportCollectionItem()
{
    warstwy_->Clear();
}

// A new path also lets the next Zapisz write without asking. Wczytaj takes that leave back, so a
// report opened from a file asks before its changes are written.
void TRaportCollectionItem::UstawSciezkePliku(const std::string& sciezka)
{
    sciezkaPliku_ = sciezka;
    ZapiszBezPytania = true;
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

// Fills the report from its file. False comes from an empty path, with nothing read, or from a
// name that another open report has; in the second case the report is fully loaded and stays so. A
// failed read leaves as ERaportOdczyt with the path in its message.
bool TRaportCollectionItem::Wczytaj()
{
    if (sciezkaPliku_.empty())
        return false;
    sciezkaPliku_ = Trim(sciezkaPliku_);
    TKoniecZapisuBezPytania koniec(ZapiszBezPytania);
    std::unique_ptr<TXMLSerializer> s = SerializerRaportu();
    try {
        s->LoadFromFile(sciezkaPliku_);
        // The digest is of the serializer's text, taken before the object is filled; Zapisz later
        // compares it with the digest of the text the report itself gives.
        skrotXML_ = SkrotMD5Tekstu(s->GetXML());
        s->LoadObject(this, kElementRaportu);
    } catch (const std::exception& e) {
        throw ERaportOdczyt("Nie można wczytać raportu z pliku " + sciezkaPliku_ + ": " + e.what());
    }
    // The name is known only after loading, so the search for a namesake comes last. A report
    // outside a collection skips it.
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

// True means only that there is no path to write to. Unchanged text, a refused question and a
// finished write all give false, and a failed write throws ERaportZapis.
bool TRaportCollectionItem::Zapisz()
{
    if (sciezkaPliku_.empty())
        return true;
    const std::string xml = TekstXML();
    const std::string skrot = SkrotMD5Tekstu(xml);
    if (skrot == skrotXML_)
        return false;
    // A refusal leaves the digest as it was, so the next call finds the change again and asks once
    // more.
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
    return false;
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

// Null for a missing layer, a layer without a source and a source that is not a database, so
// callers can pass whatever layer they hold.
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

// Four passes, because layers may depend on each other: a TPoleWgladoweCollectionItem field reads
// the records of another layer. If layer 0 looked into layer 1 in a single pass, it would compute
// its fields before layer 1 was loaded. Visualisations come last, when the computed fields have
// their values.
void TRaportCollectionItem::ZaladujWarstwy()
{
    for (int i = 0; i < warstwy_->Count(); ++i)
        warstwy_->PobierzWarstwe(i)->Zaladuj();
    for (int i = 0; i < warstwy_->Count(); ++i) {
        warstwy_->PobierzWarstwe(i)->UtworzObiekty();
        warstwy_->PobierzWarstwe(i)->WyznaczStatystyki();
    }
    for (int i = 0; i < warstwy_->Count(); ++i)
        warstwy_->PobierzWarstwe(i)->WyznaczPolaWyznaczane(true);
    for (int i = 0; i < warstwy_->Count(); ++i)
        warstwy_->PobierzWarstwe(i)->ZastosujWizualizacje();
}

// ---------------------------------------------------------------- open reports

TRaportCollectionItem* TRaportyCollection::ZnajdzRaportONazwie(const std::string& nazwa) const
{
    for (int i = 0; i < Count(); ++i)
        if (PobierzRaport(i)->Nazwa == nazwa)
            return PobierzRaport(i);
    return nullptr;
}

// Looks for an existing connection with the same connection string whose source allows sharing.
// The layer asked for is not left out, so its own connection may be the answer. The shared pointer
// keeps the connection alive for the caller.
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
                // Leaves only the layers of this report. The search goes on, so with matches in
                // reports 0 and 2 the one from report 2 is returned.
                break;
            }
        }
    }
    return wynik;
}

// True when no layer but warstwa holds this very connection object. Identity is compared, not the
// connection string: two connections to one database do not count as one.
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

void TRaportyCollection::UsunRaportONazwie(const std::string& nazwa)
{
    // An unknown name passes null on; the index test in UsunRaport has to stop it before the
    // pointer is used.
    UsunRaport(ZnajdzRaportONazwie(nazwa));
}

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
    // Disarms the guard: with raport_ null the destructor removes nothing.
    TRaportCollectionItem* Zatwierdz() { return std::exchange(raport_, nullptr); }

private:
    TRaportyCollection& raporty_;
    TRaportCollectionItem* raport_;
};

} // namespace

// The report joins the collection before it is read, since Wczytaj compares its name with the
// others there. An exception removes it again through the guard. A taken name does not: the report
// stays open, and nazwaWolna, which may be null, receives false.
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
