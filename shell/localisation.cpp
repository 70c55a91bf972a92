/*
 * Keeps the English and Polish texts in constant tables and looks them up by identifier. A lookup
 * in TekstZasobu goes through two maps: first the replacements made so far, then an index of all
 * the tables that gives the English original. The Ustaw functions copy the Polish column of one
 * table into the replacements, and PrzywrocTekstyAngielskie empties them again. The tables
 * themselves do not change, so applying and restoring can be repeated in any order. A caller
 * receives a copy, so a text fetched earlier has to be fetched again to follow a replacement.
 */
#include "shell/localisation.h"

#include <string>
#include <unordered_map>

namespace {

// The texts currently replaced; an identifier missing here shows its
// English original.
std::unordered_map<std::string, std::string>& Zamienione()
{
    // Made on first use, so that a text can be replaced or asked for even while other static
    // objects are still being built.
    static std::unordered_map<std::string, std::string> map;
    return map;
}

const std::unordered_map<std::string_view, const TTekstZasobu*>& Wszystkie();

// Writes one table's Polish texts over the current ones. Identifiers of other tables keep what
// they have, and applying the same table twice changes nothing more.
void Zastosuj(const std::vector<TTekstZasobu>& tabela)
{
    for (const TTekstZasobu& t : tabela)
        Zamienione()[t.id] = t.polski;
}

} // namespace

// Identifiers have to be unique across this table, the ribbon's and the colours': Wszystkie keeps
// the first of two equal ones, while applying leaves the last. A text with placeholders keeps them
// in both languages, as "%s for %s" and "%s dla %s" do.
const std::vector<TTekstZasobu>& TekstySiatki()
{
    static const std::vector<TTekstZasobu> tabela = {
        {"GridGroupByBoxHint", "Drag a column header here to group by that column",
         "Przeciągnij tutaj nagłówek kolumny w celu pogrupowania po tej kolumnie"},
        {"GridAlignCenter", "Align Center", "Wycentruj"},
        {"GridAlignLeft", "Align Left", "Do lewej"},
        {"GridAlignment", "Alignment", "Wyrównaj"},
        {"GridAlignRight", "Align Right", "Do prawej"},
        {"GridBestFit", "Best Fit", "Najlepsze dopasowanie"},
        {"GridBestFitAll", "Best Fit (all columns)", "Najlepsze dopasowanie (wszystkie kolumny)"},
        {"GridClearSorting", "Clear Sorting", "Wyczyść sortowanie"},
        {"GridFieldChooser", "Field Chooser", "Wybór pól"},
        {"GridGroupByBox", "Group By Box", "Grupowanie"},
        {"GridGroupByThisField", "Group By This Field", "Grupuj po tym polu"},
        {"GridRemoveThisColumn", "Remove This Column", "Usuń tę kolumnę"},
        {"GridSortAscending", "Sort Ascending", "Sortuj rosnąco"},
        {"GridSortDescending", "Sort Descending", "Sorttuj malejąco"},
        {"GridRemoveFromGrouping", "Remove from grouping", "Usuń z grupowania"},
        {"GridFooter", "Footer", "Stopka"},
        {"GridGroupFooters", "Group Footers", "Stopka grupy"},
        {"GridSummaryAverage", "Average", "Średnia"},
        {"GridSummaryCount", "Count", "L. elementów"},
        {"GridSummaryMax", "Max", "Max"},
        {"GridSummaryMin", "Min", "Min"},
        {"GridSummaryNone", "None", "Żadne"},
        {"GridSummarySum", "Sum", "Suma"},
        {"GridSortByGroupValue", "Sort by Group Value", "Sortuj po wartościach zgrupowanych"},
        {"GridSortBySummaryFor", "%s for %s", "%s dla %s"},
        {"GridSortByGroupSummary", "Sort by Group Summary:", "Sortuj po agregacjach grup:"},
        {"GridSortByGroupSummaryNone", "None", "Żadne"},
        {"GridCustomization", "Customization", "Kastomizacja"},
        {"GridColumns", "Columns", "Kolumny"},
        {"FilterAll", "(All)", "Wszystko"},
        {"FilterCustom", "(Custom...)", "Definiuj..."},
        {"FilterBlanks", "(Blanks)", "Puste"},
        {"FilterNonBlanks", "(NonBlanks)", "Niepuste"},
        {"FilterCustomize", "Customize...", "Definiuj..."},
        {"FilterEquals", "equals", "jest równe"},
        {"FilterNotEquals", "does not equal", "jest różne"},
        {"FilterLess", "is less than", "jest mniejsze od"},
        {"FilterLessEqual", "is less than or equal to", "jest mniejsze od lub równe"},
        {"FilterGreater", "is greater than", "jest większe od"},
        {"FilterGreaterEqual", "is greater than or equal to", "jest większe od lub równe"},
        {"FilterYesterday", "is yesterday", "wczoraj"},
        {"FilterToday", "is today", "dzisiaj"},
        {"FilterTomorrow", "is tomorrow", "jutro"},
        {"FilterLast7Days", "is last 7 days", "ostatnich 7 dni"},
        {"FilterLastWeek", "is last week", "ostatni tydzień"},
        {"FilterLast14Days", "is last 14 days", "ostatnich 14 dni"},
        {"FilterLastTwoWeeks", "is last two weeks", "ostatnie 2 tygodnie"},
        {"FilterLast30Days", "is last 30 days", "ostatnich 30 dni"},
        {"FilterLastMonth", "is last month", "ostatni miesiąc"},
        {"FilterLastYear", "is last year", "ostatni rok"},
        {"FilterPast", "is past", "jest przeszloscia"},
        {"FilterThisWeek", "is this week", "ten tydzien"},
        {"FilterThisMonth", "is this month", "ten miesiąc"},
        {"FilterThisYear", "is this year", "ten rok"},
        {"FilterNext7Days", "is next 7 days", "następnych 7 dni"},
        {"FilterNextWeek", "is next week", "następny tydzień"},
        {"FilterNext14Days", "is next 14 days", "następnych 14 dni"},
        {"FilterNextTwoWeeks", "is next two weeks", "następne 2 tygodnie"},
        {"FilterNext30Days", "is next 30 days", "następnych 30 dni"},
        {"FilterNextMonth", "is next month", "następny miesiąc"},
        {"FilterNextYear", "is next year", "następny rok"},
        {"FilterFuture", "is future", "jest przyszloscią"},
        {"FilterBlank", "is blank", "jest czysty"},
        {"FilterNotBlank", "is not blank", "nie jest czysty"},
        {"FilterBeginsWith", "begins with", "początek taki jak"},
        {"FilterNotBeginsWith", "does not begin with", "początek różny od"},
        {"FilterEndsWith", "ends with", "koniec taki jak"},
        {"FilterNotEndsWith", "does not end with", "koniec różny od"},
        {"FilterContains", "contains", "zawiera"},
        {"FilterNotContains", "does not contain", "nie zawiera"},
        {"FilterCustomFilter", "Custom Filter", "Autofiltr"},
        {"FilterInvalidValue", "Invalid value", "Błędna wartość"},
        {"FilterUse", "Use", "Symbol"},
        {"FilterAnyCharacter", "to represent any single character", "zastępuje dowolny znak."},
        {"FilterAnyCharacters", "to represent any series of characters", "zastępuje dowolny ciąg znaków."},
        {"FilterAnd", "AND", "I"},
        {"FilterOr", "OR", "LUB"},
        {"FilterShowRowsWhere", "Show rows where:", "Pokaż wiersze, w których:"},
    };
    return tabela;
}

// The ampersand marks the letter that picks the menu entry from the keyboard. It belongs to the
// text, so each language places its own.
const std::vector<TTekstZasobu>& TekstyWstazki()
{
    static const std::vector<TTekstZasobu> tabela = {
        {"RibbonToolbarBelow", "&Show Quick Access Toolbar Below the Ribbon",
         "&Pokaż pasek szybkiego dostępu poniżej paska głównego"},
        {"RibbonToolbarAbove", "&Show Quick Access Toolbar Above the Ribbon",
         "&Pokaż pasek szybkiego dostępu powyżej paska głównego"},
        {"RibbonToolbarAdd", "&Add to Quick Access Toolbar", "&Dodaj do paska szybkiego dostępu"},
        {"RibbonToolbarRemove", "&Remove from Quick Access Toolbar", "&Usuń z paska szybkiego dostępu"},
        {"RibbonToolbarCustomize", "Customize Quick Access Toolbar", "Dostosuj pasek szybkiego dostępu"},
        {"RibbonMinimize", "Mi&nimize the Ribbon", "Mi&nimalizuj pasek główny"},
    };
    return tabela;
}

// The red part sits in the lowest byte: 0x0000FF is red and 0xFF0000 is blue. A value in RRGGBB
// order has to have its outer bytes swapped before it is compared with these.
const std::vector<TNazwanyKolor>& NazwaneKolory()
{
    static const std::vector<TNazwanyKolor> tabela = {
        {0x000000, {"ColorBlack", "Black", "Czarny"}},        {0x000080, {"ColorMaroon", "Maroon", "Kasztanowy"}},
        {0x008000, {"ColorGreen", "Green", "Zielony"}},       {0x008080, {"ColorOlive", "Olive", "Oliwkowy"}},
        {0x800000, {"ColorNavy", "Navy", "Granatowy"}},       {0x800080, {"ColorPurple", "Purple", "Purpurowy"}},
        {0x808000, {"ColorTeal", "Teal", "Morski"}},          {0x808080, {"ColorGray", "Gray", "Szary"}},
        {0xC0C0C0, {"ColorSilver", "Silver", "Srebrny"}},     {0x0000FF, {"ColorRed", "Red", "Czerwony"}},
        {0x00FF00, {"ColorLime", "Lime", "Limonkowy"}},       {0x00FFFF, {"ColorYellow", "Yellow", "Żółty"}},
        {0xFF0000, {"ColorBlue", "Blue", "Niebieski"}},       {0xFF00FF, {"ColorFuchsia", "Fuchsia", "Fuksia"}},
        {0xFFFF00, {"ColorAqua", "Aqua", "Jasno niebieski"}}, {0xFFFFFF, {"ColorWhite", "White", "Biały"}},
    };
    return tabela;
}

namespace {

// Indexes the tables by identifier for TekstZasobu. Keys and values point into the tables instead
// of copying them, which holds because the tables are constant statics that neither move nor grow.
const std::unordered_map<std::string_view, const TTekstZasobu*>& Wszystkie()
{
    // Built once, by the first lookup that finds no replacement. A new table has to be added to
    // this function too, or its identifiers would answer themselves until the table is applied.
    static const auto map = [] {
        std::unordered_map<std::string_view, const TTekstZasobu*> m;
        for (const auto& t : TekstySiatki())
            m.emplace(t.id, &t);
        for (const auto& t : TekstyWstazki())
            m.emplace(t.id, &t);
        for (const auto& k : NazwaneKolory())
            m.emplace(k.nazwa.id, &k.nazwa);
        return m;
    }();
    return map;
}

} // namespace

// "GridFooter" answers "Footer" at first and "Stopka" after UstawTekstySiatki. A mistyped
// "GridFoter" is in neither map and comes back as "GridFoter".
std::string TekstZasobu(std::string_view id)
{
    const auto& zamienione = Zamienione();
    // The replacements are keyed by std::string, hence the temporary copy of the identifier.
    if (const auto it = zamienione.find(std::string(id)); it != zamienione.end())
        return it->second;
    const auto& wszystkie = Wszystkie();
    if (const auto it = wszystkie.find(id); it != wszystkie.end())
        return it->second->angielski;
    return std::string(id);
}

void UstawTekstySiatki() { Zastosuj(TekstySiatki()); }

void UstawTekstyWstazki() { Zastosuj(TekstyWstazki()); }

// Has a loop of its own because the colour table wraps each text in a TNazwanyKolor, while
// Zastosuj takes bare texts.
void UstawNazwyKolorow()
{
    for (const auto& k : NazwaneKolory())
        Zamienione()[k.nazwa.id] = k.nazwa.polski;
}

// Emptying the replacements is enough, as the English texts stay in the tables. It resets the
// grid, the ribbon and the colours together.
void PrzywrocTekstyAngielskie() { Zamienione().clear(); }

// Compares the whole 32-bit value, so a colour with anything in its top byte matches none and
// gives an empty string. The name goes through TekstZasobu: 0x0000FF answers "Red" or, once
// UstawNazwyKolorow has run, "Czerwony".
std::string NazwaKoloru(std::uint32_t kolor)
{
    for (const auto& k : NazwaneKolory())
        if (k.kolor == kolor)
            return TekstZasobu(k.nazwa.id);
    return {};
}
