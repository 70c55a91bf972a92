#include "ui_base/ui_services_qt.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMainWindow>
#include <QSettings>

namespace {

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
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::BusyCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crArrow:
    case crDefault: break;
    }
    return Qt::ArrowCursor;
}

TKursor KursorKsztaltu(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::WaitCursor: return crHourGlass;
    case Qt::BusyCursor: return crSQLWait;
    case Qt::CrossCursor: return crCross;
    case Qt::IBeamCursor: return crIBeam;
    case Qt::SizeAllCursor: return crSizeAll;
    case Qt::PointingHandCursor: return crHandPoint;
    case Qt::ForbiddenCursor: return crNo;
    case Qt::DragMoveCursor: return crDrag;
    default: return crArrow;
    }
}

} // namespace

std::unique_ptr<QMessageBox> UtworzOknoKomunikatu(const TKomunikat& k, QWidget* rodzic)
{
    auto box = std::make_unique<QMessageBox>(rodzic);
    box->setWindowTitle(QString::fromStdString(k.Tytul));
    box->setText(QString::fromStdString(k.Tekst));
    box->setTextFormat(Qt::PlainText);
    switch (k.Ikona) {
    case TIkonaKomunikatu::Ostrzezenie: box->setIcon(QMessageBox::Warning); break;
    case TIkonaKomunikatu::Informacja: box->setIcon(QMessageBox::Information); break;
    case TIkonaKomunikatu::Pytanie: box->setIcon(QMessageBox::Question); break;
    }
    if (k.Przyciski == TPrzyciskiKomunikatu::TakNie) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(k.PrzyciskDomyslny == TPrzyciskKomunikatu::Tak ? QMessageBox::Yes : QMessageBox::No);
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
    return cursor ? KursorKsztaltu(cursor->shape()) : crDefault;
}

void QtUiServices::UstawKursor(TKursor kursor) { QApplication::setOverrideCursor(QCursor(KsztaltKursora(kursor))); }

void QtUiServices::PrzywrocKursor(TKursor)
{
    // The override cursors form a stack: popping the one UstawKursor pushed
    // brings back whatever was shown before, the saved one included.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

QString FiltrDialogu(const std::string& filtr)
{
    const QStringList czesci = QString::fromStdString(filtr).split('|');
    QStringList wynik;
    for (qsizetype i = 0; i + 1 < czesci.size(); i += 2) {
        const QString wzorce = QString(czesci[i + 1]).replace(';', ' ');
        wynik << (czesci[i].contains('(') ? czesci[i] : czesci[i] + " (" + wzorce + ")");
    }
    return wynik.join(";;");
}

bool QtUiServices::WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik)
{
    QFileDialog okno(AktywneOknoGlowne(), QString::fromStdString(dialog.Tytul), QString::fromStdString(dialog.Folder),
                     FiltrDialogu(dialog.Filtr));
    okno.setAcceptMode(QFileDialog::AcceptSave);
    okno.setDefaultSuffix(QString::fromStdString(dialog.DomyslneRozszerzenie));
    if (!dialog.NazwaPliku.empty())
        okno.selectFile(QString::fromStdString(dialog.NazwaPliku));
    if (okno.exec() != QDialog::Accepted || okno.selectedFiles().isEmpty())
        return false;
    plik = okno.selectedFiles().front().toStdString();
    return true;
}

namespace {

// The program's settings path as a key: "\A\B" -> "A/B".
QString KluczUstawienia(const std::string& sciezka)
{
    return QString::fromStdString(sciezka).replace('\\', '/').split('/', Qt::SkipEmptyParts).join('/');
}

} // namespace

std::string QtUiServices::OdczytajUstawienie(const std::string& sciezka)
{
    const QVariant wartosc = QSettings("Ostrivo", "GEVRA").value(KluczUstawienia(sciezka));
    return wartosc.typeId() == QMetaType::QString ? wartosc.toString().toStdString() : std::string();
}

void QtUiServices::ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc)
{
    QSettings("Ostrivo", "GEVRA").setValue(KluczUstawienia(sciezka), QString::fromStdString(wartosc));
}
