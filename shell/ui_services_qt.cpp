/*
 * Shows the program's messages and questions as modal Qt boxes and carries its cursor codes over
 * to Qt's application-wide override cursor. Both dialog calls build their box in
 * UtworzOknoKomunikatu and give it the parent picked by AktywneOknoGlowne. Cursor calls work on
 * Qt's stack, so each UstawKursor needs a matching PrzywrocKursor.
 */
#include "shell/ui_services_qt.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>

namespace {

// Prefers the active main window, then the first visible one, so an active dialog is passed over
// while a main window is on show. The last resort is whatever window is active, which may be null.
QWidget* AktywneOknoGlowne()
{
    if (auto* active = QApplication::activeWindow()) {
        if (auto* main = qobject_cast<QMainWindow*>(active))
            return main;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    }
    return QApplication::activeWindow();
}

Qt::CursorShape KsztaltKursora(TKursor kursor)
{
    switch (kursor) {
    case crHourGlass:
        return Qt::WaitCursor;
    case crSQLWait:
        return Qt::BusyCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crNo:
        return Qt::ForbiddenCursor;
    case crDrag:
        return Qt::DragMoveCursor;
    // Both codes, like any code not listed, end as the arrow.
    case crArrow:
    case crDefault:
        break;
    }
    return Qt::ArrowCursor;
}

// Not an exact inverse: crDefault is set as an arrow and reads back as crArrow, as does any shape
// not listed.
TKursor KursorKsztaltu(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::WaitCursor:
        return crHourGlass;
    case Qt::BusyCursor:
        return crSQLWait;
    case Qt::CrossCursor:
        return crCross;
    case Qt::IBeamCursor:
        return crIBeam;
    case Qt::SizeAllCursor:
        return crSizeAll;
    case Qt::PointingHandCursor:
        return crHandPoint;
    case Qt::ForbiddenCursor:
        return crNo;
    case Qt::DragMoveCursor:
        return crDrag;
    default:
        return crArrow;
    }
}

} // namespace

std::unique_ptr<QMessageBox> UtworzOknoKomunikatu(const TKomunikat& k, QWidget* rodzic)
{
    auto box = std::make_unique<QMessageBox>(rodzic);
    box->setWindowTitle(QString::fromStdString(k.Tytul));
    box->setText(QString::fromStdString(k.Tekst));
    // Markup in the text is shown literally; Qt's automatic detection could otherwise render it as
    // rich text.
    box->setTextFormat(Qt::PlainText);
    switch (k.Ikona) {
    case TIkonaKomunikatu::Ostrzezenie:
        box->setIcon(QMessageBox::Warning);
        break;
    case TIkonaKomunikatu::Informacja:
        box->setIcon(QMessageBox::Information);
        break;
    case TIkonaKomunikatu::Pytanie:
        box->setIcon(QMessageBox::Question);
        break;
    }
    if (k.Przyciski == TPrzyciskiKomunikatu::TakNie) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(k.PrzyciskDomyslny == TPrzyciskKomunikatu::Tak ? QMessageBox::Yes : QMessageBox::No);
        // Escape or closing the box counts as No, so ZadajPytanie then answers false.
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    }
    return box;
}

void QtUiServices::PokazKomunikat(const TKomunikat& komunikat)
{
    UtworzOknoKomunikatu(komunikat, AktywneOknoGlowne())->exec();
}

bool QtUiServices::ZadajPytanie(const TKomunikat& komunikat)
{
    return UtworzOknoKomunikatu(komunikat, AktywneOknoGlowne())->exec() == QMessageBox::Yes;
}

TKursor QtUiServices::AktualnyKursor()
{
    const QCursor* cursor = QApplication::overrideCursor();
    // crDefault here means that no override is set, whereas an overriding arrow gives crArrow.
    return cursor ? KursorKsztaltu(cursor->shape()) : crDefault;
}

void QtUiServices::UstawKursor(TKursor kursor)
{
    QApplication::setOverrideCursor(QCursor(KsztaltKursora(kursor)));
}

// The cursor argument is ignored, and with an empty stack the call does nothing.
void QtUiServices::PrzywrocKursor(TKursor)
{
    // The override cursors form a stack: popping the one UstawKursor pushed
    // brings back whatever was shown before, the saved one included.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
