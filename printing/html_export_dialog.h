#pragma once
// The dialog of the print page's HTML export: the HTML file's path (chosen
// through the save dialog) and the folder its pictures go to (chosen through
// the folder chooser). One instance is kept for the program run.
#include "ui_base/base_forms.h"

#include <string>

class QLineEdit;
class QToolButton;

class TF_EksportHTML : public TGF_Dialog {
    Q_OBJECT
public:
    explicit TF_EksportHTML(QWidget* parent = nullptr);

    // The settings value that remembers the HTML file's folder.
    static constexpr const char* kUstawienie = "\\DialogOpenSave\\DialogZapiszDoHTML";

    const std::string& NazwaPlikuHTML() const { return nazwaPlikuHTML_; }
    // Always ends with '/'.
    const std::string& KatalogHTML() const { return katalogHTML_; }
    const std::string& KatalogObrazow() const { return katalogObrazow_; }
    // KatalogObrazow relative to KatalogHTML, ending with '/'; empty for the
    // same folder.
    const std::string& KatalogObrazowWzgledny() const { return katalogObrazowWzgledny_; }

    void UstawNazwePliku(const std::string& nazwa);
    void UstawKatalogHTML(const std::string& folder);
    void UstawKatalogObrazow(const std::string& folder);

    QLineEdit* cxButtonEdit_SciezkaPlikHTML() const { return sciezka_; }
    QLineEdit* cxButtonEdit_KatalogJPG() const { return katalog_; }
    // The two buttons' clicks.
    void cxButtonEdit_SciezkaPlikHTMLPropertiesButtonClick();
    void cxButtonEdit_KatalogJPGPropertiesButtonClick();

private:
    QLineEdit* sciezka_;
    QLineEdit* katalog_;
    std::string nazwaPlikuHTML_;
    std::string katalogHTML_;
    std::string katalogObrazow_;
    std::string katalogObrazowWzgledny_;
};
