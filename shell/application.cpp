#include "shell/application.h"

#include "model/base/ui_services.h"

#include <exception>
#include <string>

TAplikacja::TAplikacja(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAplikacja::notify(QObject* odbiorca, QEvent* zdarzenie)
{
    return DostarczBezWyjatku([&] { return QApplication::notify(odbiorca, zdarzenie); });
}

bool TAplikacja::DostarczBezWyjatku(const std::function<bool()>& dostarcz)
{
    std::string blad;
    try {
        return dostarcz();
    } catch (const std::exception& e) {
        blad = e.what();
    } catch (...) {
        blad = "Nieznany błąd.";
    }
    // Shown once the handler's frames are gone, since the box runs a loop
    // of its own.
    try {
        ZapiszWLogu("Nieobsłużony błąd: " + blad);
        PokazBlad(blad);
    } catch (...) {
        // Nothing is left to tell the user with; the program goes on.
    }
    return false;
}
