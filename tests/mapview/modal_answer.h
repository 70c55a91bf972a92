#pragma once
// Answers the first modal window of a type once it is the active one: a
// poll, since a busy machine may take any time to open it.
#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace editingtest {

template <class Window>
std::unique_ptr<QTimer> AnswerModal(std::function<void(Window&)> answer, bool& shown)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(20);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, answer = std::move(answer), &shown] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        t->stop();
        shown = true;
        answer(*window);
    });
    timer->start();
    return timer;
}

} // namespace editingtest
