#pragma once
// A scriptable stand-in for the user interface of model/base/ui_services.h. It
// records every box and every cursor change, answers questions from a
// script (in order) and fails the test on a question the script did not
// expect. It registers itself for its lifetime and unregisters after.
//
//   FakeUiServices ui;
//   ui.OczekujPytania("Podany folder nie istnieje", true);  // Yes
//   ... code under test ...
//   EXPECT_TRUE(ui.WszystkiePytaniaZadane());
#include "model/base/ui_services.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeUiServices : public UiServices {
public:
    FakeUiServices() { SetUiServices(this); }
    ~FakeUiServices() override
    {
        if (GetUiServices() == this)
            SetUiServices(nullptr);
    }
    FakeUiServices(const FakeUiServices&) = delete;
    FakeUiServices& operator=(const FakeUiServices&) = delete;

    // The next question must contain `fragment` in its text; it is answered
    // `odpowiedz` (true = Yes).
    void OczekujPytania(std::string fragment, bool odpowiedz) { script_.push_back({std::move(fragment), odpowiedz}); }
    bool WszystkiePytaniaZadane() const { return script_.empty(); }

    void PokazKomunikat(const TKomunikat& komunikat) override { Komunikaty.push_back(komunikat); }
    bool ZadajPytanie(const TKomunikat& komunikat) override
    {
        Komunikaty.push_back(komunikat);
        if (script_.empty()) {
            ADD_FAILURE() << "unexpected question: " << komunikat.Tekst;
            return false;
        }
        const Answer a = script_.front();
        script_.pop_front();
        EXPECT_NE(komunikat.Tekst.find(a.fragment), std::string::npos)
            << "question \"" << komunikat.Tekst << "\" where \"" << a.fragment << "\" was expected";
        return a.answer;
    }
    TKursor AktualnyKursor() override { return kursor_; }
    void UstawKursor(TKursor kursor) override
    {
        Kursory.push_back(kursor);
        kursor_ = kursor;
    }
    void PrzywrocKursor(TKursor zapamietany) override
    {
        Kursory.push_back(zapamietany);
        kursor_ = zapamietany;
    }
    bool MoznaDrukowac() override { return Drukowanie; }
    // The next save dialog answers `plik`; an empty name cancels it. A
    // dialog the script did not expect fails the test.
    void OczekujDialogu(std::string plik) { dialogs_.push_back(std::move(plik)); }
    bool WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik) override
    {
        Dialogi.push_back(dialog);
        if (dialogs_.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << dialog.Tytul;
            return false;
        }
        plik = dialogs_.front();
        dialogs_.pop_front();
        return !plik.empty();
    }
    // The next open dialog answers `plik`; an empty name cancels it. A
    // dialog the script did not expect fails the test.
    void OczekujDialoguOtwarcia(std::string plik) { openDialogs_.push_back(std::move(plik)); }
    bool WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku& dialog, std::string& plik) override
    {
        DialogiOtwarcia.push_back(dialog);
        if (openDialogs_.empty()) {
            ADD_FAILURE() << "unexpected open dialog: " << dialog.Tytul << " " << dialog.Filtr;
            return false;
        }
        plik = openDialogs_.front();
        openDialogs_.pop_front();
        return !plik.empty();
    }
    bool WszystkieDialogiOtwarte() const { return openDialogs_.empty(); }
    // The next folder chooser answers `folder`; an empty one cancels it. A
    // chooser the script did not expect fails the test.
    void OczekujFolderu(std::string folder) { folders_.push_back(std::move(folder)); }
    bool WybierzFolder(const std::string& opis, const std::string& folder, std::string& wybrany) override
    {
        DialogiFolderu.push_back(folder);
        if (folders_.empty()) {
            ADD_FAILURE() << "unexpected folder chooser: " << opis;
            return false;
        }
        wybrany = folders_.front();
        folders_.pop_front();
        return !wybrany.empty();
    }
    std::string OdczytajUstawienie(const std::string& sciezka) override
    {
        const auto it = Ustawienia.find(sciezka);
        return it == Ustawienia.end() ? std::string() : it->second;
    }
    void ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc) override
    {
        Ustawienia[sciezka] = wartosc;
    }

    // Answers whether to stop a wait; none: never.
    std::function<bool()> Przerwanie;
    bool PrzerwanieZadane() override { return Przerwanie && Przerwanie(); }

    // Every call of the progress window, in order: "Rozpocznij(kind,max)",
    // "Pozycja(n)", "Zakoncz".
    std::vector<std::string> Postep;
    void RozpocznijPostep(int rodzaj, int maksimum) override
    {
        Postep.push_back("Rozpocznij(" + std::to_string(rodzaj) + "," + std::to_string(maksimum) + ")");
    }
    void UstawPostep(int pozycja) override { Postep.push_back("Pozycja(" + std::to_string(pozycja) + ")"); }
    void ZakonczPostep() override { Postep.push_back("Zakoncz"); }

    TKursor Kursor() const { return kursor_; }
    // The texts of the boxes shown so far.
    std::vector<std::string> Teksty() const
    {
        std::vector<std::string> out;
        for (const auto& k : Komunikaty)
            out.push_back(k.Tekst);
        return out;
    }

    std::vector<TKomunikat> Komunikaty;
    std::vector<TKursor> Kursory; // every cursor set or restored, in order
    bool Drukowanie = true;
    std::vector<TDialogZapisuPliku> Dialogi;
    std::vector<TDialogOtwarciaPliku> DialogiOtwarcia;
    std::vector<std::string> DialogiFolderu; // the folders the choosers started at
    std::map<std::string, std::string> Ustawienia;

private:
    struct Answer {
        std::string fragment;
        bool answer;
    };
    std::deque<Answer> script_;
    std::deque<std::string> dialogs_;
    std::deque<std::string> openDialogs_;
    std::deque<std::string> folders_;
    TKursor kursor_ = crDefault;
};
