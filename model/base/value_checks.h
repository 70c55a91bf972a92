#pragma once
// The checks that dialogs and wizards run on their values. The checks that
// take Qt controls are thin overloads in ui_base/ over the ones here, which
// take the text or the rows and a focus callback.
#include "platform/variant.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The label text cut before its first ':' ("Nazwa pola:" -> "Nazwa pola").
std::string EtykietaPola(std::string_view etykieta);
// A value that must not be empty: on failure `ustawFokus` runs (when given)
// and "Wartość pola "<label>" nie może być pusta!" is shown. The control
// overloads pass a callback that focuses the control, and for a memo on a
// tab page first makes that page the current one.
bool SprawdzWartoscPola(std::string_view etykieta, std::string_view tekst,
                        const std::function<void()>& ustawFokus = {});
// Some row has the Boolean column set. `wiersz` gets the first such row
// (the row the table stays on), or the last row scanned when none is.
bool SprawdzWybranePola(const std::string& nazwaKolumny, const std::vector<Variant>& kolumna, int* wiersz = nullptr);
bool SprawdzPolaZPliku(int liczbaWierszy);
bool SprawdzZdefiniowanePola(int liczbaWierszy);
// No row has the column null or 0; `wiersz` gets the first bad row.
bool SprawdzKolumneNiezerowa(const std::string& nazwaKolumny, const std::vector<Variant>& kolumna,
                             int* wiersz = nullptr);
bool SprawdzCzyPlikIstnieje(const std::string& sciezka);
// True when there is no way to print (and the error box was shown).
bool BrakDrukarki();
// Every character is A-Z, a-z, 0-9 or '_'; otherwise false and the first
// other character in `znak` (0 when the name is acceptable).
bool SprawdzZnakiNazwy(std::string_view nazwa, char32_t& znak);
// A field name a DBF can hold, proposed from a free text (a ranking's
// name): Polish letters lose their marks, every other character outside
// SprawdzZnakiNazwy's becomes '_', a name not starting with a letter gets
// "P" in front, at most 10 characters; a name equal (without regard to
// case) to one of `zajete` gets a number at its end.
std::string NazwaPolaDBF(std::string_view tekst, const std::vector<std::string>& zajete);
// A key filter: the character becomes 0 (swallowed) unless it is allowed.
void FiltrujZnak(char32_t& znak, std::u32string_view dozwolone);
inline int LogicznaNaLiczbe(bool wartosc) { return wartosc ? 1 : 0; }
