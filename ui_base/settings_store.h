#pragma once
// The main window's settings store: values kept across runs under the
// program's key (organisation "Ostrivo", program "GEVRA"), addressed by the
// program's own paths ("\DialogOpenSave\DialogOtworzZapiszRaport"); string
// lists kept as a count and numbered items; and the placement of windows.
// What is read back is never trusted: a value of the wrong kind reads as
// absent, and a list is cut to the items that are there.
#include <QSettings>

#include <memory>
#include <string>
#include <vector>

class QWidget;

class TMagazynUstawien {
public:
    TMagazynUstawien();
    TMagazynUstawien(const TMagazynUstawien&) = delete;
    TMagazynUstawien& operator=(const TMagazynUstawien&) = delete;

    // The text at the path, `domyslny` when absent or not a text.
    std::string CzytajTekst(const std::string& sciezka, const std::string& domyslny = {}) const;
    void ZapiszTekst(const std::string& sciezka, const std::string& wartosc);
    // The list's items in order ("<path>\Count", "<path>\<item>0" ...):
    // those of the first `najwiecej` places that are there and not empty.
    std::vector<std::string> CzytajListe(const std::string& sciezka, const std::string& nazwaElementu,
                                         int najwiecej = 1000) const;
    void ZapiszListe(const std::string& sciezka, const std::string& nazwaElementu,
                     const std::vector<std::string>& lista);
    // A window's placement under the path (its position and size); a
    // placement that no screen shows is not restored.
    void ZapiszPolozenie(const std::string& sciezka, const QWidget& okno);
    bool PrzywrocPolozenie(const std::string& sciezka, QWidget& okno) const;

    // The program's path as the key of the store: "\A\B" -> "A/B".
    static QString Klucz(const std::string& sciezka);

    void Synchronizuj() { ustawienia_->sync(); }

private:
    std::unique_ptr<QSettings> ustawienia_;
};
