/*
 * Renders the attributes of a layer's objects as an HTML table. A full rendering opens the data
 * set, regenerates the three row styles, and through the header style's callback picks the columns
 * and builds the header row. It then walks the records, keeping the body text together with the
 * offset where each object ends. The final HTML is put together from those stored pieces, so
 * another object limit needs no new reading. The generation flags hold back the rendering that a
 * changed style or header would otherwise start at once.
 */
#include "printing/print_tables.h"

#include "model/base/int_lists.h"
#include "model/base/text_conversions.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "printing/print_markers.h"
#include "printing/print_progress.h"
#include "vector/layer_dataset.h"
#include "vector/layer_vector.h"

#include <algorithm>

GEVRA_PUBLISH(TStylWydruk, TObiektWydruk, "TStylWydruk", p) {}
GEVRA_PUBLISH(TWierszTab_StylWydruku, TStylWydruk, "TWierszTab_StylWydruku", p) {}
GEVRA_PUBLISH(TDaneWydruk, TObiektWydruk, "TDaneWydruk", p) {}
GEVRA_PUBLISH(TTabele_DaneWydruk, TObjectCollection, "TTabele_DaneWydruk", p) {}

namespace {

// A field's heading: its alias, or its name where it has no alias (the
// map's own fields), escaped, as it is the user's text.
std::string Naglowek(const TPoleZrodlaDanychCollectionItem& pole)
{
    return KodujHTML(pole.GetAlias().empty() ? pole.GetNazwa() : pole.GetAlias());
}

} // namespace

// -------------------------------------------------------------- row style

void TWierszTab_StylWydruku::Zmieniony()
{
    // Under the lock a setter only stores its value, and atrybuty_ stays as it was until someone
    // calls GenerujStyl, as GenerujHTML does for all three styles.
    if (!Generowanie())
        GenerujStyl();
}

// Each setter returns early on an equal value, so setting the same value again neither regenerates
// the style nor runs its callback.
#define GEVRA_SETTER(Name, member, Type)                                                                               \
    void TWierszTab_StylWydruku::Name(Type w)                                                                          \
    {                                                                                                                  \
        if (w == member)                                                                                               \
            return;                                                                                                    \
        member = w;                                                                                                    \
        Zmieniony();                                                                                                   \
    }
GEVRA_SETTER(SetKolorTla, kolorTla_, TKolorWydruku)
GEVRA_SETTER(SetGruboscRamki, gruboscRamki_, int)
GEVRA_SETTER(SetKolorRamki, kolorRamki_, TKolorWydruku)
GEVRA_SETTER(SetStylRamki, stylRamki_, TStylRamkiWydruku)
GEVRA_SETTER(SetCzcionka, czcionka_, const std::string&)
GEVRA_SETTER(SetRozmiar, rozmiar_, int)
GEVRA_SETTER(SetKolor, kolor_, TKolorWydruku)
GEVRA_SETTER(SetStyl, styl_, TStylTekstuWydruku)
GEVRA_SETTER(SetWyrownanieWiersza, wyrownanieWiersza_, TWyrownanieWydruku)
#undef GEVRA_SETTER

void TWierszTab_StylWydruku::GenerujStyl()
{
    std::string styl = "background-color:" + KolorNaHTML(static_cast<TColor>(kolorTla_)) + ";";
    styl += StylRamkiTekst(gruboscRamki_, kolorRamki_, stylRamki_);
    // The chosen font goes first and the common family list follows as a fallback; an empty name
    // leaves the list alone.
    styl +=
        "font-family:" + (czcionka_.empty() ? std::string(kRodzinaCzcionek) : czcionka_ + "," + kRodzinaCzcionek) + ";";
    styl += "font-size:" + std::to_string(rozmiar_) + "px;";
    styl += "color:" + KolorNaHTML(static_cast<TColor>(kolor_)) + ";";
    styl += std::string("font-style:") + ((styl_ & stKursywa) ? "italic" : "normal") + ";";
    styl += std::string("font-weight:") + ((styl_ & stPogrubienie) ? "bold" : "normal") + ";";
    // Underlining is not among these attributes: the cells add it as a u element when
    // Podkreslony() holds.
    atrybuty_ = AtrybutStylu(styl) + AtrybutWyrownania(wyrownanieWiersza_);
    // The callback runs even under the lock, as only the setters look at it. GenerujHTML relies on
    // this to get its columns and header row.
    if (PoZmianie)
        PoZmianie();
}

// An attribute the marker lacks leaves the present value alone. Without the lock every changed
// value regenerates the style, so a caller reading a whole marker does better to set the lock
// first.
void TWierszTab_StylWydruku::CzytajAtrybuty(const TAtrybutyZnacznika& atrybuty, const std::string& prefiks,
                                            const TAtrybutyZnacznika& ramka)
{
    TKolorWydruku kolor = 0;
    int liczba = 0;
    std::string tekst;
    if (atrybuty.Kolor(prefiks + "kolortla", kolor))
        SetKolorTla(kolor);
    if (ramka.Calkowita("ramkarozmiar", liczba))
        SetGruboscRamki(liczba);
    if (ramka.Kolor("ramkakolor", kolor))
        SetKolorRamki(kolor);
    if (ramka.Wartosc("ramkastyl", tekst))
        SetStylRamki(StylRamkiZTekstu(tekst));
    if (atrybuty.Wartosc(prefiks + "czcionka", tekst))
        SetCzcionka(tekst);
    if (atrybuty.Calkowita(prefiks + "rozmiar", liczba))
        SetRozmiar(liczba);
    if (atrybuty.Kolor(prefiks + "kolor", kolor))
        SetKolor(kolor);
    // The flags start from the current style, so one that is absent keeps its bit: with bold set,
    // a false "pogrubienie" clears bold only, and a true "kursywa" adds italics. The single
    // SetStyl at the end makes it one change.
    TStylTekstuWydruku styl = styl_;
    bool flaga = false;
    if (atrybuty.Flaga(prefiks + "pogrubienie", flaga))
        styl = flaga ? (styl | stPogrubienie) : (styl & ~stPogrubienie);
    if (atrybuty.Flaga(prefiks + "kursywa", flaga))
        styl = flaga ? (styl | stKursywa) : (styl & ~stKursywa);
    if (atrybuty.Flaga(prefiks + "podkreslenie", flaga))
        styl = flaga ? (styl | stPodkreslenie) : (styl & ~stPodkreslenie);
    SetStyl(styl);
    if (atrybuty.Wartosc(prefiks + "wyrownanie", tekst))
        SetWyrownanieWiersza(WyrownanieZTekstu(tekst));
}

// ------------------------------------------------------------- data table

TDaneWydruk::TDaneWydruk(TObjectCollection* collection)
    : TObiektWydruk(collection), stylNaglowka_(std::make_unique<TWierszTab_StylWydruku>()),
      stylLinii1_(std::make_unique<TWierszTab_StylWydruku>()), stylLinii2_(std::make_unique<TWierszTab_StylWydruku>()),
      dane_(std::make_unique<TGIS_DataSet>())
{
    // Only the header style gets a callback, because the column list and the header row are built
    // with it; the body styles are read when the rows are made.
    stylNaglowka_->PoZmianie = [this] { PoZmianieNaglowka(); };
}

TDaneWydruk::~TDaneWydruk() { Warstwa = nullptr; }

void TDaneWydruk::UstawBlokade(bool wartosc)
{
    // Each style checks its own flag, not the table's. Locking the table alone would still let a
    // header style setter rebuild the columns.
    SetGenerowanie(wartosc);
    stylNaglowka_->SetGenerowanie(wartosc);
    stylLinii1_->SetGenerowanie(wartosc);
    stylLinii2_->SetGenerowanie(wartosc);
}

void TDaneWydruk::SetSzerokosc(int w)
{
    if (w == szerokosc_)
        return;
    szerokosc_ = w;
    PoZmianieWlasnosci();
}

void TDaneWydruk::SetKierunekKolumn(std::uint8_t w)
{
    if (w == kierunekKolumn_)
        return;
    kierunekKolumn_ = w;
    PoZmianieWlasnosci();
}

void TDaneWydruk::SetGruboscRamki(int w)
{
    if (w == gruboscRamki_)
        return;
    gruboscRamki_ = w;
    PoZmianieWlasnosci();
}

void TDaneWydruk::SetKolorRamki(TKolorWydruku w)
{
    if (w == kolorRamki_)
        return;
    kolorRamki_ = w;
    PoZmianieWlasnosci();
}

void TDaneWydruk::SetStylRamki(TStylRamkiWydruku w)
{
    if (w == stylRamki_)
        return;
    stylRamki_ = w;
    PoZmianieWlasnosci();
}

bool TDaneWydruk::PrzygotujDane()
{
    // Stays false until the set has opened, also when opening throws. Returns false without a
    // layer, and lets errors of the data set pass to the caller.
    daneGotowe_ = false;
    TGIS_LayerVector* gis = Warstwa ? Warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis)
        return false;
    // The filter is set while the set is closed, so that opening reads the
    // rows once, straight by identifier: opened first, it would read the
    // whole layer and then read it again filtered, for every table.
    dane_->Close();
    // Without a selection the whole layer is read and Uid plays no part. With 4, 7 and 9 selected
    // the filter is "GIS_UID in ( 4,7,9)" when Uid is -1, and "GIS_UID in ( 7)" when Uid is 7.
    if (!Zaznaczone || Zaznaczone->GetCount() == 0) {
        dane_->SetFiltered(false);
    } else {
        std::string filtr = "GIS_UID in ( ";
        if (Uid != -1) {
            filtr += std::to_string(Uid);
        } else {
            for (int i = 0; i < Zaznaczone->GetCount(); ++i) {
                if (i > 0)
                    filtr += ",";
                filtr += std::to_string(Zaznaczone->Get(i));
            }
        }
        filtr += ")";
        dane_->SetFilter(filtr);
        dane_->SetFiltered(true);
    }
    dane_->OpenLayer(gis, GisMaxExtent(), {});
    daneGotowe_ = true;
    return true;
}

// Columns follow the order of the data set's fields, not that of WybranePola: with {5, 2} chosen
// and field 2 coming first in the set, polaTabeli_ becomes {2, 5}. nazwyPol_ must grow in step
// with it, as GenerujTabele pairs the two by position.
void TDaneWydruk::PoZmianieNaglowka()
{
    polaTabeli_.clear();
    nazwyPol_.clear();
    std::string komorki;
    TPoleZrodlaDanychCollection* pola =
        Warstwa && Warstwa->GetZrodloDanych() ? Warstwa->GetZrodloDanych()->GetPola() : nullptr;
    if (pola) {
        for (const TGIS_DataSetField& pole : dane_->Fields()) {
            TPoleZrodlaDanychCollectionItem* zrodlowe = pola->ZnajdzPole(pole.Name);
            if (!zrodlowe)
                continue;
            const int indeks = zrodlowe->GetIndex();
            // Skips fields not chosen, and a second data set field that leads to an index already
            // taken.
            if (std::find(WybranePola.begin(), WybranePola.end(), indeks) == WybranePola.end() ||
                std::find(polaTabeli_.begin(), polaTabeli_.end(), indeks) != polaTabeli_.end())
                continue;
            if (kierunekKolumn_ == 0) {
                const std::string alias = Naglowek(*zrodlowe);
                komorki += "<td " + stylNaglowka_->Atrybuty() + ">" +
                           (stylNaglowka_->Podkreslony() ? "<u>" + alias + "</u>" : alias) + "</td>";
            } else if (polaTabeli_.empty()) {
                // With one row per field this row carries no headings. It is one empty cell over
                // both columns, made once, which GenerujTabele puts between objects.
                komorki += "<td " + stylNaglowka_->Atrybuty() + " colspan=\"2\">&nbsp;</td>";
            }
            polaTabeli_.push_back(indeks);
            nazwyPol_.push_back(pole.Name);
        }
        // A field counts as missing only against a set that has been opened. The index is checked
        // before PobierzPole, so a number out of range is reported by its number instead of its
        // name.
        if (Problemy && daneGotowe_)
            for (const int p : WybranePola)
                if (std::find(polaTabeli_.begin(), polaTabeli_.end(), p) == polaTabeli_.end())
                    Problemy->Dodaj(p >= 0 && p < pola->Count()
                                        ? "tabela danych: warstwa nie ma pola \"" + pola->PobierzPole(p)->GetNazwa() +
                                              "\""
                                        : "tabela danych: brak pola o numerze " + std::to_string(p));
    }
    wierszNaglowka_ = "<tr valign=\"middle\">" + komorki + "</tr>";
    if (!Generowanie())
        GenerujTabele();
}

// Puts the text in as it stands, so callers must escape it first.
std::string TDaneWydruk::KomorkaWartosci(const TWierszTab_StylWydruku& styl, const std::string& tekst) const
{
    return "<td " + styl.Atrybuty() + ">" + (styl.Podkreslony() ? "<u>" + tekst + "</u>" : tekst) + "</td>";
}

// The data set is opened before the styles are generated, because the header picks its columns
// from the opened set's fields. A failure to open is reported and leaves the HTML empty.
void TDaneWydruk::GenerujHTML()
{
    html_.clear();
    try {
        if (!PrzygotujDane())
            return;
    } catch (const std::exception& e) {
        if (Problemy)
            Problemy->Dodaj(std::string("tabela danych: ") + e.what());
        return;
    }
    atrybutyTabeli_ = AtrybutStylu(StylRamkiTekst(gruboscRamki_, kolorRamki_, stylRamki_));
    {
        // Regenerating the header style calls PoZmianieNaglowka, which would render the table
        // before the body styles are ready, and once more below. The lock stops that, and the
        // guard restores the former state even if a style throws.
        const bool poprzednia = Generowanie();
        SetGenerowanie(true);
        struct Przywroc {
            TDaneWydruk* t;
            bool b;
            ~Przywroc() { t->SetGenerowanie(b); }
        } przywroc{this, poprzednia};
        stylNaglowka_->GenerujStyl();
        stylLinii1_->GenerujStyl();
        stylLinii2_->GenerujStyl();
    }
    GenerujTabele();
}

// Starts by dropping all pieces of the former rendering, so an early return leaves an empty table.
// With the set still open it is reused and only rewound, which is how a header change alone
// renders again.
void TDaneWydruk::GenerujTabele()
{
    html_.clear();
    obciecie_.clear();
    poczatek_.clear();
    tresc_.clear();
    konce_.clear();
    obciecieRozmiaru_.clear();
    obiekty_ = 0;
    przerwana_ = false;
    if (polaTabeli_.empty())
        return;
    try {
        if (!daneGotowe_ && !PrzygotujDane())
            return;
        // polaTabeli_ is filled only from a layer with a data source, so the header must have been
        // built for this same Warstwa.
        TPoleZrodlaDanychCollection* pola = Warstwa->GetZrodloDanych()->GetPola();
        std::string obiekt;
        int rekord = 0;
        // The first step comes at the 64th record, so shorter tables never ask for a stop. The
        // counter advances on skipped records too, which makes it the full number of objects at
        // the end.
        for (dane_->First(); !dane_->Eof(); dane_->Next(), ++rekord) {
            // A long table lets the user stop it.
            if (rekord % 64 == 63)
                KrokPostepuWydruku();
            // Past the bound only the objects are counted: the table ends
            // after its last whole object, and says so.
            if (!obciecieRozmiaru_.empty())
                continue;
            obiekt.clear();
            if (kierunekKolumn_ == 0) {
                // Colours alternate by object here, starting with stylLinii1_; in the other layout
                // they alternate by field, starting with stylLinii2_.
                const TWierszTab_StylWydruku& styl = rekord % 2 == 0 ? *stylLinii1_ : *stylLinii2_;
                obiekt += "<tr valign=\"middle\">";
                for (const std::string& nazwa : nazwyPol_)
                    obiekt += KomorkaWartosci(styl, KodujHTML(VarToStr(dane_->GetFieldValue(nazwa))));
                obiekt += "</tr>";
            } else {
                // The separator goes before every object but the first.
                if (rekord > 0)
                    obiekt += wierszNaglowka_;
                for (size_t k = 0; k < nazwyPol_.size(); ++k) {
                    const TWierszTab_StylWydruku& styl = k % 2 == 0 ? *stylLinii2_ : *stylLinii1_;
                    obiekt += "<tr valign=\"middle\">" +
                              KomorkaWartosci(styl, Naglowek(*pola->PobierzPole(polaTabeli_[k]))) +
                              KomorkaWartosci(styl, KodujHTML(VarToStr(dane_->GetFieldValue(nazwyPol_[k])))) +
                              "</tr>";
                }
            }
            // Only the body counts towards the bound. With a bound of 100 and 80 bytes held, an
            // object of 30 is left out, and so is every later one, even if it would fit.
            if (tresc_.size() + obiekt.size() > MaksymalnyRozmiar) {
                obciecieRozmiaru_ = "tabela danych dłuższa niż " + OpisRozmiaru(MaksymalnyRozmiar);
                continue;
            }
            tresc_ += obiekt;
            // Objects of 50, 60 and 40 bytes give the ends 50, 110 and 150.
            konce_.push_back(tresc_.size());
        }
        obiekty_ = rekord;
        poczatek_ = "<table " + AtrybutSzerokosci(szerokosc_) + " " + atrybutyTabeli_ +
                    " cellspacing=\"0\" cellpadding=\"3\">" + (kierunekKolumn_ == 0 ? wierszNaglowka_ : std::string());
        ZlozHTML();
    } catch (const std::exception& e) {
        // A partial table is not kept. The empty poczatek_ also keeps UstawLimitObiektow from
        // putting one together later.
        html_.clear();
        obciecie_.clear();
        poczatek_.clear();
        tresc_.clear();
        konce_.clear();
        obiekty_ = 0;
        // A stop asked for by the user is no fault of the data.
        if (dynamic_cast<const EPrzerwanoWydruk*>(&e)) {
            // The stop goes on to whoever began the work, while the flag records that this table
            // has to be rendered again.
            przerwana_ = true;
            throw;
        }
        if (Problemy)
            Problemy->Dodaj(std::string("tabela danych: ") + e.what());
    }
}

int TDaneWydruk::WydrukowaneObiekty() const
{
    const int wszystkie = static_cast<int>(konce_.size());
    return limit_ < 0 ? wszystkie : std::min(limit_, wszystkie);
}

void TDaneWydruk::UstawLimitObiektow(int limit)
{
    if (limit == limit_)
        return;
    // The limit is kept even when nothing has been rendered yet, and the next rendering applies
    // it.
    limit_ = limit;
    if (!poczatek_.empty())
        ZlozHTML();
}

void TDaneWydruk::ZlozHTML()
{
    // With ends 50, 110 and 150 and a limit of 2, the first 110 bytes of the body are taken; a
    // limit of 0 leaves the head and the closing tag.
    const int k = WydrukowaneObiekty();
    html_ = poczatek_;
    html_.append(tresc_, 0, k > 0 ? konce_[static_cast<size_t>(k) - 1] : 0);
    html_ += "</table>";
    // The size bound is said here; a cut the page's layout asks for is
    // said by the page, for all its tables together.
    obciecie_.clear();
    // If 200 of 300 objects fit the size bound, the message appears with all 200 shown; under a
    // limit of 100 it stays empty.
    if (!obciecieRozmiaru_.empty() && k == static_cast<int>(konce_.size()))
        obciecie_ = obciecieRozmiaru_ + "; wydrukowano " + std::to_string(k) + " z " + std::to_string(obiekty_) +
                    " obiektów";
}

// ---------------------------------------------------------------- tables

TTabele_DaneWydruk::TTabele_DaneWydruk() : TObjectCollection(TDaneWydruk::StaticClassInfo()) {}

// Passes the lock to the tables in the collection at this moment. An unchanged value returns early
// and does not touch a table whose own lock differs.
void TTabele_DaneWydruk::SetGenerowanie(bool wartosc)
{
    if (wartosc == generowanie_)
        return;
    generowanie_ = wartosc;
    for (int i = 0; i < Count(); ++i)
        Items(i)->UstawBlokade(wartosc);
}
