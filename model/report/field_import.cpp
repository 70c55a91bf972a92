/*
 * Adds spatially computed fields to a layer's database source, each with a new column in the
 * source's table. The entries come from an XML file whose structure is checked before loading.
 * Each entry is then tested against the report, both layers and the table, and only when all pass
 * does one transaction add columns and fields together, so a failed entry undoes the earlier ones.
 * After the commit the source's order, queries and layer fields are renewed before values are
 * computed. WarstwaDocelowa must be set before checking or importing.
 */
#include "model/report/field_import.h"

#include "kernel/odbc/odbc_connection.h"
#include "model/base/ui_services.h"
#include "model/base/value_checks.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/spatial_fields.h"
#include "model/sources/database_routines.h"
#include "model/sources/database_source.h"
#include "model/sources/field_write_definition.h"
#include "model/xml/report_serializer.h"
#include "platform/program_folder.h"
#include "platform/text.h"

#include <QString>

#include <pugixml.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

GEVRA_PUBLISH(TPolaDoImportuCollectionItem, TObjectCollectionItem, "TPolaDoImportuCollectionItem", p)
{
    using C = TPolaDoImportuCollectionItem;
    p.String("Nazwa", &C::Nazwa);
    p.String("Alias", &C::Alias);
    p.Enum("TypGIS", "TGIS_FieldType",
           {"gisFieldTypeString", "gisFieldTypeNumber", "gisFieldTypeFloat", "gisFieldTypeBoolean", "gisFieldTypeDate"},
           &C::TypGIS);
    p.String("WarstwaPrzeszukiwana", &C::WarstwaPrzeszukiwana);
    p.String("PoleWartosci", &C::PoleWartosci);
    p.Integer("Promien", &C::Promien);
    p.Color("KolorKola", &C::KolorKola);
    p.Boolean("RysujPromien", &C::RysujPromien);
    PublikujAgregacje(p, &C::Agregacja);
    p.String("PoleWag", &C::PoleWag);
    p.Boolean("TylkoCalkowicieZawarteWKole", &C::TylkoCalkowicieZawarteWKole);
    p.Boolean("OdswiezanePodczasLadowaniaWarstwy", &C::OdswiezanePodczasLadowaniaWarstwy);
    // These last four describe the new column; Wielkosc and Precyzja are also given to the field
    // itself.
    p.String("NazwaKolumny", &C::NazwaKolumny);
    p.String("TypKolumny", &C::TypKolumny);
    p.Integer("Wielkosc", &C::Wielkosc);
    p.Integer("Precyzja", &C::Precyzja);
}

GEVRA_PUBLISH(TPolaDoImportuCollection, TObjectCollection, "TPolaDoImportuCollection", p) {}

namespace {

// Both names must stay equal to the class names published above: BladStruktury compares them with
// the file's attributes, and the collection is loaded under the first.
constexpr const char* kKlasaKolekcji = "TPolaDoImportuCollection";
constexpr const char* kKlasaPola = "TPolaDoImportuCollectionItem";

// None when the layer belongs to no collection or the collection's owner is not a report.
TRaportCollectionItem* RaportWarstwy(const TWarstwaCollectionItem& warstwa)
{
    TObjectCollection* kolekcja = warstwa.GetCollection();
    return kolekcja ? dynamic_cast<TRaportCollectionItem*>(kolekcja->GetOwner()) : nullptr;
}

// Decides both whether SprawdzPole demands a weight field and whether DodajPole copies one, so the
// two cannot disagree.
bool WagaWymagana(t_Agregacja agregacja)
{
    return agregacja == agSredniaWazona || agregacja == agSredniaWazonaProporcjonalna;
}

// A column type goes into ALTER TABLE as it stands, so it may hold nothing
// that could end the type or start another clause.
bool ZnakiTypuKolumny(const std::string& typ)
{
    // "numeric(10, 2)" passes; "int;" is refused at the semicolon, and so is any byte of a
    // non-ASCII letter. An empty text passes, so SprawdzPole tests for a blank type separately.
    for (const char c : typ) {
        const auto u = static_cast<unsigned char>(c);
        const bool litera = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!litera && !(u >= '0' && u <= '9') && c != ' ' && c != '(' && c != ')' && c != ',')
            return false;
    }
    return true;
}

// None unless the source both reports the database type and really is a TBazaDanych.
TBazaDanych* BazaWarstwy(const TWarstwaCollectionItem& warstwa)
{
    TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    return zrodlo && zrodlo->GetTypZrodlaDanych() == tzBazaDanych ? dynamic_cast<TBazaDanych*>(zrodlo) : nullptr;
}

// One entry made into a field of the target's source, its column added over
// the target's connection. The field stays free-standing until the column
// is there; none when the column could not be added (DodajKolumne has shown
// why).
std::unique_ptr<TPoleZaleznePrzestrzennieCollectionItem> DodajPole(const TPolaDoImportuCollectionItem& wpis,
                                                                   TBazaDanych& baza, const std::string& tabela)
{
    auto pole = std::make_unique<TPoleZaleznePrzestrzennieCollectionItem>();
    pole->SetNazwa(wpis.Nazwa);
    pole->SetAlias(wpis.Alias);
    pole->SetTypGIS(wpis.TypGIS);
    pole->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(wpis.TypGIS));
    pole->SetWielkosc(wpis.Wielkosc);
    pole->SetPrecyzja(wpis.Precyzja);
    pole->WarstwaPrzeszukiwana = wpis.WarstwaPrzeszukiwana;
    pole->PoleWartosci = wpis.PoleWartosci;
    pole->Agregacja = wpis.Agregacja;
    pole->RysujPromien = wpis.RysujPromien;
    pole->Promien = wpis.Promien;
    pole->KolorKola = wpis.KolorKola;
    pole->TylkoCalkowicieZawarteWKole = wpis.TylkoCalkowicieZawarteWKole;
    pole->OdswiezanePodczasLadowaniaWarstwy = wpis.OdswiezanePodczasLadowaniaWarstwy;
    pole->SetZapisDefiniowany(true);
    pole->SetZapisywalne(true);
    // An entry holds no relation of its own: an imported field always gathers the objects within
    // its circle.
    pole->RodzajRelacji = rwZawieraWKole;
    // The weight field's existence is checked only for weighted aggregations, so for the others
    // the entry's unchecked name is dropped here.
    if (WagaWymagana(wpis.Agregacja))
        pole->PoleWag = wpis.PoleWag;

    TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
    definicja->NazwaTabeli = tabela;
    definicja->NazwaKolumnyTabeli = wpis.NazwaKolumny;
    TWarunekLaczacyPoleDefinicjaZapisuCollectionItem* warunek = definicja->GetWarunkiLaczace()->DodajWarunek();
    // A row of the source is matched to a row of the table by the source's first field and the
    // table's first column, so the key has to come first in both. Index 0 exists because
    // SprawdzPole refuses a source without fields.
    warunek->PoleKluczZrodloDanych = baza.GetPola()->PobierzPole(0)->GetNazwa();
    warunek->PoleKluczTabela = PierwszaKolumnaTabeli(tabela, baza.Polaczenie.get());

    TNowaKolumna kolumna;
    kolumna.Nazwa = wpis.NazwaKolumny;
    kolumna.Typ = wpis.TypKolumny;
    kolumna.Wielkosc = wpis.Wielkosc;
    kolumna.Precyzja = wpis.Precyzja;
    // The table may already hold rows, and these have no value for the new column until the field
    // is computed.
    kolumna.DopuszczaNull = true;
    // Comes last on purpose: until here only the free-standing field was touched, so a refusal
    // just drops it and leaves the source as it was. The last argument tells whether the source is
    // an Access database.
    if (!DodajKolumne(kolumna, tabela, baza.Polaczenie.get(), wpis.TypGIS,
                      dynamic_cast<TAccessBazaDanych*>(&baza) != nullptr))
        return nullptr;
    return pole;
}

// The import's transaction and the fields it moved into the source: unless
// the import is committed, the transaction is rolled back and the fields go
// again, so that no field is left without its column.
class TTransakcjaImportu {
public:
    // If BeginTransaction throws, the object was never constructed and its destructor does not
    // run, so nothing is rolled back that was not begun.
    explicit TTransakcjaImportu(TBazaDanych& baza) : baza_(baza) { baza_.Polaczenie->BeginTransaction(); }
    // Also runs while an exception from the import is unwinding, so a failed rollback is logged
    // here instead of thrown; a second exception would end the program. The fields are taken out
    // even then.
    ~TTransakcjaImportu()
    {
        if (zatwierdzona_)
            return;
        try {
            if (baza_.Polaczenie->InTransaction())
                baza_.Polaczenie->Rollback();
        } catch (const std::exception& e) {
            ZapiszWLogu(std::string("Import pól: wycofanie transakcji nie powiodło się: ") + e.what());
        }
        TPoleZrodlaDanychCollection* pola = baza_.GetPola();
        // Goes from the last added to the first and looks each index up anew, because every
        // deletion shifts the positions. A field no longer in the collection is skipped.
        for (auto it = dodane_.rbegin(); it != dodane_.rend(); ++it)
            if (const int i = pola->IndexOf(*it); i >= 0)
                pola->Delete(i);
    }
    TTransakcjaImportu(const TTransakcjaImportu&) = delete;
    TTransakcjaImportu& operator=(const TTransakcjaImportu&) = delete;

    // Only notes the pointer; the source's collection owns the field.
    void Dodane(TPoleZrodlaDanychCollectionItem* pole) { dodane_.push_back(pole); }
    void Zatwierdz()
    {
        // The flag is set only after Commit returns: when Commit throws, the destructor still
        // takes the fields out.
        baza_.Polaczenie->Commit();
        zatwierdzona_ = true;
    }

private:
    TBazaDanych& baza_;
    std::vector<TPoleZrodlaDanychCollectionItem*> dodane_;
    bool zatwierdzona_ = false;
};

// The source reads its rows again when its main query is no longer open.
void OtworzZapytanieGlowne(TBazaDanych& baza)
{
    // A failure is shown but not passed on, so it does not change the result of the import.
    try {
        if (!baza.ZapytanieGlowne().Active())
            baza.ZapytanieGlowne().Open();
    } catch (const std::exception& e) {
        PokazBlad(std::string("Nie można ponownie otworzyć zapytania warstwy. Wystąpił następujący błąd\r") + e.what());
    }
}

} // namespace

// The checks stop at the first failure, which is shown as a warning; only a missing target layer
// fails silently. Their order matters: later ones use the sources and the database that earlier
// ones have found. Nothing is changed here.
bool TPolaDoImportuCollection::SprawdzPole(const TPolaDoImportuCollectionItem& pole) const
{
    if (!WarstwaDocelowa)
        return false;
    const TWarstwaCollectionItem& t = *WarstwaDocelowa;
    TRaportCollectionItem* raport = RaportWarstwy(t);
    // A target outside any report gives none here and so ends in the same warning as an unknown
    // layer name.
    TWarstwaCollectionItem* v = raport ? raport->GetWarstwy()->ZnajdzWarstwe(pole.WarstwaPrzeszukiwana) : nullptr;
    const auto ostrzez = [](const std::string& tekst) {
        PokazOstrzezenie(tekst);
        return false;
    };
    if (!v)
        return ostrzez("W aktywnym raporcie nie istnieje warstwa o nazwie \"" + pole.WarstwaPrzeszukiwana + "\"");
    TZrodloDanych* zrodloT = t.GetZrodloDanych();
    if (!zrodloT || zrodloT->GetPola()->Count() == 0)
        return ostrzez("Warstwa \"" + t.GetNazwa() + "\" nie zawiera pól");
    if (v == &t)
        return ostrzez("Warstwa wartości musi byc inna warstwa niz ta do której importowane sa pola");
    TBazaDanych* baza = BazaWarstwy(t);
    if (!baza)
        return ostrzez("Zrodłem danych warstwy do której jest importowane pole nie jest baza danych");
    // Receives the character to quote in the warning. When it is still zero, as it can be for a
    // blank name, the quotes stay empty.
    char32_t znak = 0;
    if (!SprawdzZnakiNazwy(pole.Nazwa, znak) || Trim(pole.Nazwa).empty())
        return ostrzez("Nazwa pola nie może zawierać znaków specyficznych dla kraju oraz spacji.\n\rW obecnej nazwie "
                       "pola wystepuje znak \"" +
                       (znak ? QString::fromUcs4(&znak, 1).toStdString() : std::string()) +
                       "\" który musi zostać zastąpiony.");
    // The field goes into T: a name that T already has is what would clash.
    if (!NazwaPolaUnikalna(pole.Nazwa, zrodloT))
        return ostrzez("W warstwie \"" + t.GetNazwa() + "\" występuje juz pole o nazwie \"" + Trim(pole.Nazwa) +
                       "\". Proszę zmienić nazwę pola.");
    TZrodloDanych* zrodloV = v->GetZrodloDanych();
    if (!zrodloV || !zrodloV->GetPola()->ZnajdzPole(pole.PoleWartosci))
        return ostrzez("W warstwie \"" + pole.WarstwaPrzeszukiwana + "\" nie istnieje pole \"" + pole.PoleWartosci +
                       "\" ktore zostało wskazane jako pole wartości");
    if (pole.Promien <= 0)
        return ostrzez("Promień pola \"" + pole.Nazwa + "\" musi byc wiekszy od zera");
    if (Trim(pole.TypKolumny).empty())
        return ostrzez("Typ pola nie moze byc pusty");
    if (!ZnakiTypuKolumny(pole.TypKolumny))
        return ostrzez("Typ kolumny \"" + pole.TypKolumny + "\" pola \"" + pole.Nazwa +
                       "\" może zawierać tylko litery, cyfry, spacje, nawiasy i przecinki");
    // The weight is looked up in the searched layer, beside the value field, not in the target.
    if (WagaWymagana(pole.Agregacja) && !zrodloV->GetPola()->ZnajdzPole(pole.PoleWag))
        return ostrzez("W warstwie \"" + pole.WarstwaPrzeszukiwana + "\" nie istnieje pole " + pole.PoleWag +
                       " ktore zostało wskazane jako pole wagi");
    // The field name was compared with the source's fields; the column name is compared with the
    // table itself, which may have columns the query does not select.
    const std::string tabela = NazwaTabeliZZapytania(baza->Zapytanie);
    if (KolumnaIstnieje(pole.NazwaKolumny, tabela, baza->Polaczenie.get()))
        return ostrzez("Kolumna \"" + pole.NazwaKolumny + "\" juz istnieje w tabeli \"" + tabela + "\".");
    return true;
}

// Returns true only once the columns are committed; an empty list counts as no import. Errors are
// shown to the user, not thrown, as far as the transaction and the reopening of the query go.
bool TPolaDoImportuCollection::Importuj()
{
    if (!WarstwaDocelowa)
        return false;
    // Every entry is checked before the first column is added, so a bad last entry stops the
    // import with the table untouched.
    for (int i = 0; i < Count(); ++i)
        if (!SprawdzPole(*PobierzPole(i))) {
            PokazBlad("Importowane pole \"" + PobierzPole(i)->Nazwa + "\" zawiera błędy. Import został przerwany.");
            return false;
        }
    TBazaDanych* baza = BazaWarstwy(*WarstwaDocelowa);
    if (!baza || !baza->Polaczenie || Count() == 0)
        return false;
    // The import needs a transaction of its own, and its rollback must not take the user's pending
    // edits along. They are therefore saved first, and a refusal or a failed save ends the import.
    if (baza->Polaczenie->InTransaction()) {
        if (!ZadajPytanie("Kreator nie może dodac nowej kolumny ponieważ nie zostały zapisane zmiany dla warstwy\rCzy "
                          "chcesz zapisać zmiany dla warstwy ?")) {
            PokazBlad("Proces nie może być kontynuowany dopóki nie zostanie zapisana warstwa");
            return false;
        }
        if (!baza->ZapiszTrwaleZmiany(false))
            return false;
    }

    // The source holds its rows on the client: no query of it has a cursor
    // on the server to close before the table changes.
    const std::string tabela = NazwaTabeliZZapytania(baza->Zapytanie);
    // Declared outside the try block because the transaction object has to be gone, and any
    // rollback done, before the main query is opened again.
    bool zaimportowane = false;
    try {
        TTransakcjaImportu transakcja(*baza);
        bool wszystkie = true;
        for (int i = 0; i < Count() && wszystkie; ++i) {
            std::unique_ptr<TPoleZaleznePrzestrzennieCollectionItem> pole = DodajPole(*PobierzPole(i), *baza, tabela);
            // No message here, as DodajKolumne has already shown the reason. Leaving the loop
            // without Zatwierdz makes the destructor undo the earlier entries.
            if (!pole) {
                wszystkie = false;
                break;
            }
            // The collection takes the field over, so the pointer it returns is the one noted for
            // a possible undo.
            TObjectCollectionItem* wstawione = baza->GetPola()->Insert(std::move(pole));
            transakcja.Dodane(static_cast<TPoleZrodlaDanychCollectionItem*>(wstawione));
        }
        if (wszystkie) {
            transakcja.Zatwierdz();
            zaimportowane = true;
        }
    } catch (const std::exception& e) {
        PokazBlad(std::string("Import pól do warstwy \"") + WarstwaDocelowa->GetNazwa() +
                  "\" zakończył się niepowodzeniem. Wystąpił następujący błąd\r" + e.what());
    }
    // Needed after success and failure alike: the layer must be readable again either way.
    OtworzZapytanieGlowne(*baza);
    if (!zaimportowane)
        return false;

    // The new fields may change the order of computing, so it is settled first. All queries are
    // then prepared and the layer's fields synchronized before the second loop computes values, so
    // each field finds the others in place.
    baza->UstalKolejnoscWyznaczania();
    for (int i = 0; i < Count(); ++i)
        baza->PrzygotujZapytaniePola(PobierzPole(i)->Nazwa);
    baza->SynchronizujPolaWarstwy();
    for (int i = 0; i < Count(); ++i)
        WarstwaDocelowa->WyznaczPole(PobierzPole(i)->Nazwa);
    return true;
}

// The name is appended directly, so ProgramFolder has to end with a separator.
std::string SciezkaPolDoImportu() { return ProgramFolder() + "PolaDoImportu.xml"; }

namespace {

// The file holds the collection under its own name, and only import
// entries inside it: anything else is not a field-import file.
std::string BladStruktury(pugi::xml_document& dokument)
{
    // Returns the reason for refusal, empty when the structure is right. Only direct children of
    // the root are searched, and the first with the collection's name decides.
    pugi::xml_node klasa;
    for (pugi::xml_node n : dokument.document_element().children("class"))
        if (std::string(n.attribute("name").value()) == kKlasaKolekcji) {
            klasa = n;
            break;
        }
    if (!klasa)
        return std::string("brak obiektu \"") + kKlasaKolekcji + "\"";
    if (std::string(klasa.attribute("classname").value()) != kKlasaKolekcji)
        return std::string("obiekt \"") + kKlasaKolekcji + "\" jest klasy \"" + klasa.attribute("classname").value() +
               "\"";
    // Comments and text between the entries are ignored. A missing customdata yields an empty node
    // without children, so a collection with no entries is accepted.
    for (pugi::xml_node n : klasa.child("customdata").children())
        if (n.type() == pugi::node_element &&
            (std::string(n.name()) != "class" || std::string(n.attribute("classname").value()) != kKlasaPola))
            return std::string("nieznana klasa \"") + n.attribute("classname").value() + "\"";
    return {};
}

} // namespace

// The list is cleared first and again after a failed load, so on false the caller holds an empty
// list, never its former entries or half of the file.
bool WczytajPolaDoImportu(TPolaDoImportuCollection& pola, const std::string& sciezka)
{
    pola.Clear();
    // With the error code a file system error does not throw and is reported like a missing file.
    std::error_code blad;
    if (!std::filesystem::is_regular_file(sciezka, blad)) {
        PokazBlad("Plik z definicja pól do importu \"" + sciezka + "\" nie istnieje");
        return false;
    }
    std::string powod;
    try {
        std::unique_ptr<TXMLSerializer> serializer = UtworzSerializerXML();
        // The structure is checked between reading the file and filling the list, so LoadObject
        // runs only on a file holding nothing but import entries in the collection.
        if (!serializer->LoadFromFile(sciezka))
            powod = "nie można odczytać pliku";
        else if (powod = BladStruktury(serializer->XMLDocument()); powod.empty())
            serializer->LoadObject(&pola, kKlasaKolekcji);
    } catch (const std::exception& e) {
        powod = e.what();
    }
    if (powod.empty())
        return true;
    // LoadObject may have thrown after adding some entries; these are dropped.
    pola.Clear();
    PokazBlad("Plik z definicja pól do importu \"" + sciezka + "\" jest nieprawidłowy: " + powod);
    return false;
}
