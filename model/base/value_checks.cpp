/*
 * Checks values before a dialog or wizard accepts them, and builds field names that fit a DBF
 * table. Most checks return true for a good value, and otherwise show a box and return false;
 * BrakDrukarki is the reverse, with true meaning that printing is impossible. The character check
 * and the key filter show nothing and leave the reaction to the caller. No state is kept between
 * calls.
 */
#include "model/base/value_checks.h"

#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string EtykietaPola(std::string_view etykieta)
{
    const auto colon = etykieta.find(':');
    return std::string(colon == std::string_view::npos ? etykieta : etykieta.substr(0, colon));
}

bool SprawdzWartoscPola(std::string_view etykieta, std::string_view tekst, const std::function<void()>& ustawFokus)
{
    // Spaces count as a value; nothing is trimmed here.
    if (!tekst.empty())
        return true;
    if (ustawFokus)
        ustawFokus();
    PokazBlad("Wartość pola \"" + EtykietaPola(etykieta) + "\" nie może być pusta!");
    return false;
}

bool SprawdzWybranePola(const std::string& nazwaKolumny, const std::vector<Variant>& kolumna, int* wiersz)
{
    int row = 0;
    for (; row < int(kolumna.size()); ++row) {
        const Variant& v = kolumna[size_t(row)];
        // The null and empty tests come first, so an unset cell is simply not selected.
        if (!v.IsNull() && !v.IsEmpty() && v.AsBoolean()) {
            if (wiersz)
                *wiersz = row;
            return true;
        }
    }
    if (wiersz)
        *wiersz = kolumna.empty() ? -1 : int(kolumna.size()) - 1;
    PokazBlad("Żadne pole nie zostało wybrane do załadowania. Proszę zaznaczyć odpowiednie pola w kolumnie \"" +
              nazwaKolumny + "\".");
    return false;
}

bool SprawdzPolaZPliku(int liczbaWierszy)
{
    if (liczbaWierszy > 0)
        return true;
    PokazBlad("Żadne pole nie zostało zdefiniowane. Proszę sprawdzić czy wybrany plik zawiera dane do odczytu.");
    return false;
}

bool SprawdzZdefiniowanePola(int liczbaWierszy)
{
    if (liczbaWierszy > 0)
        return true;
    PokazBlad("Żadne pole nie zostało zdefiniowane. Proszę dodać odpowiednie pola, które znajduj się w pliku.");
    return false;
}

bool SprawdzKolumneNiezerowa(const std::string& nazwaKolumny, const std::vector<Variant>& kolumna, int* wiersz)
{
    for (int row = 0; row < int(kolumna.size()); ++row) {
        const Variant& v = kolumna[size_t(row)];
        bool zero = v.IsNull() || v.IsEmpty();
        if (!zero) {
            double d = 0;
            // Text is converted too, and one that is no number counts as filled in.
            zero = WariantNaLiczbe(v, d) && d == 0;
        }
        if (zero) {
            if (wiersz)
                *wiersz = row;
            PokazBlad("Wartość pola w kolumnie \"" + nazwaKolumny + "\" nie może być pusta lub zerowa.");
            return false;
        }
    }
    return true;
}

bool SprawdzCzyPlikIstnieje(const std::string& sciezka)
{
    std::error_code ec;
    if (!sciezka.empty() && fs::is_regular_file(sciezka, ec))
        return true;
    PokazInformacje("Wybrany plik nie istnieje.");
    return false;
}

bool BrakDrukarki()
{
    // Without a user interface nothing is printed on paper, but the PDF
    // fall-back needs no printer either.
    UiServices* ui = GetUiServices();
    if (!ui || ui->MoznaDrukowac())
        return false;
    PokazBlad("Opcja drukowania jest niedostępna. Nie zainstalowano żadnej drukarki w systemie.");
    return true;
}

bool SprawdzZnakiNazwy(std::string_view nazwa, char32_t& znak)
{
    znak = 0;
    // Works on whole characters, so `znak` never holds a fragment of a UTF-8 sequence.
    const QString text = QString::fromUtf8(nazwa.data(), qsizetype(nazwa.size()));
    for (const char32_t c : text.toUcs4()) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            znak = c;
            return false;
        }
    }
    return true;
}

std::string NazwaPolaDBF(std::string_view tekst, const std::vector<std::string>& zajete)
{
    constexpr std::size_t kNajdluzsza = 10;
    std::string bezZnakow(tekst);
    // Has to run before the loop below, which would turn each Polish letter into '_': "Łąka 1"
    // becomes "Laka 1" and then "Laka_1".
    UsunPolskieZnaki(bezZnakow);
    std::string nazwa;
    // Outer spaces are cut first so that they do not become '_'.
    const QString text = QString::fromStdString(bezZnakow).trimmed();
    for (const char32_t c : text.toUcs4())
        nazwa += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ? char(c) : '_';
    // The empty test guards nazwa[0]. "2024" becomes "P2024", "_a" becomes "P_a" and an empty text
    // "P".
    if (nazwa.empty() || !((nazwa[0] >= 'A' && nazwa[0] <= 'Z') || (nazwa[0] >= 'a' && nazwa[0] <= 'z')))
        nazwa = "P" + nazwa;
    // Cut after the prefix is added, so "P" counts towards the ten. Only ASCII is left by now, so
    // no character can be split.
    nazwa.resize(std::min(nazwa.size(), kNajdluzsza));
    auto wielkie = [](std::string s) {
        // Only ASCII letters change case; other bytes in `zajete` are compared as they are.
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return s;
    };
    auto wolna = [&](const std::string& kandydat) {
        // A DBF keeps names upper-case in its header: case does not tell
        // two columns apart.
        const std::string k = wielkie(kandydat);
        return std::none_of(zajete.begin(), zajete.end(), [&](const std::string& z) { return wielkie(z) == k; });
    };
    if (wolna(nazwa))
        return nazwa;
    // The number takes the place of the last characters when the name is too long: "Powierzchn"
    // gives "Powierzch1" and later "Powierzc10", while "Pole" gives "Pole1". With at most six
    // digits, up to four leading characters always survive.
    for (int n = 1; n < 1000000; ++n) {
        const std::string numer = std::to_string(n);
        const std::string kandydat = nazwa.substr(0, std::min(nazwa.size(), kNajdluzsza - numer.size())) + numer;
        if (wolna(kandydat))
            return kandydat;
    }
    return nazwa;
}

void FiltrujZnak(char32_t& znak, std::u32string_view dozwolone)
{
    // A character that is already 0 stays 0 whatever the list holds.
    if (dozwolone.find(znak) == std::u32string_view::npos)
        znak = 0;
}
