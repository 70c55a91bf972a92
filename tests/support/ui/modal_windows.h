#pragma once
// Driving the program's modal windows from a test: a step that runs once a
// modal window of a class shows.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <typeinfo>

namespace uitest {

// Once a modal window of that class shows, hands it to `krok` (which
// closes it). Waits in the event loop of whatever runs modally meanwhile.
template <class Okno>
void NaOknieModalnym(std::function<void(Okno&)> krok, QDeadlineTimer limit = QDeadlineTimer(std::chrono::seconds(60)))
{
    QTimer::singleShot(0, [=] {
        auto* okno = dynamic_cast<Okno*>(QApplication::activeModalWidget());
        if (okno)
            krok(*okno);
        else if (limit.hasExpired())
            ADD_FAILURE() << "no modal " << typeid(Okno).name();
        else
            NaOknieModalnym<Okno>(krok, limit);
    });
}

} // namespace uitest
