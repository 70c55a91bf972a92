#pragma once
// Text, number and colour conversions of the program, its GUIDs and
// digests, and pictures as the bytes the report file stores.
#include "kernel/gis_types.h"
#include "platform/variant.h"

#include <QImage>

#include <string>
#include <string_view>
#include <vector>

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
