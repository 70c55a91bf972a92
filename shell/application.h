#pragma once
// The program's application object. Every handler of the program catches
// what it can raise; whatever still leaves one reaches the loop here, is
// shown as an error and ends only the event that raised it: the windows and
// the user's unsaved work stay.
#include <QApplication>

#include <functional>

class TAplikacja : public QApplication {
public:
    TAplikacja(int& argc, char** argv);

    bool notify(QObject* odbiorca, QEvent* zdarzenie) override;

    // Runs the delivery of one event; what it raises is logged and shown,
    // and the event counts as not handled.
    static bool DostarczBezWyjatku(const std::function<bool()>& dostarcz);
};
