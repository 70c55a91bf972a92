#include "ui_base/ui_services_qt.h"

#include "platform/scope_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

namespace {

// The window the user works in: a box or dialog opened over it stands
// above it (a wizard or the print window runs modally over the main
// window, which a box of its own would otherwise open behind).
QWidget* AktywneOknoGlowne()
{
    if (QWidget* modalne = QApplication::activeModalWidget(); modalne && modalne->isVisible())
        return modalne;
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

// Room the box keeps for its caption, margins and buttons.
constexpr int kMiejsceNaPrzyciski = 160;

// A text taller than the screen (a list of many fields) scrolls inside the
// box, so that the box fits the screen and its buttons stay within reach.
void ZmiescNaEkranie(QMessageBox& box, QWidget* rodzic)
{
    const QScreen* ekran = rodzic && rodzic->screen() ? rodzic->screen() : QGuiApplication::primaryScreen();
    auto* etykieta = box.findChild<QLabel*>("qt_msgbox_label");
    auto* siatka = qobject_cast<QGridLayout*>(box.layout());
    if (!ekran || !etykieta || !siatka)
        return;
    const QRect wolne = ekran->availableGeometry();
    // The width QMessageBox wraps a long text at.
    const int szerokosc = std::min(wolne.width() / 2, 500);
    const int wysokosc =
        etykieta->fontMetrics().boundingRect(QRect(0, 0, szerokosc, 1 << 20), Qt::TextWordWrap, box.text()).height();
    const int najwyzej = std::max(wolne.height() - kMiejsceNaPrzyciski, 100);
    if (wysokosc <= najwyzej)
        return;
    const int indeks = siatka->indexOf(etykieta);
    int wiersz = 0, kolumna = 0, wierszy = 1, kolumn = 1;
    siatka->getItemPosition(indeks, &wiersz, &kolumna, &wierszy, &kolumn);
    siatka->removeWidget(etykieta);
    auto* przewijanie = new QScrollArea(&box);
    przewijanie->setObjectName("PrzewijanyTekst");
    przewijanie->setFrameShape(QFrame::NoFrame);
    przewijanie->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    etykieta->setWordWrap(true);
    przewijanie->setWidget(etykieta);
    przewijanie->setWidgetResizable(true);
    przewijanie->setFixedHeight(najwyzej);
    przewijanie->setMinimumWidth(szerokosc + przewijanie->verticalScrollBar()->sizeHint().width());
    siatka->addWidget(przewijanie, wiersz, kolumna, wierszy, kolumn);
}

// The program's texts break lines the Windows way ("\r\n") or with a lone
// "\r", which a plain-text label does not break at: its sentences would run
// together. Each break, of one character or a pair, becomes one "\n".
QString PodzialyWierszy(const std::string& tekst)
{
    const QString q = QString::fromStdString(tekst);
    QString wynik;
    wynik.reserve(q.size());
    for (qsizetype i = 0; i < q.size(); ++i) {
        const QChar c = q[i];
        if (c != u'\r' && c != u'\n') {
            wynik += c;
            continue;
        }
        wynik += u'\n';
        if (i + 1 < q.size() && (q[i + 1] == u'\r' || q[i + 1] == u'\n') && q[i + 1] != c)
            ++i;
    }
    return wynik;
}

} // namespace

std::unique_ptr<QMessageBox> UtworzOknoKomunikatu(const TKomunikat& k, QWidget* rodzic)
{
    auto box = std::make_unique<QMessageBox>(rodzic);
    box->setWindowTitle(QString::fromStdString(k.Tytul));
    box->setText(PodzialyWierszy(k.Tekst));
    box->setTextFormat(Qt::PlainText);
    switch (k.Ikona) {
    case TIkonaKomunikatu::Ostrzezenie: box->setIcon(QMessageBox::Warning); break;
    case TIkonaKomunikatu::Informacja: box->setIcon(QMessageBox::Information); break;
    case TIkonaKomunikatu::Pytanie: box->setIcon(QMessageBox::Question); break;
    }
    // The buttons speak Polish with the rest of the box, translation of
    // Qt's own texts installed or not.
    if (k.Przyciski == TPrzyciskiKomunikatu::TakNie) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->button(QMessageBox::Yes)->setText("Tak");
        box->button(QMessageBox::No)->setText("Nie");
        box->setDefaultButton(k.PrzyciskDomyslny == TPrzyciskKomunikatu::Tak ? QMessageBox::Yes : QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText("OK");
        box->setDefaultButton(QMessageBox::Ok);
    }
    ZmiescNaEkranie(*box, rodzic);
    return box;
}

int QtUiServices::Wykonaj(QDialog& okno)
{
    UstapKomunikatowi(true);
    const ScopeExit wroc([this] { UstapKomunikatowi(false); });
    return okno.exec();
}

void QtUiServices::PokazKomunikat(const TKomunikat& komunikat)
{
    Wykonaj(*UtworzOknoKomunikatu(komunikat, AktywneOknoGlowne()));
}

bool QtUiServices::ZadajPytanie(const TKomunikat& komunikat)
{
    return Wykonaj(*UtworzOknoKomunikatu(komunikat, AktywneOknoGlowne())) == QMessageBox::Yes;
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

bool QtUiServices::PokazDialogPliku(QFileDialog& okno, const std::string& nazwaPliku, std::string& plik)
{
    if (!nazwaPliku.empty())
        okno.selectFile(QString::fromStdString(nazwaPliku));
    if (Wykonaj(okno) != QDialog::Accepted || okno.selectedFiles().isEmpty())
        return false;
    plik = okno.selectedFiles().front().toStdString();
    return true;
}

bool QtUiServices::WybierzPlikDoZapisu(const TDialogZapisuPliku& dialog, std::string& plik)
{
    QFileDialog okno(AktywneOknoGlowne(), QString::fromStdString(dialog.Tytul), QString::fromStdString(dialog.Folder),
                     FiltrDialogu(dialog.Filtr));
    okno.setAcceptMode(QFileDialog::AcceptSave);
    okno.setDefaultSuffix(QString::fromStdString(dialog.DomyslneRozszerzenie));
    return PokazDialogPliku(okno, dialog.NazwaPliku, plik);
}

bool QtUiServices::WybierzPlikDoOtwarcia(const TDialogOtwarciaPliku& dialog, std::string& plik)
{
    QFileDialog okno(AktywneOknoGlowne(), QString::fromStdString(dialog.Tytul), QString::fromStdString(dialog.Folder),
                     FiltrDialogu(dialog.Filtr));
    okno.setAcceptMode(QFileDialog::AcceptOpen);
    okno.setFileMode(QFileDialog::ExistingFile);
    return PokazDialogPliku(okno, dialog.NazwaPliku, plik);
}

bool QtUiServices::WybierzFolder(const std::string& opis, const std::string& folder, std::string& wybrany)
{
    QFileDialog okno(AktywneOknoGlowne(), QString::fromStdString(opis), QString::fromStdString(folder));
    okno.setFileMode(QFileDialog::Directory);
    okno.setOption(QFileDialog::ShowDirsOnly, true);
    return PokazDialogPliku(okno, {}, wybrany);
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

namespace {

// While a wait is polled: the user's input other than Esc, and timers, are
// dropped, so that nothing starts in the middle of the wait; painting goes
// on.
class FiltrOczekiwania : public QObject {
public:
    bool Esc = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                Esc = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
        case QEvent::Timer: return true;
        default: return false;
        }
    }
};

} // namespace

bool QtUiServices::PrzerwanieZadane()
{
    if (!qApp)
        return false;
    FiltrOczekiwania filtr;
    qApp->installEventFilter(&filtr);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(&filtr);
    return filtr.Esc;
}
