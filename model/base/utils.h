#pragma once
// The program's shared routines: checks that dialogs and wizards run on
// their values, path and file routines, text, number and colour
// conversions, the report serializer's factory and the style resources.
// Boxes and the cursor are in model/base/ui_services.h, the cipher wrappers in
// model/sources/transakcje_library.h. The checks that take Qt controls are thin
// overloads in shell/ over the ones here, which take the text or the rows
// and a focus callback.
#include "kernel/gis_types.h"
#include "platform/variant.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TGIS_Bitmap;
class TGIS_SymbolAbstract;
class TXMLSerializer;

// ---------------------------------------------------------------- checks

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
// A key filter: the character becomes 0 (swallowed) unless it is allowed.
void FiltrujZnak(char32_t& znak, std::u32string_view dozwolone);
inline int LogicznaNaLiczbe(bool wartosc) { return wartosc ? 1 : 0; }

// ---------------------------------------------------------------- paths

// Trims the folder and ends it with a separator unless it is empty.
void DodajSeparatorSciezki(std::string& folder);
// The path relative to the program's folder when it lies inside it (the
// folder compared without regard to case and followed by a separator),
// written with '/'; else the path unchanged.
std::string SciezkaWzgledna(const std::string& sciezka);
// Absolute paths (POSIX ones and the Windows forms stored in files: a drive
// path, "\\" UNC, "\\?\") stay as they are; anything else goes under the
// program's folder. Open the result with PathOpenStored.
std::string SciezkaBezwzgledna(const std::string& sciezka);
// The folder (the program's when empty) plus the name when no such file
// exists, else the first free name1.ext, name2.ext, ...
std::string UnikalnaNazwaPliku(const std::string& nazwa, const std::string& folder);
// The folder of the path exists, or is created (after asking when `pytaj`).
bool SprawdzFolderPliku(const std::string& sciezka, bool pytaj);
// "yyyy-mm-dd hh:nn:ss" of the file's last change; raises EConvertError for
// a missing file.
std::string DataModyfikacjiPliku(const std::string& sciezka);
// Linux files carry no version resource: the program's own file answers the
// build's version as four numbers, any other "?".
std::string PobierzWersjePliku(const std::string& sciezka);
std::string PobierzWersjeModulu(const std::string& nazwa);
// The Windows version number of the original: never readable here.
inline int WersjaSystemu() { return 0; }

// ---------------------------------------------------------------- text

// The value's text as a number with '.' and, failing that, ','; numbers
// convert directly. Never touches the process locale.
bool WariantNaLiczbe(const Variant& wartosc, double& liczba);
// "#RRGGBB", system colours resolved.
std::string KolorNaHTML(TColor kolor);
// Characters 1-2, 3-4 and 5-6 as hexadecimal red, green and blue. Raises
// EConvertError for a bad digit or a text shorter than six characters.
TColor TekstHexNaKolor(std::string_view tekst);
// The 18 Polish letters replaced by plain ones (UTF-8 text).
void UsunPolskieZnaki(std::string& tekst);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string NowyGUID();
// MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string SkrotMD5Tekstu(std::string_view bajty);
// The bytes of the image as a BMP file; empty for none or an empty image.
std::string BitmapaJakoTekst(const QImage& obraz);
std::string ObrazZListyJakoTekst(const std::vector<QImage>& lista, int indeks);

// ---------------------------------------------------------------- factories

// The report serializer: well formatted, ISO-8859-2, properties in their
// declaration order, string lists, collections and pictures as special
// classes.
std::unique_ptr<TXMLSerializer> UtworzSerializerXML();
// None for "", "nil" or a file that does not load.
std::unique_ptr<TGIS_Bitmap> WczytajBitmape(const std::string& nazwaPliku);
// The symbol from the kernel's shared list; none for "", "nil" or a name
// that names no symbol.
std::shared_ptr<TGIS_SymbolAbstract> PobierzSymbol(const std::string& nazwa);
