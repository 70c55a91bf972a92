#pragma once
// What a user does to the controls of a window in the tests: a click on a
// button (a check box or radio button at its box), text typed one key per
// character into an edit, an entry of a list chosen by keyboard or with the
// mouse in its drop-down, and Esc pressed in a window while the program is
// busy.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>

namespace uitest {

inline void Kliknij(QAbstractButton* b)
{
    const bool opcja = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, opcja ? QPoint(5, b->height() / 2) : QPoint());
    QApplication::processEvents();
}

// The edit's text replaced by the text typed.
inline void Wpisz(QLineEdit* e, const std::string& tekst)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar znak : QString::fromStdString(tekst))
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(znak), Qt::NoModifier);
    QApplication::processEvents();
}

inline void Wybierz(QComboBox* lista, int wpis)
{
    lista->setFocus();
    QTest::keyClick(lista, Qt::Key_Home);
    for (int i = 0; i < wpis; ++i)
        QTest::keyClick(lista, Qt::Key_Down);
    QApplication::processEvents();
}

// An entry chosen with the mouse, as a user does: a click on the list opens
// its drop-down, a click on the entry there takes it and closes it. False
// (the entry not taken) when the drop-down did not open or close.
inline bool WybierzMysza(QComboBox* lista, int wpis)
{
    QTest::mouseClick(lista, Qt::LeftButton, {}, lista->rect().center());
    QAbstractItemView* widok = lista->view();
    const QModelIndex indeks = lista->model()->index(wpis, lista->modelColumn(), lista->rootModelIndex());
    if (!QTest::qWaitFor([&] { return widok->isVisible() && !widok->visualRect(indeks).isEmpty(); }, 10000))
        return false;
    widok->scrollTo(indeks);
    QWidget* pole = widok->viewport();
    const QPoint punkt = widok->visualRect(indeks).center();
    // The pointer goes to the entry, as it does on a screen: first to the
    // far corner of the drop-down (a release too near the click that
    // opened it would be taken for the end of that click), then onto it.
    const QPoint klik = pole->mapFromGlobal(lista->mapToGlobal(lista->rect().center()));
    const QPoint dol = pole->rect().bottomRight();
    const QPoint naroznik = klik.manhattanLength() > (klik - dol).manhattanLength() ? QPoint(0, 0) : dol;
    for (const QPoint& p : {naroznik, punkt}) {
        QMouseEvent ruch(QEvent::MouseMove, p, pole->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pole, &ruch);
    }
    QTest::mouseClick(pole, Qt::LeftButton, {}, punkt);
    const bool zamknieta = QTest::qWaitFor([&] { return !widok->isVisible(); }, 10000);
    QApplication::processEvents();
    return zamknieta;
}

// Esc pressed in `okno` while the program works: the key comes from the
// window system (where a window blocked by a modal one hears none) the next
// time the program lets events through.
inline void EscWTrakcie(QWindow* okno)
{
    class Klawisz : public QObject {
    public:
        explicit Klawisz(QWindow* w) : okno_(w) {}

    protected:
        void customEvent(QEvent*) override
        {
            if (okno_)
                QTest::keyClick(okno_.data(), Qt::Key_Escape);
            deleteLater();
        }

    private:
        QPointer<QWindow> okno_;
    };
    QCoreApplication::postEvent(new Klawisz(okno), new QEvent(QEvent::User));
}

} // namespace uitest
