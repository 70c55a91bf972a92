#include "shell/progress_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

const char* const kPliki[TF_Progress::kLiczbaRodzajow] = {
    ":/progress/ladowanie_petla.gif", ":/progress/ladowanie_kroki.gif",  ":/progress/rysowanie_petla.gif",
    ":/progress/rysowanie_kroki.gif", ":/progress/obliczanie_petla.gif", ":/progress/obliczanie_kroki.gif",
};
const char* const kNazwy[TF_Progress::kLiczbaRodzajow] = {
    "JvGIFAnimator_LadowanieNieskonczone",  "JvGIFAnimator_LadowanieSkonczone",
    "JvGIFAnimator_RysowanieNieskonczone",  "JvGIFAnimator_RysowanieSkonczone",
    "JvGIFAnimator_ObliczanieNieskonczone", "JvGIFAnimator_ObliczanieSkonczone",
};
constexpr int kKrokiProcentowe = 20; // 0 to 100 percent in steps of 5
// Within the card of every picture, below the drawing: in the looping
// pictures where the stepped ones have their bar, in those above the bar.
constexpr QRect kWskazowkaPetli(20, 222, 210, 24);
constexpr QRect kWskazowkaKrokow(20, 202, 210, 24);
// The looping pictures' frame time.
constexpr int kCzasKlatki = 90;

} // namespace

// The pictures live in the static shell library, whose resources are
// registered only when asked for; the call must stand outside any namespace.
static void InicjujZasoby() { Q_INIT_RESOURCE(progress_window); }

TF_Progress::TF_Progress(QWidget* parent) : TGF_Form(parent)
{
    InicjujZasoby();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The window's grey is made transparent: only the picture shows.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    UstawCentrowanie(true);
    for (int i = 0; i < kLiczbaRodzajow; ++i) {
        animacje_[i] = new QMovie(kPliki[i], QByteArray(), this);
        animacje_[i]->setCacheMode(QMovie::CacheAll);
        obrazy_[i] = new QLabel(this);
        obrazy_[i]->setObjectName(kNazwy[i]);
        obrazy_[i]->setMovie(animacje_[i]);
        obrazy_[i]->setGeometry(0, 0, 250, 283);
        obrazy_[i]->hide();
    }
    // The line on Esc, placed for the picture at each start.
    wskazowka_ = new QLabel("Esc przerywa oczekiwanie", this);
    wskazowka_->setObjectName("L_Przerwanie");
    wskazowka_->setAlignment(Qt::AlignCenter);
    wskazowka_->setStyleSheet("color: rgb(31, 59, 115); font-weight: bold;");
    wskazowka_->hide();
    resize(250, 283);
}

TF_Progress::~TF_Progress()
{
    for (QMovie* m : animacje_)
        m->stop();
}

QMovie* TF_Progress::Animacja(int rodzaj) const
{
    return rodzaj >= 0 && rodzaj < kLiczbaRodzajow ? animacje_[rodzaj] : nullptr;
}

QLabel* TF_Progress::Obraz(int rodzaj) const
{
    return rodzaj >= 0 && rodzaj < kLiczbaRodzajow ? obrazy_[rodzaj] : nullptr;
}

void TF_Progress::Przetworz() { QCoreApplication::processEvents(); }

void TF_Progress::Rozpocznij(int rodzaj, int maksimum, bool klepsydra)
{
    if (klepsydra && !klepsydra_)
        klepsydra_.emplace(crHourGlass);
    if (rodzaj < 0 || rodzaj >= kLiczbaRodzajow)
        rodzaj = LadowanieNieskonczone;
    for (int i = 0; i < kLiczbaRodzajow; ++i) {
        if (i == rodzaj)
            continue;
        animacje_[i]->stop();
        obrazy_[i]->hide();
    }
    rodzaj_ = rodzaj;
    maksimum_ = maksimum;
    QMovie* m = animacje_[rodzaj];
    QLabel* obraz = obrazy_[rodzaj];
    m->jumpToFrame(0);
    const QSize rozmiar = m->currentImage().isNull() ? QSize(250, 283) : m->currentImage().size();
    obraz->setGeometry(QRect(QPoint(0, 0), rozmiar));
    resize(rozmiar);
    obraz->show();
    if (rodzaj % 2 == 0) {
        m->start();
    } else {
        m->stop();
        m->jumpToFrame(0);
    }
    if (!trwa_) {
        // Whether this operation listens for Esc shows at its first question.
        wskazowka_->hide();
        czas_.start();
    }
    wskazowka_->setGeometry(rodzaj % 2 == 0 ? kWskazowkaPetli : kWskazowkaKrokow);
    wskazowka_->raise();
    trwa_ = true;
    if (ustapienia_ == 0)
        PokazNadOknemModalnym();
    Przetworz();
}

void TF_Progress::PokazNadOknemModalnym()
{
    // A window blocked by a modal one gets no key at all, and the print
    // window and the wizards run modally: the window stands for the modal
    // window's own, above it and not blocked by it.
    QWidget* modalne = QApplication::activeModalWidget();
    create();
    if (QWindow* okno = windowHandle())
        okno->setTransientParent(modalne && modalne != this ? modalne->windowHandle() : nullptr);
    show();
}

void TF_Progress::Nasluchuje()
{
    if (!trwa_)
        return;
    if (wskazowka_->isHidden())
        wskazowka_->show();
    QMovie* m = animacje_[rodzaj_];
    if (rodzaj_ % 2 == 0 && m->frameCount() > 0)
        m->jumpToFrame(static_cast<int>(czas_.elapsed() / kCzasKlatki % m->frameCount()));
}

void TF_Progress::Ustap(bool ustap)
{
    ustapienia_ = std::max(0, ustapienia_ + (ustap ? 1 : -1));
    if (ustap)
        hide();
    else if (ustapienia_ == 0 && trwa_)
        PokazNadOknemModalnym();
}

int TF_Progress::KlatkaDlaPozycji(int pozycja, int maksimum)
{
    if (maksimum == 0)
        return 0;
    // Halves go to the even frame, as the program has always rounded.
    const double klatka = std::nearbyint(double(pozycja) / double(maksimum) * 100.0 / 5.0);
    return static_cast<int>(std::clamp(klatka, 0.0, double(kKrokiProcentowe)));
}

void TF_Progress::UstawPozycje(int pozycja)
{
    QMovie* m = animacje_[rodzaj_];
    const int klatka = KlatkaDlaPozycji(pozycja, maksimum_);
    m->jumpToFrame(std::min(klatka, std::max(0, m->frameCount() - 1)));
    Przetworz();
}

void TF_Progress::Zakoncz()
{
    klepsydra_.reset();
    trwa_ = false;
    hide();
    wskazowka_->hide();
    animacje_[rodzaj_]->stop();
    Przetworz();
}

TUslugiProgramu::TUslugiProgramu() = default;
TUslugiProgramu::~TUslugiProgramu() = default;

void TUslugiProgramu::RozpocznijPostep(int rodzaj, int maksimum)
{
    if (!okno_) {
        okno_ = std::make_unique<TF_Progress>();
        for (int i = 0; i < ustapienia_; ++i)
            okno_->Ustap(true);
    }
    okno_->Rozpocznij(rodzaj, maksimum, true);
}

bool TUslugiProgramu::PrzerwanieZadane()
{
    if (okno_)
        okno_->Nasluchuje();
    return QtUiServices::PrzerwanieZadane();
}

void TUslugiProgramu::UstapKomunikatowi(bool ustap)
{
    ustapienia_ += ustap ? 1 : -1;
    if (okno_)
        okno_->Ustap(ustap);
}

void TUslugiProgramu::UstawPostep(int pozycja)
{
    if (okno_)
        okno_->UstawPozycje(pozycja);
}

void TUslugiProgramu::ZakonczPostep()
{
    if (okno_)
        okno_->Zakoncz();
}
