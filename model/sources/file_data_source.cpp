#include "model/sources/file_data_source.h"

#include "kernel/field_names.h"
#include "model/base/computation_errors.h"
#include "model/base/string_list.h"
#include "model/base/ui_services.h"
#include "platform/path_compat.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

GEVRA_PUBLISH(TPlikZrodloDanych, TZrodloDanych, "TPlikZrodloDanych", p)
{
    using C = TPlikZrodloDanych;
    p.String("Sciezka", &C::GetSciezka, &C::SetSciezka);
    p.Enum("TypPliku", "t_TypPlikuDanych", {"tpExcel", "tpCSV", "tpStalaSzerkoscKolumny"}, &C::GetTypPliku,
           &C::SetTypPliku);
    p.Owned("PolaPlik", &C::GetPolaPlik);
}

GEVRA_PUBLISH(TPlikCSVZrodloDanych, TPlikZrodloDanych, "TPlikCSVZrodloDanych", p)
{
    using C = TPlikCSVZrodloDanych;
    p.Boolean("Naglowek", &C::Naglowek);
    p.Char("Separator", &C::Separator);
    p.Char("KwalifikatorTekstu", &C::KwalifikatorTekstu);
}

GEVRA_PUBLISH(TPlikStalaSzerokoscZrodloDanych, TPlikZrodloDanych, "TPlikStalaSzerokoscZrodloDanych", p) {}

namespace {

const char* const kBrakEdycji = "Brak możliwości edytowania danych dla źródła danych typu plikowego: CSV, TXT.";

// Lines are read a block at a time; 64 KiB holds some hundreds of ordinary
// lines, so walking a file in order costs one read per block.
constexpr int32_t kRozmiarBlokuZrodla = 64 * 1024;

// Inside a computation over the records this is its one box.
void ZglosBladOdczytu(const std::string& pole, const std::exception& e)
{
    TBledyObliczen::Zglos("Wystapił błąd podczas pobierania wartości pola " + pole + "\n" + e.what());
}

bool Cyfra(char c) { return c >= '0' && c <= '9'; }

// The decimal digits plus one ("9" -> "10"), of any length.
std::string Nastepna(std::string digits)
{
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

// The names a file's columns take, given the names `naglowek` of line 1
// (with "" for each field a longer line has past them) and the columns the
// layer holds. A held column is kept by the column of the file that bears
// its name by the field rule, so a column that comes, anywhere, never
// renames a held one nor takes its name; every other column is named by
// NazwaKolumny after the columns before it, and numbered on while another
// column already bears that name by the same rule.
std::vector<std::string> NazwyKolumn(const std::vector<std::string>& naglowek, const std::vector<std::string>& trzymane)
{
    std::vector<std::optional<std::string>> nazwy(naglowek.size());
    std::vector<bool> wziete(trzymane.size(), false);
    const auto wezTrzymana = [&](std::string_view nazwa) -> const std::string* {
        for (size_t j = 0; j < trzymane.size(); ++j)
            if (!wziete[j] && GisSameFieldName(trzymane[j], nazwa)) {
                wziete[j] = true;
                return &trzymane[j];
            }
        return nullptr;
    };
    for (size_t i = 0; i < naglowek.size(); ++i)
        if (!TrimView(naglowek[i]).empty())
            if (const std::string* held = wezTrzymana(naglowek[i]))
                nazwy[i] = *held;
    const auto zajeta = [&](std::string_view nazwa) {
        return std::any_of(nazwy.begin(), nazwy.end(),
                           [&](const std::optional<std::string>& n) { return n && GisSameFieldName(*n, nazwa); });
    };
    std::vector<std::string> out;
    out.reserve(naglowek.size());
    for (size_t i = 0; i < naglowek.size(); ++i) {
        if (!nazwy[i]) {
            std::string nazwa = NazwaKolumny(out, naglowek[i]);
            for (;;) {
                if (const std::string* held = wezTrzymana(nazwa)) {
                    nazwa = *held;
                    break;
                }
                if (!zajeta(nazwa))
                    break;
                nazwa = NazwaKolumny({nazwa}, nazwa);
            }
            nazwy[i] = std::move(nazwa);
        }
        out.push_back(*nazwy[i]);
    }
    return out;
}

// A header naming two columns alike by the field rule, not byte for byte:
// every field would read the first of them, so the file is refused.
void OdmowNazwPodobnych(const std::vector<std::string>& naglowek, const std::string& plik)
{
    if (const auto para = GisFieldNamesAlike(naglowek))
        throw std::runtime_error("Wiersz nagłówka pliku \"" + plik + "\" ma kolumny \"" + naglowek[para->first] +
                                 "\" i \"" + naglowek[para->second] +
                                 "\", których nazwy różnią się tylko wielkością liter lub odstępami na "
                                 "początku albo na końcu, więc pola warstwy nie rozróżniają ich; dane nie "
                                 "zostały wczytane.");
}

// A header that names one column more than once gives the repeats numbered
// names (A, A1). Where the layer already holds a field of that name, or one
// that the numbering gives a repeat, the columns could be told from the held
// ones by their order only: a column of the name added in front would take
// over the held field and push its values to a new one. Such a header is
// read only when its columns of the name give held fields, as many as the
// layer holds (the header the layer numbered them from); repeats that are
// all new are numbered. `kolumny` are the names the read gives them.
void OdmowPowtorzenTrzymanych(const std::vector<std::string>& naglowek, const std::vector<std::string>& kolumny,
                              const std::vector<std::string>& trzymane, const std::string& plik)
{
    const auto trzymana = [&](const std::string& nazwa) {
        return std::find(trzymane.begin(), trzymane.end(), nazwa) != trzymane.end();
    };
    std::vector<bool> sprawdzona(naglowek.size(), false);
    for (size_t i = 0; i < naglowek.size(); ++i) {
        if (sprawdzona[i] || TrimView(naglowek[i]).empty())
            continue;
        std::vector<size_t> grupa;
        for (size_t j = i; j < naglowek.size(); ++j)
            if (GisSameFieldName(naglowek[i], naglowek[j])) {
                grupa.push_back(j);
                sprawdzona[j] = true;
            }
        if (grupa.size() < 2)
            continue;
        const auto trzymanaWedlugNazwy =
            std::find_if(trzymane.begin(), trzymane.end(),
                         [&](const std::string& t) { return GisSameFieldName(t, naglowek[i]); });
        // The held field the columns of this name cannot be told apart for.
        const std::string* sporne = nullptr;
        if (trzymanaWedlugNazwy == trzymane.end()) {
            for (size_t j : grupa)
                if (!sporne && trzymana(kolumny[j]))
                    sporne = &kolumny[j];
        } else {
            for (size_t j : grupa)
                if (!trzymana(kolumny[j]))
                    sporne = &*trzymanaWedlugNazwy;
            if (!sporne) {
                // One column more of the name would take a held field too:
                // the layer read more of them than the file has now.
                std::vector<std::string> dluzszy = naglowek;
                dluzszy.push_back(naglowek[i]);
                const std::string nastepna = NazwyKolumn(dluzszy, trzymane).back();
                if (trzymana(nastepna))
                    sporne = &*std::find(trzymane.begin(), trzymane.end(), nastepna);
            }
        }
        if (!sporne)
            continue;
        std::string numery;
        for (size_t j : grupa)
            numery += (numery.empty() ? "" : ", ") + std::to_string(j + 1);
        throw std::runtime_error("Wiersz nagłówka pliku \"" + plik + "\" ma więcej niż jedną kolumnę o nazwie \"" +
                                 naglowek[i] + "\" (kolumny nr " + numery + "), a warstwa czyta już pole \"" +
                                 *sporne +
                                 "\" z jednej z takich kolumn; nie wiadomo, z której, więc dane nie zostały "
                                 "wczytane.");
    }
}

} // namespace

std::string NazwaKolumny(const std::vector<std::string>& kolumny, const std::string& nazwaBazowa)
{
    const auto numerowana = [](const std::string& name) {
        size_t digits = name.size();
        while (digits > 0 && Cyfra(name[digits - 1]))
            --digits;
        return name.substr(0, digits) + (digits == name.size() ? "1" : Nastepna(name.substr(digits)));
    };
    std::string name = nazwaBazowa.empty() ? "Pole" : nazwaBazowa;
    // The nearest earlier column whose name begins with the base name gives
    // the prefix, and its trailing number plus one.
    for (auto it = kolumny.rbegin(); it != kolumny.rend(); ++it)
        if (it->compare(0, name.size(), name) == 0) {
            name = numerowana(*it);
            break;
        }
    // A name the field rule reads as an earlier column's would make one
    // field of two columns: numbered on.
    while (std::any_of(kolumny.begin(), kolumny.end(),
                       [&](const std::string& other) { return GisSameFieldName(other, name); }))
        name = numerowana(name);
    return name;
}

TPlikZrodloDanych::TPlikZrodloDanych(TWarstwaAbstrakcyjna* warstwa)
    : TZrodloDanych(warstwa), polaPlik_(std::make_unique<TPolaPlikZrodlaDanychCollection>(this))
{
    SetTypZrodlaDanych(tzPlik);
}

TPlikZrodloDanych::~TPlikZrodloDanych() = default;

std::string TPlikZrodloDanych::SciezkaOtwarcia() const { return PathOpenStored({}, PobierzSciezkeBezwzgledna()); }

void TPlikZrodloDanych::DodajPolaZKolumn(TPoleZrodlaDanychCollection& cel) const
{
    cel.Clear();
    for (int i = 0; i < polaPlik_->Count(); ++i) {
        const TPolePlikZrodlaDanychCollectionItem* column = polaPlik_->PobierzPole(i);
        if (!column->LadujWartosci)
            continue;
        TPoleZrodlaDanychCollectionItem* field = cel.DodajPole();
        field->SetNazwa(column->GetNazwa());
        field->SetAlias(column->GetAlias());
        field->SetTyp(column->GetTyp());
        field->SetTypGIS(column->GetTypGIS());
    }
}

void TPlikZrodloDanych::UstawPolaZPolPliku() { DodajPolaZKolumn(*GetPola()); }

TPolePlikZrodlaDanychCollectionItem* TPlikZrodloDanych::DodajPolePliku(const std::string& nazwaBazowa)
{
    std::vector<std::string> names;
    names.reserve(size_t(polaPlik_->Count()));
    for (int i = 0; i < polaPlik_->Count(); ++i)
        names.push_back(polaPlik_->PobierzPole(i)->GetNazwa());
    return DodajKolumne(NazwaKolumny(names, nazwaBazowa));
}

TPolePlikZrodlaDanychCollectionItem* TPlikZrodloDanych::DodajKolumne(const std::string& name)
{
    TPolePlikZrodlaDanychCollectionItem* column = polaPlik_->DodajPole();
    column->SetNazwa(name);
    column->SetAlias(name);
    column->LadujWartosci = true;
    column->IloscZnakow = 0;
    column->PozycjaStart = 0;
    column->SetTyp(ftString);
    column->SetTypGIS(TPoleZrodlaDanychCollectionItem::TypGISDlaTypu(ftString));
    return column;
}

bool TPlikZrodloDanych::OdczytajPola()
{
    LiczbaRekordow = 0;
    UniewaznijIndeks();
    OtworzPlik(SciezkaOtwarcia(), TPlikTekstowy::kTrybOdczytuWspolnego);
    if (polaPlik_->Count() == 0)
        OdkryjKolumny();
    else
        UzgodnijKolumny();
    if (GetPola()->Count() == 0)
        UstawPolaZPolPliku();
    else {
        DodajPolaZKolumn(*GetPolaOdczytane());
        UzgodnijPola();
    }
    // The reader refuses files with more lines than a record number holds.
    LiczbaRekordow = int32_t(Czytnik().LiczbaLinii());
    return true;
}

void TPlikZrodloDanych::PobierzWartosc(const std::string& pole, int32_t rekord, Variant& wartosc)
{
    if (LiczbaRekordow == 0)
        return;
    try {
        OdczytajPrzezWarstwe(
            pole, rekord, PobierzUID(rekord), true,
            [&](const TPoleZrodlaDanychCollectionItem& item) {
                const auto* column =
                    static_cast<const TPolePlikZrodlaDanychCollectionItem*>(polaPlik_->ZnajdzPole(item.GetNazwa()));
                return Variant(PobierzWartoscKolumny(column, rekord));
            },
            wartosc);
    } catch (const std::exception& e) {
        ZglosBladOdczytu(pole, e);
        throw;
    }
}

namespace {

class TOdczytKolumn : public TZrodloDanych::TOdczytBudowy {
public:
    TOdczytKolumn(TPlikZrodloDanych& zrodlo, std::vector<TPoleZrodlaDanychCollectionItem*> pola)
        : TOdczytBudowy(zrodlo, std::move(pola)), plik_(zrodlo)
    {
        for (const TPoleZrodlaDanychCollectionItem* pole : pola_)
            kolumny_.push_back(
                static_cast<const TPolePlikZrodlaDanychCollectionItem*>(plik_.GetPolaPlik()->ZnajdzPole(pole->GetNazwa())));
    }
    void Wartosc(size_t pole, int32_t rekord, Variant& wartosc) override
    {
        if (plik_.LiczbaRekordow == 0)
            return;
        try {
            wartosc = Variant(plik_.PobierzWartoscKolumny(kolumny_[pole], rekord));
        } catch (const std::exception& e) {
            ZglosBladOdczytu(pola_[pole]->GetNazwa(), e);
            throw;
        }
    }

private:
    TPlikZrodloDanych& plik_;
    std::vector<const TPolePlikZrodlaDanychCollectionItem*> kolumny_;
};

} // namespace

std::unique_ptr<TZrodloDanych::TOdczytBudowy> TPlikZrodloDanych::OdczytBudowy(
    std::vector<TPoleZrodlaDanychCollectionItem*> pola)
{
    return std::make_unique<TOdczytKolumn>(*this, std::move(pola));
}

int32_t TPlikZrodloDanych::PobierzIdentyfikator(int32_t uid, bool utworz)
{
    const int32_t record = RekordDlaUID(uid);
    if (record != -1 || !utworz)
        return record;
    return DodajWierszRekordu(uid, kStatusDodany);
}

int32_t TPlikZrodloDanych::PobierzPierwszy()
{
    BiezacyRekord = -1;
    if (LiczbaRekordow == 0)
        return -1;
    const int32_t first = PierwszyNumerRekordu();
    BiezacyRekord = first <= LiczbaRekordow ? first : -1;
    return BiezacyRekord;
}

int32_t TPlikZrodloDanych::PobierzNastepny()
{
    if (LiczbaRekordow == 0 || BiezacyRekord == -1)
        return -1;
    BiezacyRekord = BiezacyRekord < LiczbaRekordow ? BiezacyRekord + 1 : -1;
    return BiezacyRekord;
}

bool TPlikZrodloDanych::ZapiszTrwaleZmiany(bool pytaj)
{
    if (!pytaj)
        return true;
    return ZadajPytanieZTytulem("Czy chcesz zapisać zmodyfikowaną warstwę?", "Pytanie");
}

bool TPlikZrodloDanych::WstawRekord(int32_t)
{
    PokazInformacje(kBrakEdycji);
    return false;
}

bool TPlikZrodloDanych::ZmienRekord(int32_t)
{
    PokazInformacje(kBrakEdycji);
    return false;
}

bool TPlikZrodloDanych::UsunRekord(int32_t)
{
    PokazInformacje(kBrakEdycji);
    return false;
}

// ---------------------------------------------------------------- CSV

TPlikCSVZrodloDanych::TPlikCSVZrodloDanych(TWarstwaAbstrakcyjna* warstwa) : TPlikZrodloDanych(warstwa)
{
    SetTypPliku(tpCSV);
    plik_.UstawRozmiarBufora(kRozmiarBlokuZrodla);
}

bool TPlikCSVZrodloDanych::OtworzPlik(const std::string& nazwaPliku, uint16_t tryb)
{
    plik_.UstawSeparator(Separator);
    plik_.UstawKwalifikator(KwalifikatorTekstu);
    return plik_.Otworz(nazwaPliku, tryb);
}

std::string TPlikCSVZrodloDanych::PobierzWartoscKolumny(const TPolePlikZrodlaDanychCollectionItem* kolumna,
                                                        int32_t linia)
{
    if (!kolumna)
        return {};
    return std::string(plik_.PobierzPole(linia, kolumna->GetIndex() + 1));
}

std::vector<std::string> TPlikCSVZrodloDanych::KolumnyPliku(TPlikCSV& plik,
                                                           const std::vector<std::string>& trzymane) const
{
    TStringList first;
    plik.NazwyPol(first);
    std::vector<std::string> naglowek = first.Lines();
    if (Naglowek)
        OdmowNazwPodobnych(naglowek, plik.NazwaPliku());
    const int64_t lines = plik.LiczbaLinii();
    for (int64_t line = PierwszyNumerRekordu(); line <= lines; ++line)
        for (size_t n = size_t(std::max(plik.LiczbaPol(line), 0)); n > naglowek.size();)
            naglowek.emplace_back();
    // Without a header line 1 holds values, which name no column the layer
    // holds.
    if (!Naglowek)
        return NazwyKolumn(naglowek, {});
    std::vector<std::string> kolumny = NazwyKolumn(naglowek, trzymane);
    OdmowPowtorzenTrzymanych(naglowek, kolumny, trzymane, plik.NazwaPliku());
    return kolumny;
}

std::vector<std::string> TPlikCSVZrodloDanych::KolumnyTrzymane() const
{
    std::vector<std::string> names;
    for (int i = 0; i < GetPolaPlik()->Count(); ++i)
        names.push_back(GetPolaPlik()->PobierzPole(i)->GetNazwa());
    return names;
}

void TPlikCSVZrodloDanych::OdkryjKolumny()
{
    for (const std::string& name : KolumnyPliku(plik_, {}))
        DodajKolumne(name);
    kolumnyIndeksu_ = plik_.LiczbaIndeksowan();
}

void TPlikCSVZrodloDanych::UzgodnijKolumny()
{
    // The columns stand as they were checked while the file is the one
    // indexed then.
    if (kolumnyIndeksu_ == plik_.LiczbaIndeksowan())
        return;
    const std::vector<std::string> names = KolumnyPliku(plik_, KolumnyTrzymane());
    TPolaPlikZrodlaDanychCollection* columns = GetPolaPlik();
    if (!Naglowek) {
        // Without a header a column is known by its place alone: with
        // another count, every value could come from its neighbour.
        if (int(names.size()) != columns->Count())
            throw std::runtime_error("Liczba kolumn pliku \"" + plik_.NazwaPliku() + "\" zmieniła się z " +
                                     std::to_string(columns->Count()) + " na " + std::to_string(names.size()) +
                                     ". Plik nie ma wiersza nagłówka, więc jego kolumn nie można rozpoznać po "
                                     "nazwach; dane nie zostały wczytane.");
    } else {
        // Each column is read from where the file has it now: the columns
        // are put in the file's order, a column that has come is added, and
        // one that is gone leaves, so that its field leaves the layer with
        // the reconciliation's message naming it.
        int place = 0;
        for (const std::string& name : names) {
            TPolePlikZrodlaDanychCollectionItem* column = nullptr;
            for (int i = place; i < columns->Count() && !column; ++i)
                if (columns->PobierzPole(i)->GetNazwa() == name)
                    column = columns->PobierzPole(i);
            (column ? column : DodajKolumne(name))->SetIndex(place++);
        }
        while (columns->Count() > place)
            columns->Delete(columns->Count() - 1);
    }
    kolumnyIndeksu_ = plik_.LiczbaIndeksowan();
}

bool TPlikCSVZrodloDanych::KolumnaZniknela(const std::string& nazwa)
{
    if (!GetPolaPlik()->ZnajdzPole(nazwa))
        return false;
    // The file is read on the side, so that the layer's reader keeps the
    // file its records were built from; the columns are read again only
    // when the file or the way of reading it changed.
    const std::string path = SciezkaOtwarcia();
    std::error_code ec;
    const auto rozmiar = std::filesystem::file_size(path, ec);
    const auto czas = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, ec);
    if (ec)
        return false;
    const TStempelKolumn stempel{path, rozmiar, czas, Naglowek, Separator, KwalifikatorTekstu};
    if (!(kolumnyTeraz_ && kolumnyTeraz_->first == stempel)) {
        std::optional<std::vector<std::string>> names;
        try {
            TPlikCSV plik;
            plik.UstawSeparator(Separator);
            plik.UstawKwalifikator(KwalifikatorTekstu);
            plik.Otworz(path, TPlikTekstowy::kTrybOdczytuWspolnego);
            names = KolumnyPliku(plik, KolumnyTrzymane());
        } catch (const std::exception&) {
            // Unreadable now: the next load says why.
        }
        kolumnyTeraz_.emplace(stempel, std::move(names));
    }
    const std::optional<std::vector<std::string>>& names = kolumnyTeraz_->second;
    if (!names)
        return false;
    if (!Naglowek)
        return int(names->size()) != GetPolaPlik()->Count();
    return std::find(names->begin(), names->end(), GetPolaPlik()->ZnajdzPole(nazwa)->GetNazwa()) == names->end();
}

// ---------------------------------------------------------------- fixed width

TPlikStalaSzerokoscZrodloDanych::TPlikStalaSzerokoscZrodloDanych(TWarstwaAbstrakcyjna* warstwa)
    : TPlikZrodloDanych(warstwa)
{
    SetTypPliku(tpStalaSzerkoscKolumny);
    plik_.UstawRozmiarBufora(kRozmiarBlokuZrodla);
}

bool TPlikStalaSzerokoscZrodloDanych::OtworzPlik(const std::string& nazwaPliku, uint16_t tryb)
{
    return plik_.Otworz(nazwaPliku, tryb);
}

std::string TPlikStalaSzerokoscZrodloDanych::PobierzWartoscKolumny(const TPolePlikZrodlaDanychCollectionItem* kolumna,
                                                                   int32_t linia)
{
    if (!kolumna)
        return {};
    return plik_.PobierzFragment(linia, kolumna->PozycjaStart, kolumna->IloscZnakow);
}
