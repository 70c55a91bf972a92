#pragma once
// What a user does to the controls of a window in the tests: a click on a
// button (a check box or radio button at its box), text typed one key per
// character into an edit, and an entry of a closed list chosen by keyboard.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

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

} // namespace uitest
