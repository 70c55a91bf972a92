/*
 * Draws the legends of a report's layers into off-screen images and stacks them as collapsible
 * panels in a side bar. PokazLegende drives it: it measures a layer's legend on a scratch canvas,
 * has DodajPozycje make a panel whose picture has that height, lets the drawing code paint on the
 * picture's canvas and then ends the drawing. Measuring and drawing share the font of NowePlotno
 * and the width of SzerokoscObrazu, because a height measured with others would not fit what is
 * drawn. A new panel carries UstawPelenRozmiarKontrlokiAfterDrawItem as its callback, which fits
 * the scroll box to the panel.
 */
#include "shell/legend_window.h"

#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>

#include "kernel/gdi.h"
#include "maps/legend_drawing.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "ui_base/shell_log.h"
#include "shell/side_bar.h"

// Both sides are raised to at least 1, because an image with a zero side is null and cannot be
// drawn on. The image is declared before the canvas that holds its address, so the canvas is
// destroyed first.
TObrazLegendy::TObrazLegendy(int szerokosc, int wysokosc, QWidget* rodzic)
    : QWidget(rodzic), obraz_(std::max(szerokosc, 1), std::max(wysokosc, 1), QImage::Format_RGB32)
{
    obraz_.fill(Qt::white);
    plotno_ = std::make_unique<TGIS_GDI>(&obraz_);
    resize(obraz_.size());
}

// Defaulted here and not in the header, which just forward-declares TGIS_GDI: the unique_ptr needs
// the complete type to delete it.
TObrazLegendy::~TObrazLegendy() = default;

void TObrazLegendy::ZakonczRysowanie()
{
    plotno_->End();
    update();
}

void TObrazLegendy::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, obraz_);
}

TF_Legenda::TF_Legenda(QAction* akcjaPokaz, TMagazynUstawien* ustawienia, QWidget* parent)
    : TOknoNarzedziowe(akcjaPokaz, ustawienia, kSciezkaPolozenia, parent)
{
    setObjectName("F_Legenda");
    setWindowTitle("Legenda");
    pasek_ = new TPasekBoczny(this);
    pasek_->setObjectName("mxSideBarPro_Legenda");
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(pasek_);
    // Start values, set before PrzywrocPolozenie so that a placement it restores wins.
    resize(253, 452);
    move(68, 304);
    PrzywrocPolozenie();
    // Lays the bar out at once: PokazLegende may run before the window is first shown, and
    // SzerokoscObrazu needs the bar's real width by then.
    uklad->activate();
}

void TF_Legenda::NowePlotno(TGIS_GDI& plotno) const
{
    // The pictures' own font, for measuring and drawing alike.
    plotno.Font.SetName("Arial");
    plotno.Font.SetStyle(0);
    plotno.Font.SetSize(8);
    plotno.Font.SetColor(0);
}

int TF_Legenda::SzerokoscObrazu() const
{
    // As wide as the panel shows it (its scroll box 2 pixels narrower than
    // the panel's area, the picture 4 narrower still): a legend drawn wider
    // than that loses its right edge, and its texts cannot be fitted.
    return std::max(pasek_->SzerokoscObszaru() - 6, 1);
}

TObrazLegendy* TF_Legenda::ObrazPozycji(int i) const
{
    if (i < 0 || i >= pasek_->Liczba())
        return nullptr;
    QScrollArea* pudelko = qobject_cast<QScrollArea*>(pasek_->Pozycja(i)->Kontrolka());
    return pudelko ? qobject_cast<TObrazLegendy*>(pudelko->widget()) : nullptr;
}

TGIS_GDI* TF_Legenda::DodajPozycje(const QString& naglowek, int wysokosc)
{
    if (wysokosc <= 0)
        return nullptr;
    TPozycjaPaska* pozycja = pasek_->Dodaj(naglowek);
    auto* pudelko = new QScrollArea;
    pudelko->setFrameShape(QFrame::NoFrame);
    QPalette biala = pudelko->palette();
    biala.setColor(QPalette::Window, Qt::white);
    pudelko->setPalette(biala);
    pudelko->setBackgroundRole(QPalette::Window);
    pudelko->setAutoFillBackground(true);
    pudelko->setWidgetResizable(false);
    pozycja->UstawKontrolke(pudelko);
    // The scroll box takes ownership of this picture below. A height of 40000 gives a picture
    // 32767 high.
    auto* obraz = new TObrazLegendy(SzerokoscObrazu(), std::min(wysokosc, kNajwyzszyObraz), nullptr);
    pudelko->setWidget(obraz);
    pudelko->setGeometry(1, 0, pasek_->width(), wysokosc);
    pozycja->PoRysowaniu = &TF_Legenda::UstawPelenRozmiarKontrlokiAfterDrawItem;
    NowePlotno(obraz->Plotno());
    return &obraz->Plotno();
}

void TF_Legenda::UstawPelenRozmiarKontrlokiAfterDrawItem(TPozycjaPaska& pozycja, const QRect& obszar)
{
    QWidget* pudelko = pozycja.Kontrolka();
    if (!pudelko)
        return;
    // For an area 240 wide and 107 high the box becomes 238 by 100 at x 1, and a change of width
    // makes the picture 234 wide, the same 240 - 6 that SzerokoscObrazu answers.
    const int w = obszar.width(), h = obszar.height();
    if (pudelko->width() != w - 2) {
        pudelko->resize(w - 2, pudelko->height());
        auto* przewijane = qobject_cast<QScrollArea*>(pudelko);
        if (QWidget* obraz = przewijane ? przewijane->widget() : nullptr)
            obraz->resize(pudelko->width() - 4, obraz->height());
    }
    pudelko->move(1, pudelko->y());
    if (pudelko->height() != h - 7)
        pudelko->resize(pudelko->width(), h - 7);
}

void TF_Legenda::PokazLegende(TRaportCollectionItem* raport)
{
    // The caption is copied before Wyczysc, since the index of the open panel means nothing once
    // the panels are rebuilt.
    QString otwarty;
    if (pasek_->Otwarta() >= 0)
        otwarty = pasek_->Pozycja(pasek_->Otwarta())->Naglowek();
    pasek_->Wyczysc();
    raport_ = raport;
    if (!raport)
        return;
    // Built out of sight; the bar shows again however the building ends.
    pasek_->setUpdatesEnabled(false);
    struct Pokaz {
        QWidget* w;
        ~Pokaz() { w->setUpdatesEnabled(true); }
    } pokaz{pasek_};
    QImage miara(SzerokoscObrazu(), 10, QImage::Format_RGB32);
    miara.fill(Qt::white);
    TGIS_GDI plotnoMiary(&miara);
    NowePlotno(plotnoMiary);
    int doOtwarcia = -1;
    TWarstwaCollection* warstwy = raport->GetWarstwy();
    for (int i = 0; warstwy && i < warstwy->Count(); ++i) {
        TWarstwaCollectionItem* warstwa = warstwy->PobierzWarstwe(i);
        const QString nazwa = QString::fromStdString(warstwa->GetNazwa());
        try {
            const int wysokosc = TLegendaFunkcjeRysujace::WysokoscLegendy(warstwa, plotnoMiary);
            if (wysokosc <= 0)
                continue;
            TGIS_GDI* plotno = DodajPozycje(nazwa, wysokosc);
            TLegendaFunkcjeRysujace::RysujLegende(warstwa, *plotno);
            ObrazPozycji(pasek_->Liczba() - 1)->ZakonczRysowanie();
        } catch (const std::exception& e) {
            // One layer's broken data costs its own picture only.
            ZapiszBladPowloki("Legenda warstwy \"" + warstwa->GetNazwa() + "\": " + e.what());
            if (TObrazLegendy* obraz = ObrazPozycji(pasek_->Liczba() - 1))
                obraz->ZakonczRysowanie();
        }
        // The last panel is checked by its caption because a layer that failed before DodajPozycje
        // has no panel of its own. Of several layers with the remembered name the last one is
        // opened.
        if (!otwarty.isEmpty() && nazwa == otwarty && pasek_->Liczba() > 0 &&
            pasek_->Pozycja(pasek_->Liczba() - 1)->Naglowek() == nazwa)
            doOtwarcia = pasek_->Liczba() - 1;
    }
    if (doOtwarcia >= 0)
        pasek_->Otworz(doOtwarcia);
}
