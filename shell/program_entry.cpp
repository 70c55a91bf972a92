/*
 * Runs the program from start-up to its exit code, with the order of construction carrying the
 * rules. The catalogues come first, then the application object, the Qt translation, the model's
 * link to the user interface and last the main window. C++ destroys them in reverse, so the window
 * goes before the services and the application, and the catalogues outlive them all. An exception
 * from the window or the message loop ends in an error box and code 1.
 */
#include "shell/program_entry.h"

#include "crs/crs_catalogue.h"
#include "projections/projection_list.h"
#include "shell/application.h"
#include "shell/localisation.h"
#include "shell/main_window.h"
#include "shell/progress_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// The projection lists and the coordinate system catalogue live for the
// whole run.
class KatalogiOdwzorowan {
public:
    KatalogiOdwzorowan()
    {
        BuildProjectionList();
        BuildCrsCatalogue();
    }
    ~KatalogiOdwzorowan()
    {
        FreeCrsCatalogue();
        FreeProjectionList();
        GisDatumsFree();
    }
    KatalogiOdwzorowan(const KatalogiOdwzorowan&) = delete;
    KatalogiOdwzorowan& operator=(const KatalogiOdwzorowan&) = delete;
};

// The model's boxes and progress go through Qt while the window lives.
class InterfejsUzytkownika {
public:
    // The member uslugi_ is fully built before its address is handed out here, and the destructor
    // withdraws the address before the member is destroyed.
    InterfejsUzytkownika() { SetUiServices(&uslugi_); }
    ~InterfejsUzytkownika() { SetUiServices(nullptr); }
    InterfejsUzytkownika(const InterfejsUzytkownika&) = delete;
    InterfejsUzytkownika& operator=(const InterfejsUzytkownika&) = delete;

private:
    TUslugiProgramu uslugi_;
};

void PokazBladStartu(const std::string& powod)
{
    const std::string tekst = "Nie można uruchomić programu GEVRA.\n" + powod;
    // Standard error is written first because box.exec() blocks until the user closes the box.
    std::fprintf(stderr, "%s\n", tekst.c_str());
    QMessageBox box(QMessageBox::Critical, "GEVRA", QString::fromStdString(tekst), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

std::unique_ptr<QTranslator> ZaladujTlumaczenieQt()
{
    auto tlumaczenie = std::make_unique<QTranslator>();
    if (!tlumaczenie->load(QLocale(QLocale::Polish, QLocale::Poland), "qtbase", "_",
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(tlumaczenie.get()))
        return nullptr;
    return tlumaczenie;
}

int UruchomGEVRA(int argc, char** argv, const std::function<void(TMainForm&)>& poUtworzeniu)
{
    KatalogiOdwzorowan katalogi;
    TAplikacja aplikacja(argc, argv);
    QApplication::setApplicationName("GEVRA");
    QApplication::setOrganizationName("Ostrivo");
    // Kept in a named variable to the end of the run, since a QTranslator takes itself off the
    // application when destroyed.
    const std::unique_ptr<QTranslator> tlumaczenie = ZaladujTlumaczenieQt();
    UstawNazwyKolorow();
    InterfejsUzytkownika interfejs;
    std::vector<std::string> argumenty;
    for (int i = 1; i < argc; ++i)
        argumenty.emplace_back(argv[i]);
    int wynik = 0;
    try {
        // The window lives inside the try block, so it is already destroyed when the handler shows
        // its box, while the application object the box needs still exists.
        TMainForm okno(std::move(argumenty));
        okno.setWindowState(Qt::WindowMaximized);
        okno.show();
        if (poUtworzeniu)
            poUtworzeniu(okno);
        wynik = QApplication::exec();
    } catch (const std::exception& e) {
        // A program that cannot start says why, in a box and on standard
        // error, and ends with an error code instead of aborting.
        PokazBladStartu(e.what());
        wynik = 1;
    }
    return wynik;
}
