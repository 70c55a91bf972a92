#include "shell/program_entry.h"

#include "crs/crs_catalogue.h"
#include "projections/projection_list.h"
#include "shell/localisation.h"
#include "shell/main_window.h"
#include "shell/progress_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    InterfejsUzytkownika() { SetUiServices(&uslugi_); }
    ~InterfejsUzytkownika() { SetUiServices(nullptr); }
    InterfejsUzytkownika(const InterfejsUzytkownika&) = delete;
    InterfejsUzytkownika& operator=(const InterfejsUzytkownika&) = delete;

private:
    TUslugiProgramu uslugi_;
};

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
    QApplication aplikacja(argc, argv);
    QApplication::setApplicationName("GEVRA");
    QApplication::setOrganizationName("Ostrivo");
    const std::unique_ptr<QTranslator> tlumaczenie = ZaladujTlumaczenieQt();
    UstawNazwyKolorow();
    InterfejsUzytkownika interfejs;
    std::vector<std::string> argumenty;
    for (int i = 1; i < argc; ++i)
        argumenty.emplace_back(argv[i]);
    int wynik = 0;
    {
        TMainForm okno(std::move(argumenty));
        okno.setWindowState(Qt::WindowMaximized);
        okno.show();
        if (poUtworzeniu)
            poUtworzeniu(okno);
        wynik = QApplication::exec();
    }
    return wynik;
}
