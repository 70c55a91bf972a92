#pragma once
// The built-in texts of the program's own controls (the data grid's menus and
// filters, the ribbon's menu, the colour list) and their Polish replacements.
// Each text has an identifier; a control asks for the text by identifier at
// the moment it shows it, so a replacement made at run time reaches every
// later use. Until a table is applied the texts are the English originals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TTekstZasobu {
    const char* id;
    const char* angielski;
    const char* polski;
};

// The current text of the identifier; an unknown identifier answers itself,
// so a mistyped one shows up on the screen instead of an empty caption.
std::string TekstZasobu(std::string_view id);

// Applies the data-grid table (the data window calls it when it is made).
void UstawTekstySiatki();
// Applies the ribbon menu table (the main window calls it at start).
void UstawTekstyWstazki();
// Applies the Polish colour names (once, before the main window is made).
void UstawNazwyKolorow();
// Back to the English originals (tests).
void PrzywrocTekstyAngielskie();

// The tables, in their order.
const std::vector<TTekstZasobu>& TekstySiatki();
const std::vector<TTekstZasobu>& TekstyWstazki();

// The sixteen named colours of every colour list of the program, in the
// list's order; their names are resource texts with the identifier given.
struct TNazwanyKolor {
    std::uint32_t kolor; // $00BBGGRR
    TTekstZasobu nazwa;
};
const std::vector<TNazwanyKolor>& NazwaneKolory();
// The current name of a named colour; empty for any other colour.
std::string NazwaKoloru(std::uint32_t kolor);
