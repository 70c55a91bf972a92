/*
 * Turns a field's write definition (table, column, key pairs) into SELECT and ALTER TABLE texts.
 * Each name passes through NazwaSQL, which leaves it as it stands or quotes it for the dialect.
 * The overloads without a dialect take it from the data source, reached through the field that the
 * definition belongs to. The texts are only built here; running them is left to the caller.
 */
#include "model/sources/field_write_definition.h"

#include "kernel/odbc/odbc_dialect.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"

namespace {

bool ZnakIdentyfikatora(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Letters, digits and '_' in parts joined by single dots, none empty.
bool ZwyklyIdentyfikator(std::string_view nazwa)
{
    if (nazwa.empty())
        return false;
    // True at the start and after each dot: "dbo.T" passes, "a..b" fails at its second dot and
    // "a." at the final return.
    bool partEmpty = true;
    for (char c : nazwa) {
        if (c == '.') {
            if (partEmpty)
                return false;
            partEmpty = true;
        } else if (ZnakIdentyfikatora(c)) {
            partEmpty = false;
        } else {
            return false;
        }
    }
    return !partEmpty;
}

bool JuzCytowana(std::string_view nazwa, char open, char close)
{
    if (nazwa.size() < 2 || nazwa.front() != open || nazwa.back() != close)
        return false;
    const std::string_view inner = nazwa.substr(1, nazwa.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        // A closing character inside must be doubled, or the name would end there: "[a]]b]" is one
        // quoted name, while "[a]b]" and "[a].[b]" are not.
        if (inner[i] == close) {
            if (i + 1 >= inner.size() || inner[i + 1] != close)
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace

bool NazwaJuzCytowana(std::string_view nazwa) { return JuzCytowana(nazwa, '[', ']') || JuzCytowana(nazwa, '"', '"'); }

std::string CytujNazwe(std::string_view nazwa, bool nawiasy)
{
    // The dialect is chosen for its quote characters alone, so Access names use the SQL Server
    // brackets.
    return OdbcDialect(nawiasy ? OdbcDbms::SQLServer : OdbcDbms::Generic).QuoteIdentifier(nazwa);
}

std::string NazwaSQL(std::string_view nazwa, TDialektSQL dialekt, bool zawszeNawiasy)
{
    // This test comes first, as quoting a quoted name again would make its quotes part of the
    // name.
    if (NazwaJuzCytowana(nazwa))
        return std::string(nazwa);
    const bool access = dialekt == TDialektSQL::Access;
    // An Access column POW becomes [POW], while a table POW stays bare. A dotted column in Access
    // is bracketed as one name, [a.b], not part by part.
    if (ZwyklyIdentyfikator(nazwa) && !(access && zawszeNawiasy))
        return std::string(nazwa);
    return CytujNazwe(nazwa, access);
}

GEVRA_PUBLISH(TWarunekLaczacyPoleDefinicjaZapisuCollectionItem, TObjectCollectionItem,
              "TWarunekLaczacyPoleDefinicjaZapisuCollectionItem", p)
{
    using C = TWarunekLaczacyPoleDefinicjaZapisuCollectionItem;
    p.String("PoleKluczTabela", &C::PoleKluczTabela);
    p.String("PoleKluczZrodloDanych", &C::PoleKluczZrodloDanych);
}

GEVRA_PUBLISH(TWarunekLaczacyPoleDefinicjaZapisuCollection, TObjectCollection,
              "TWarunekLaczacyPoleDefinicjaZapisuCollection", p)
{
}

GEVRA_PUBLISH(TPoleDefinicjaZapisu, TPersistent, "TPoleDefinicjaZapisu", p)
{
    using C = TPoleDefinicjaZapisu;
    p.String("NazwaTabeli", &C::NazwaTabeli);
    p.String("NazwaKolumnyTabeli", &C::NazwaKolumnyTabeli);
    p.Owned("WarunkiLaczace", &C::GetWarunkiLaczace);
}

TPoleDefinicjaZapisu::TPoleDefinicjaZapisu(TPoleZrodlaDanychCollectionItem* pole)
    : pole_(pole), warunki_(std::make_unique<TWarunekLaczacyPoleDefinicjaZapisuCollection>(this))
{
}

TPoleDefinicjaZapisu::~TPoleDefinicjaZapisu() = default;

TPersistent* TPoleDefinicjaZapisu::GetOwner() const { return pole_; }

TZrodloDanych* TPoleDefinicjaZapisu::PobierzZrodloDanych() const
{
    // The field is a plain back pointer that may be null; a definition without a field has no
    // source, and its dialect is then Standardowy.
    return pole_ ? pole_->PobierzZrodloDanych() : nullptr;
}

TDialektSQL TPoleDefinicjaZapisu::DialektZrodla() const
{
    const TZrodloDanych* source = PobierzZrodloDanych();
    return source && source->JestAccess() ? TDialektSQL::Access : TDialektSQL::Standardowy;
}

std::string TPoleDefinicjaZapisu::ListaKolumn(TDialektSQL dialekt) const
{
    // The written column comes first and the keys follow in the order of the conditions: POW with
    // keys ID and ROK gives [POW], [ID], [ROK] in Access. Without conditions the column stands
    // alone.
    std::string list = NazwaSQL(NazwaKolumnyTabeli, dialekt, true);
    for (int i = 0; i < warunki_->Count(); ++i)
        list += ", " + NazwaSQL(warunki_->PobierzWarunek(i)->PoleKluczTabela, dialekt, true);
    return list;
}

std::string TPoleDefinicjaZapisu::UtworzZapytanie() const { return UtworzZapytanie(DialektZrodla()); }

std::string TPoleDefinicjaZapisu::UtworzZapytanie(TDialektSQL dialekt) const
{
    return "SELECT " + ListaKolumn(dialekt) + " FROM " + NazwaSQL(NazwaTabeli, dialekt) + " ";
}

std::string TPoleDefinicjaZapisu::UtworzZapytaniePierwszy() const { return UtworzZapytaniePierwszy(DialektZrodla()); }

std::string TPoleDefinicjaZapisu::UtworzZapytaniePierwszy(TDialektSQL dialekt) const
{
    return "SELECT top 1 " + ListaKolumn(dialekt) + " FROM " + NazwaSQL(NazwaTabeli, dialekt) + " ";
}

std::string TPoleDefinicjaZapisu::UtworzPolecenieUsuniecia() const { return UtworzPolecenieUsuniecia(DialektZrodla()); }

std::string TPoleDefinicjaZapisu::UtworzPolecenieUsuniecia(TDialektSQL dialekt) const
{
    const TZrodloDanych* source = PobierzZrodloDanych();
    // An empty text means there is no command to run, so a caller must test for it.
    if (!source || !source->JestBazaDanych())
        return {};
    return "ALTER TABLE " + NazwaSQL(NazwaTabeli, dialekt) + " DROP " + NazwaSQL(NazwaKolumnyTabeli, dialekt, true);
}

// The constructor calls this after the member initialisers, so these values decide what a new
// object holds; a default changed only in the header has no effect.
void TNowaKolumna::UstawDomyslne()
{
    Nazwa.clear();
    Typ.clear();
    Wielkosc = 20;
    Precyzja = 2;
    DopuszczaNull = true;
}
