/*
 * Lets the user pick an HTML file and a folder for its pictures, and holds both as strings for the
 * exporting code to read. Setters fill them in from outside and the two button handlers from the
 * choosers; either way the member and its read-only edit are written together. Folders pass
 * through one helper that ends them with a separator, so a full path is plain concatenation. The
 * relative picture folder is worked out from the HTML folder, which therefore has to be set first.
 */
#include "printing/html_export_dialog.h"

#include "model/base/ui_services.h"
#include "printing/html_export.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <filesystem>

namespace {

// The empty test comes first because back() on an empty string is undefined. "C:/mapy" becomes
// "C:/mapy/", while a folder already ending in either slash is returned as it is.
std::string ZSeparatorem(std::string folder)
{
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return folder;
}

// Hands the new button back through the reference and returns the widget holding both controls.
// Adding the edit to the layout makes that widget its parent, in place of the dialog it was
// created under.
QWidget* ZPrzyciskiem(QLineEdit* edycja, QToolButton*& przycisk, QWidget* rodzic)
{
    auto* pole = new QWidget(rodzic);
    auto* uklad = new QHBoxLayout(pole);
    uklad->setContentsMargins(0, 0, 0, 0);
    edycja->setReadOnly(true);
    przycisk = new QToolButton(pole);
    przycisk->setText("...");
    uklad->addWidget(edycja, 1);
    uklad->addWidget(przycisk);
    return pole;
}

} // namespace

TF_EksportHTML::TF_EksportHTML(QWidget* parent)
    : TGF_Dialog(parent), sciezka_(new QLineEdit(this)), katalog_(new QLineEdit(this))
{
    setWindowTitle("Eksportowanie wydruku do HTML");
    sciezka_->setObjectName("cxButtonEdit_SciezkaPlikHTML");
    katalog_->setObjectName("cxButtonEdit_KatalogJPG");
    auto* uklad = new QFormLayout(PanelGen2());
    QToolButton* przyciskPliku = nullptr;
    QToolButton* przyciskKatalogu = nullptr;
    uklad->addRow("Nazwa pliku HTML:", ZPrzyciskiem(sciezka_, przyciskPliku, PanelGen2()));
    uklad->addRow("Katalog bitmap:", ZPrzyciskiem(katalog_, przyciskKatalogu, PanelGen2()));
    sciezka_->setMinimumWidth(360);
    connect(przyciskPliku, &QToolButton::clicked, this,
            &TF_EksportHTML::cxButtonEdit_SciezkaPlikHTMLPropertiesButtonClick);
    connect(przyciskKatalogu, &QToolButton::clicked, this,
            &TF_EksportHTML::cxButtonEdit_KatalogJPGPropertiesButtonClick);
}

void TF_EksportHTML::UstawNazwePliku(const std::string& nazwa)
{
    if (nazwa == nazwaPlikuHTML_)
        return;
    nazwaPlikuHTML_ = nazwa;
    sciezka_->setText(QString::fromStdString(katalogHTML_ + nazwa));
}

void TF_EksportHTML::UstawKatalogHTML(const std::string& folder)
{
    // The separator is added before the comparison, so "C:/www" counts as equal to a stored
    // "C:/www/" and changes nothing.
    const std::string f = ZSeparatorem(folder);
    if (f == katalogHTML_)
        return;
    katalogHTML_ = f;
    sciezka_->setText(QString::fromStdString(f + nazwaPlikuHTML_));
}

void TF_EksportHTML::UstawKatalogObrazow(const std::string& folder)
{
    const std::string f = ZSeparatorem(folder);
    if (f == katalogObrazow_)
        return;
    katalogObrazow_ = f;
    katalog_->setText(QString::fromStdString(f));
    katalogObrazowWzgledny_ = KatalogWzgledny(katalogHTML_, katalogObrazow_);
}

void TF_EksportHTML::cxButtonEdit_SciezkaPlikHTMLPropertiesButtonClick()
{
    const std::string obecna = sciezka_->text().toStdString();
    TDialogZapisuPliku dialog;
    dialog.Filtr = "Strona sieci web (.html)|*.html";
    dialog.DomyslneRozszerzenie = "html";
    dialog.NazwaPliku = obecna;
    dialog.Folder = std::filesystem::path(obecna).parent_path().string();
    std::string plik;
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;
    const std::filesystem::path wybrany(plik);
    const std::string folder = ZSeparatorem(wybrany.parent_path().string());
    // Stored before the comparison below, so confirming the same file still remembers its folder.
    ZapiszUstawienie(kUstawienie, folder);
    if (plik == obecna)
        return;
    sciezka_->setText(QString::fromStdString(plik));
    nazwaPlikuHTML_ = wybrany.filename().string();
    katalogHTML_ = folder;
    // A newly chosen HTML file takes the picture folder with it, replacing one picked earlier; the
    // relative folder is then empty, which stands for the same folder.
    katalogObrazow_ = katalogHTML_;
    katalog_->setText(QString::fromStdString(katalogObrazow_));
    katalogObrazowWzgledny_.clear();
}

void TF_EksportHTML::cxButtonEdit_KatalogJPGPropertiesButtonClick()
{
    // The chooser does not write the remembered folder: that value is the
    // HTML file's folder, which the next export joins to the file name.
    std::string wybrany;
    if (!WybierzFolder("Wybierz katalog, w którym zostaną zapisane wszystkie bitmapy wydruku tj. mapy, legenda itp.",
                       katalog_->text().toStdString(), wybrany))
        return;
    const std::string f = ZSeparatorem(wybrany);
    if (f == katalog_->text().toStdString())
        return;
    katalog_->setText(QString::fromStdString(f));
    katalogObrazow_ = f;
    katalogObrazowWzgledny_ = KatalogWzgledny(katalogHTML_, katalogObrazow_);
}
