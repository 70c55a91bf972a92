#include "model/base/value_checks.h"

#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"

#include <QString>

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

void FiltrujZnak(char32_t& znak, std::u32string_view dozwolone)
{
    if (dozwolone.find(znak) == std::u32string_view::npos)
        znak = 0;
}
