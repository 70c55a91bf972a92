#pragma once
// The user interface of model/base/ui_services.h on Qt Widgets: message boxes
// parented to the active main window, the application's override cursor,
// and printing, always possible since it falls back to PDF.
#include "model/base/ui_services.h"

#include <QMessageBox>

#include <memory>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

// The box as the program shows it (caption, icon, buttons, default button,
// text), not yet shown, so that a test can inspect it.
std::unique_ptr<QMessageBox> UtworzOknoKomunikatu(const TKomunikat& komunikat, QWidget* rodzic = nullptr);

class QtUiServices : public UiServices {
public:
    void PokazKomunikat(const TKomunikat& komunikat) override;
    bool ZadajPytanie(const TKomunikat& komunikat) override;
    TKursor AktualnyKursor() override;
    void UstawKursor(TKursor kursor) override;
    void PrzywrocKursor(TKursor zapamietany) override;
    bool MoznaDrukowac() override { return true; }
    bool WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik) override;
    bool WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku& dialog, std::string& plik) override;
    bool WybierzFolder(const std::string& opis, const std::string& folder, std::string& wybrany) override;
    std::string OdczytajUstawienie(const std::string& sciezka) override;
    void ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc) override;
    bool PrzerwanieZadane() override;

protected:
    // A window that stands above the others while a wait runs steps aside
    // while a box or a dialog of this interface is shown, so that it never
    // covers one: called with true before the box shows and with false
    // once it has closed, in pairs that may nest.
    virtual void UstapKomunikatowi(bool /*ustap*/) {}

private:
    // Runs the box or dialog modally with the wait windows aside.
    int Wykonaj(QDialog& okno);
    // A file dialog of the program's kind; false when cancelled.
    bool PokazDialogPliku(QFileDialog& okno, const std::string& nazwaPliku, std::string& plik);
};

// The original's "Opis|*.ext|Opis2|*.ex2" filter as a Qt file-dialog filter
// ("Opis (*.ext);;Opis2 (*.ex2)").
QString FiltrDialogu(const std::string& filtr);
