#pragma once
// What a user does to the controls of a window in the tests: a click on a
// button (a check box or radio button at its box), text typed one key per
// character into an edit, an entry of a closed list chosen by keyboard, and
// Esc pressed in a window while the program is busy.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPointer>
#include <QTest>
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
