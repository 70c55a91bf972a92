/*
 * Holds the behaviour that data sources share whatever their origin: reading values through the
 * layer, keeping field lists in step, ordering computed fields, finding records by value and
 * grouping writes. A read first passes OdczytajTrzymana, which settles unknown, computed and
 * already held values, and reaches the origin only when that step answers false. Field comparison
 * works by striking out matching pairs, so that what remains on either side is the work to do. The
 * record table and its uid index change together, and the value index lives until UniewaznijIndeks
 * drops it.
 */
#include "model/sources/data_source.h"

#include "kernel/field_names.h"
#include "model/sources/layer_base.h"
#include "model/base/file_routines.h"
#include "model/base/ui_services.h"
#include "model/base/text_conversions.h"
#include "platform/scope_guard.h"
#include "platform/text.h"
#include "vector/layer_vector.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

GEVRA_PUBLISH(TPoleWyznaczaneCollectionItem, TPoleZrodlaDanychCollectionItem, "TPoleWyznaczaneCollectionItem", p)
{
    using C = TPoleWyznaczaneCollectionItem;
    p.Boolean("OdswiezanePodczasLadowaniaWarstwy", &C::OdswiezanePodczasLadowaniaWarstwy);
    // The names stand in the declared order of t_SposobWyznaczania, with tpFormula as 0.
    p.Enum("SposobWyznaczaniaPola", "t_SposobWyznaczania", {"tpFormula", "tpWglad", "tpZaleznoscPrzestrzenna"},
           &C::SposobWyznaczaniaPola);
    p.Integer("KolejnoscWyznaczania", &C::KolejnoscWyznaczania);
}

GEVRA_PUBLISH(TZrodloDanych, TPersistent, "TZrodloDanych", p)
{
    p.Owned("Pola", &TZrodloDanych::GetPola);
    p.Enum("TypZrodlaDanych", "t_TypZrodlaDanych", {"tzMapa", "tzBazaDanych", "tzPlik", "tzOLAP"},
           &TZrodloDanych::GetTypZrodlaDanych, &TZrodloDanych::SetTypZrodlaDanych);
}

namespace {

TPoleWyznaczaneCollectionItem* Wyznaczane(TPoleZrodlaDanychCollectionItem* pole)
{
    // Null for an ordinary field, and for a null pointer too; the methods below use this as their
    // test for a computed field.
    return dynamic_cast<TPoleWyznaczaneCollectionItem*>(pole);
}

const TPoleWyznaczaneCollectionItem* Wyznaczane(const TPoleZrodlaDanychCollectionItem* pole)
{
    return dynamic_cast<const TPoleWyznaczaneCollectionItem*>(pole);
}

bool ZnakIdentyfikatora(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `name` occurs in `text` as a whole identifier anywhere: every
// occurrence is tried, so "Pole10 + Pole1" holds Pole1 and "Pole10" alone
// does not.
bool ZawieraNazwe(std::string_view text, std::string_view name)
{
    // find reports an empty name at every position, so without this check it would count as
    // present between any two separators.
    if (name.empty())
        return false;
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const bool before = at == 0 || !ZnakIdentyfikatora(text[at - 1]);
        const size_t end = at + name.size();
        // An occurrence that ends the text has no next character to test. In "A+POLE1" the name
        // POLE1 starts at 2 and ends at 7, the text's size, so only the "+" before it is checked.
        const bool after = end >= text.size() || !ZnakIdentyfikatora(text[end]);
        if (before && after)
            return true;
    }
    return false;
}

// A deep copy whose items are made by each item's own virtual constructor,
// so every field class keeps its kind and properties.
std::unique_ptr<TPoleZrodlaDanychCollection> KopiaPol(const TPoleZrodlaDanychCollection& pola, TPersistent* owner)
{
    auto copy = std::make_unique<TPoleZrodlaDanychCollection>(owner);
    for (int i = 0; i < pola.Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* item = pola.PobierzPole(i);
        // The item's own class is passed on, not the base class, because UsunWspolnePola
        // recognises computed fields by a cast and has to find them in the copy as well.
        KopiujWlasciwosci(item, copy->AddItem(item->ClassInfo()));
    }
    return copy;
}

} // namespace

Variant TPoleWyznaczaneCollectionItem::WyznaczBezNawrotu(int32_t rekord)
{
    // The flag belongs to the field, not to a record: while one record is being computed, a read
    // of the same field in another record gives Null as well.
    if (wyznaczane_)
        return Variant::Null();
    // Clearing the flag in a destructor also covers a computation that throws; otherwise the field
    // would answer Null from then on.
    struct Flag {
        bool& set;
        explicit Flag(bool& f) : set(f) { set = true; }
        ~Flag() { set = false; }
    } guard(wyznaczane_);
    return WyznaczWartosc(rekord);
}

// The layer is only pointed to, not owned, and may be null, which the methods that use it check
// for. Both field lists exist from the start, so they are used without a check.
TZrodloDanych::TZrodloDanych(TWarstwaAbstrakcyjna* warstwa)
    : warstwa_(warstwa), pola_(std::make_unique<TPoleZrodlaDanychCollection>(this)),
      polaOdczytane_(std::make_unique<TPoleZrodlaDanychCollection>(this))
{
}

TZrodloDanych::~TZrodloDanych() = default;

std::string TZrodloDanych::SciezkaPlikuDanychBezwzgledna() const
{
    return SciezkaBezwzglednaWzgledem(SciezkaPlikuDanych(), warstwa_ ? warstwa_->FolderSciezekWzglednych() : std::string());
}

void TZrodloDanych::PodajSciezkePlikuDanych(const std::string& sciezka)
{
    ZmienSciezkePlikuDanych(SciezkaWzgledna(sciezka));
    SciezkaPlikuPodana = true;
}

// ---------------------------------------------------------------- records

int32_t TZrodloDanych::DodajWierszRekordu(int32_t uid, int32_t status)
{
    tabela_.push_back({uid, status});
    rekordUID_.Dodaj(uid);
    // The new size is the number of the row just added, since records count from 1: with three
    // rows present, the new one is record 4.
    return int32_t(tabela_.size());
}

void TZrodloDanych::UsunWierszRekordu(int32_t rekord)
{
    if (rekord < 1 || rekord > int32_t(tabela_.size()))
        return;
    // The index needs the uid, which is read from the row, so this comes before the erase.
    // Removing record 2 of 3 erases row 1, and the former record 3 answers as record 2 afterwards.
    rekordUID_.Usun(rekord, tabela_[size_t(rekord - 1)].GIS_UID);
    tabela_.erase(tabela_.begin() + (rekord - 1));
}

int32_t TZrodloDanych::RekordDlaUID(int32_t uid) const { return rekordUID_.Rekord(uid); }

int32_t TZrodloDanych::UIDRekordu(int32_t rekord) const
{
    if (rekord < 1 || rekord > int32_t(tabela_.size()))
        return -1;
    return tabela_[size_t(rekord - 1)].GIS_UID;
}

void TZrodloDanych::WyczyscTabeleRekordow()
{
    // Table and index are emptied together, or RekordDlaUID could answer a record that has no row.
    tabela_.clear();
    rekordUID_.Wyczysc();
}

// ---------------------------------------------------------------- read-through

bool TZrodloDanych::OdczytajTrzymana(const std::string& pole, int32_t rekord, int32_t uid, bool trzymanaWygrywa,
                                     TPoleZrodlaDanychCollectionItem*& item, Variant& wartosc)
{
    // On an unknown field `item` stays null and the answer is true, so OdczytajPrzezWarstwe
    // returns before it dereferences the item.
    item = pola_->ZnajdzPole(pole);
    if (!item) {
        wartosc = Variant::Null();
        return true;
    }
    if (TPoleWyznaczaneCollectionItem* derived = Wyznaczane(item)) {
        const Variant held = item->OdczytajZapisanaWartosc(uid);
        if (!derived->Przeliczaj && !held.IsNull()) {
            wartosc = held;
            return true;
        }
        // Reached when recomputing is asked for or nothing is held. A result of Null does not
        // count as held, so such a field is computed again at each read.
        wartosc = derived->WyznaczBezNawrotu(rekord);
        item->ZapiszWartoscWObiekcie(uid, wartosc, false);
        return true;
    }
    // While the builder reads, the held value is passed over even if the caller lets it win, and
    // the answer false sends the caller to the origin.
    if (trzymanaWygrywa && !budowa_) {
        if (Variant held = item->OdczytajZapisanaWartosc(uid); !held.IsNull()) {
            wartosc = std::move(held);
            return true;
        }
    }
    return false;
}

void TZrodloDanych::TOdczytBudowy::Wartosc(size_t pole, int32_t rekord, Variant& wartosc)
{
    // Set only for this read: a value computed elsewhere while the builder
    // runs reads the layer as ever.
    const ScopeExit przywroc([this, byla = zrodlo_.budowa_] { zrodlo_.budowa_ = byla; });
    // The flag acts in two places: OdczytajTrzymana ignores held values of ordinary fields, and
    // OdczytajPrzezWarstwe does not leave the result on the object. Its former value is put back,
    // not plain false, so a nested read does not end the mode of the outer one.
    zrodlo_.budowa_ = true;
    zrodlo_.PobierzWartosc(pola_[pole]->GetNazwa(), rekord, wartosc);
}

std::unique_ptr<TZrodloDanych::TOdczytBudowy> TZrodloDanych::OdczytBudowy(
    std::vector<TPoleZrodlaDanychCollectionItem*> pola)
{
    // The reader keeps a reference to this source and bare pointers to the fields, so it must not
    // outlive the source, and the listed fields must not be deleted while it is in use.
    return std::make_unique<TOdczytBudowy>(*this, std::move(pola));
}

// ---------------------------------------------------------------- fields

void TZrodloDanych::UsunWspolnePola(TPoleZrodlaDanychCollection& odczytane, TPoleZrodlaDanychCollection& kopia,
                                    bool pomijajNiezapisywalneWyznaczane)
{
    auto notWritten = [](const TPoleZrodlaDanychCollectionItem* f) { return Wyznaczane(f) && !f->GetZapisywalne(); };
    // A computed field that is not written back may be absent from what the origin gave. Left in
    // the copy it would stay unmatched, and UzgodnijPola would delete it as a field that has gone.
    if (pomijajNiezapisywalneWyznaczane) {
        for (TPoleZrodlaDanychCollection* list : {&odczytane, &kopia})
            for (int i = list->Count() - 1; i >= 0; --i)
                if (notWritten(list->PobierzPole(i)))
                    list->Delete(i);
    }
    // Both lists are walked from the end, so a deletion does not shift the items still to be
    // visited. With A integer and B text read, and A integer and B integer held, the A pair goes
    // and each side keeps its own B.
    for (int i = odczytane.Count() - 1; i >= 0; --i) {
        const TPoleZrodlaDanychCollectionItem* read = odczytane.PobierzPole(i);
        for (int j = kopia.Count() - 1; j >= 0; --j) {
            const TPoleZrodlaDanychCollectionItem* held = kopia.PobierzPole(j);
            if (GisSameFieldName(held->GetNazwa(), read->GetNazwa()) && held->GetTypGIS() == read->GetTypGIS()) {
                kopia.Delete(j);
                odczytane.Delete(i);
                // `read` has just been deleted with its item, so the inner loop must not go round
                // again.
                break;
            }
        }
    }
}

void TZrodloDanych::UzgodnijPola()
{
    const std::string layerName = warstwa_ ? warstwa_->GetNazwa() : std::string();
    // Matching deletes items, so it runs on a copy and leaves Pola itself whole. The list of read
    // fields is used up: afterwards it holds only the unmatched ones.
    auto copy = KopiaPol(*pola_, this);
    UsunWspolnePola(*polaOdczytane_, *copy, true);

    std::string message;
    for (int i = 0; i < polaOdczytane_->Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* read = polaOdczytane_->PobierzPole(i);
        if (JestBazaDanych() && pola_->ZnajdzPole(read->GetNazwa()))
            continue;
        auto* added = static_cast<TPoleZrodlaDanychCollectionItem*>(pola_->AddItem(read->ClassInfo()));
        KopiujWlasciwosci(read, added);
        added->SetAlias(added->GetNazwa());
        message += "W zródle danych warstwy " + layerName +
                   " znaleziono co najmniej jedno nowe pole: " + read->GetNazwa() +
                   ". Zostało one wczytane i może zostać użyte w raporcie.\n\rPo zapisaniu raportu bedą dostępne "
                   "podczas kolejnego załadowania\n\r";
    }
    for (int i = 0; i < copy->Count(); ++i) {
        const std::string& name = copy->PobierzPole(i)->GetNazwa();
        for (int j = pola_->Count() - 1; j >= 0; --j)
            if (pola_->PobierzPole(j)->GetNazwa() == name)
                pola_->Delete(j);
        message += "Pole \"" + name + "\" nie jest juz dostępne w zródle danych warstwy \"" + layerName +
                   "\" lub zmienił się typ pola.\n\rJezeli pole było uzyte w definicji wizualizacji moze byc "
                   "konieczne uruchomienie ponowne dla tej warstwy kreatora wizualizacji\n\r";
    }
    // The messages are gathered so that the user gets one box, however many fields differ.
    if (!message.empty())
        PokazInformacje(message);
}

void TZrodloDanych::SynchronizujPolaWarstwy()
{
    TGIS_LayerVector* layer = warstwa_ ? warstwa_->PobierzWarstweGIS() : nullptr;
    if (!layer)
        return;
    // These names are kept out of the comparison; otherwise one that Pola does not list would be
    // taken for a surplus field and deleted from the layer.
    static const char* const kOwn[] = {"GIS_UID", "GIS_SELECTED", "GIS_HIDDEN", "GIS_LENGTH", "GIS_AREA"};
    // The layer's fields are put into a list of the same kind as Pola, so that UsunWspolnePola can
    // compare the two.
    TPoleZrodlaDanychCollection kernel(this);
    for (int i = 0; i < layer->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = layer->FieldInfo(i);
        if (f->Deleted || std::any_of(std::begin(kOwn), std::end(kOwn),
                                      [&](const char* own) { return GisSameFieldName(f->NewName, own); }))
            continue;
        TPoleZrodlaDanychCollectionItem* item = kernel.DodajPole();
        item->SetNazwa(f->NewName);
        item->SetTypGIS(f->FieldType);
        item->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(f->FieldType));
        item->SetWielkosc(f->NewWidth);
        item->SetPrecyzja(f->NewDecimal);
    }
    auto copy = KopiaPol(*pola_, this);
    // Computed fields stay in the comparison here, because their values are held on the layer's
    // objects and need a field there. What remains in `kernel` is to be removed from the layer,
    // what remains in `copy` is to be added.
    UsunWspolnePola(kernel, *copy, false);

    // A field is renamed out of the way before it is deleted, so a field of
    // the same name and another type can take its place at once.
    for (int i = 0; i < kernel.Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* extra = kernel.PobierzPole(i);
        const std::string hidden = NowyGUID();
        layer->RenameField(extra->GetNazwa(), hidden, extra->GetWielkosc(), extra->GetPrecyzja());
        layer->DeleteField(hidden);
    }
    for (int i = 0; i < copy->Count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* missing = copy->PobierzPole(i);
        // An unmatched field may still exist on the layer, since the names in kOwn were skipped
        // above; it is then not added a second time.
        int index = layer->FindField(missing->GetNazwa());
        const bool nieZapisywane = typ_ == tzMapa && !missing->GetZapisywalne();
        if (index < 0) {
            // A field the map's files do not keep (a derived one, on the
            // objects only) changes nothing a save would write: added as
            // the layer loads, it leaves the layer unmodified.
            const bool bylaZmieniona = layer->DataModified;
            layer->AddField(missing->GetNazwa(), missing->GetTypGIS(), missing->GetWielkosc(), missing->GetPrecyzja());
            index = layer->FindField(missing->GetNazwa());
            // Only a mark made by this AddField is taken back; a layer that was modified before
            // stays modified.
            if (nieZapisywane && !bylaZmieniona)
                layer->DataModified = false;
        }
        if (nieZapisywane && index >= 0)
            layer->FieldInfo(index)->NotStored = true;
    }
}

bool TZrodloDanych::WykonajOperacjeRekordu(int32_t rekord, uint8_t rodzaj)
{
    skutekOdmowy_ = {};
    switch (rodzaj) {
    case 0: return ZmienRekord(rekord);
    // The index is dropped before the operation, so even a refused one makes the next
    // ZnajdzRekordy build it again.
    case 1: UniewaznijIndeks(); return WstawRekord(rekord);
    case 2: UniewaznijIndeks(); return UsunRekord(rekord);
    default: return true;
    }
}

// ---------------------------------------------------------------- derived order

std::vector<TPoleZrodlaDanychCollectionItem*>
TZrodloDanych::PolaUzyteWFormule(const TPoleZrodlaDanychCollectionItem* pole) const
{
    std::vector<TPoleZrodlaDanychCollectionItem*> used;
    const TPoleWyznaczaneCollectionItem* derived = Wyznaczane(pole);
    // Lookup and spatial fields give an empty list, so UstalKolejnoscWyznaczania numbers them
    // without waiting for another field.
    if (!derived || derived->SposobWyznaczaniaPola != tpFormula)
        return used;
    // Formula and names are both put in upper case, so a field is found however the formula spells
    // its case. A field that names itself is listed too.
    const std::string formula = Utf8Upper(derived->TekstFormuly());
    for (int i = 0; i < pola_->Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* f = pola_->PobierzPole(i);
        if (ZawieraNazwe(formula, Utf8Upper(f->GetNazwa())))
            used.push_back(f);
    }
    return used;
}

void TZrodloDanych::UstalKolejnoscWyznaczania()
{
    std::vector<TPoleWyznaczaneCollectionItem*> derived;
    LicznikKolejnosci = -1;
    for (int i = 0; i < pola_->Count(); ++i) {
        if (TPoleWyznaczaneCollectionItem* d = Wyznaczane(pola_->PobierzPole(i))) {
            derived.push_back(d);
            // Numbers already given are kept, and new ones continue after the highest: with 0 and
            // 4 present, the next field gets 5.
            LicznikKolejnosci = std::max(LicznikKolejnosci, d->KolejnoscWyznaczania);
        }
    }
    std::vector<std::vector<TPoleZrodlaDanychCollectionItem*>> deps;
    for (const auto* d : derived)
        deps.push_back(PolaUzyteWFormule(d));
    // A circle read from a file would never be numbered: stop when a pass
    // numbers nothing, leaving the fields of the circle at -1.
    for (bool numbered = true; numbered;) {
        // Each pass numbers the fields that wait for nothing. If A uses B, B uses only ordinary
        // fields and A comes first in the list, pass one skips A and gives B 0, pass two gives A
        // 1, and pass three numbers nothing and ends the loop.
        numbered = false;
        for (size_t i = 0; i < derived.size(); ++i) {
            if (derived[i]->KolejnoscWyznaczania != -1)
                continue;
            const bool waits = std::any_of(deps[i].begin(), deps[i].end(), [](TPoleZrodlaDanychCollectionItem* f) {
                const TPoleWyznaczaneCollectionItem* d = Wyznaczane(f);
                return d && d->KolejnoscWyznaczania == -1;
            });
            if (!waits) {
                derived[i]->KolejnoscWyznaczania = ++LicznikKolejnosci;
                numbered = true;
            }
        }
    }
}

bool TZrodloDanych::ZalezneOd(const TPoleZrodlaDanychCollectionItem* pole, const std::string& nazwa,
                              std::vector<const TPoleZrodlaDanychCollectionItem*>& odwiedzone) const
{
    // Each field is followed once, which ends the recursion when formulas form a circle.
    if (std::find(odwiedzone.begin(), odwiedzone.end(), pole) != odwiedzone.end())
        return false;
    odwiedzone.push_back(pole);
    const auto deps = PolaUzyteWFormule(pole);
    // Direct uses are compared first, and only then are the formulas of those fields followed.
    for (const auto* d : deps)
        if (d->GetNazwa() == nazwa)
            return true;
    for (const auto* d : deps) {
        const TPoleZrodlaDanychCollectionItem* found = pola_->ZnajdzPole(d->GetNazwa());
        if (found && ZalezneOd(found, nazwa, odwiedzone))
            return true;
    }
    return false;
}

bool TZrodloDanych::CzyPoleZalezneOd(const std::string& pole, const std::string& sprawdzanePole) const
{
    // The search starts from `sprawdzanePole` and looks for `pole`. With A = B + 1 and B = C * 2,
    // asking for "C" and "A" finds only B in A's formula, follows B, finds C there and answers
    // true.
    const TPoleZrodlaDanychCollectionItem* checked = pola_->ZnajdzPole(sprawdzanePole);
    if (!checked)
        return false;
    std::vector<const TPoleZrodlaDanychCollectionItem*> visited;
    return ZalezneOd(checked, pole, visited);
}

// ---------------------------------------------------------------- lookup

void TZrodloDanych::UniewaznijIndeks()
{
    // Name and index must go together: ZnajdzRekordy takes an empty name as the sign to build, and
    // uses the index without a null check when the name matches.
    poleIndeksu_.clear();
    indeks_.reset();
}

int TZrodloDanych::LiczbaKluczyIndeksu() const { return indeks_ ? indeks_->LiczbaKluczy() : 0; }

void TZrodloDanych::PrzejdzWartosci(const std::string& pole, TOdwiedzWartosc odwiedz)
{
    PrzejdzWartosciWprost(pole, odwiedz);
}

void TZrodloDanych::PrzejdzWartosciWprost(const std::string& pole, TOdwiedzWartosc odwiedz)
{
    // One Variant serves the whole walk, so a visitor that wants to keep a value must copy it.
    Variant v;
    for (int32_t r = PobierzPierwszy(); r != -1; r = PobierzNastepny()) {
        PobierzWartosc(pole, r, v);
        if (!odwiedz(r, v))
            return;
    }
}

void TZrodloDanych::ZnajdzRekordy(const std::string& pole, const Variant& wartosc, TIntList& wynik)
{
    wynik.Clear();
    // Null matches no record, not even those whose value is Null; the result was cleared above and
    // stays empty.
    if (wartosc.IsNull())
        return;
    // The first field searched gets the index and keeps it until UniewaznijIndeks. Searches on
    // another field meanwhile walk all records each time.
    if (poleIndeksu_.empty()) {
        auto index = std::make_unique<TIndeksWartosci>();
        // A negative count turned into size_t would ask for an enormous reservation, hence the
        // floor of 0.
        index->Rezerwuj(size_t(std::max(LiczbaRekordow, 0)));
        PrzejdzWartosci(pole, [&](int32_t r, const Variant& v) {
            index->Dodaj(r, v);
            return true;
        });
        index->Zakoncz();
        // The index is stored only once complete. If a read throws during the walk, no half-filled
        // index remains and the next search starts afresh.
        indeks_ = std::move(index);
        poleIndeksu_ = pole;
    }
    if (pole == poleIndeksu_) {
        for (const int32_t r : indeks_->Znajdz(wartosc))
            wynik.Add(r);
        return;
    }
    const std::string wanted = VarToStr(wartosc);
    PrzejdzWartosci(pole, [&](int32_t r, const Variant& v) {
        // Values are compared as text, with blanks around the stored one ignored: a stored "12 "
        // is found when 12 is sought.
        if (!v.IsNull() && !v.IsEmpty() && Trim(VarToStr(v)) == wanted)
            wynik.Add(r);
        return true;
    });
}

// ---------------------------------------------------------------- commands

TPolecenieZapisu::TPolecenieZapisu(TZrodloDanych& zrodlo) : zrodlo_(zrodlo) { zrodlo_.RozpocznijPolecenieZapisu(); }

TPolecenieZapisu::~TPolecenieZapisu()
{
    // An exception that left a destructor would end the program, so a failure to close the command
    // goes to the log instead.
    try {
        zrodlo_.ZakonczPolecenieZapisu(odmowa_);
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Nie można zakończyć polecenia zapisu: ") + e.what());
    }
}

bool TPolecenieZapisu::Zapisz(const std::string& pole, int32_t rekord, const Variant& wartosc)
{
    if (odmowa_)
        return false;
    // A false answer alone does not end the command: a field with nothing to write also gives
    // false. Only a refusal by the origin sets the flag, and it is asked about right after the
    // failed write because ZapisOdmowiony speaks of the last one.
    if (!zrodlo_.ZapiszWartosc(pole, rekord, wartosc) && zrodlo_.ZapisOdmowiony())
        odmowa_ = true;
    return !odmowa_;
}
