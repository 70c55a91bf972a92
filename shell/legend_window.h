#pragma once
// The floating legend of the main map: one collapsible panel per layer of
// the report shown that has a legend, in the layers' order, captioned with
// the layer's name and holding the picture of its legend. It is refilled
// from the report each time the document changes while its command is
// checked; the open panel stays open when its layer keeps its name.
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui_base/tool_window.h"

class QAction;
class TGIS_GDI;
class TMagazynUstawien;
class TPasekBoczny;
class TPozycjaPaska;
class TRaportCollectionItem;

// The picture of one layer's legend, white where nothing is drawn.
class TObrazLegendy : public QWidget {
    Q_OBJECT
public:
    TObrazLegendy(int szerokosc, int wysokosc, QWidget* rodzic);
    ~TObrazLegendy() override;
    // The canvas to draw on, until the drawing ends.
    TGIS_GDI& Plotno() { return *plotno_; }
    void ZakonczRysowanie();
    const QImage& Obraz() const { return obraz_; }

protected:
    void paintEvent(QPaintEvent* zdarzenie) override;

private:
    QImage obraz_;
    std::unique_ptr<TGIS_GDI> plotno_;
};

class TF_Legenda : public TOknoNarzedziowe {
    Q_OBJECT
public:
    // `akcjaPokaz` is A_PokazLegende.
    TF_Legenda(QAction* akcjaPokaz, TMagazynUstawien* ustawienia, QWidget* parent = nullptr);

    static constexpr const char* kSciezkaPolozenia = "F_Legenda";
    // The tallest picture a panel holds; a taller legend is cut there.
    static constexpr int kNajwyzszyObraz = 32767;

    // Rebuilds the panels from the report's layers; none for no report.
    // The panel that was open opens again when a layer of its name still
    // has a legend; no other opens, so with none open all stay closed.
    void PokazLegende(TRaportCollectionItem* raport);
    // Adds a panel of the caption holding a white picture of the height,
    // as wide as the side bar, and answers its canvas; none for a height of
    // 0 or less.
    TGIS_GDI* DodajPozycje(const QString& naglowek, int wysokosc);
    // Fits the panel's scroll box into its area.
    static void UstawPelenRozmiarKontrlokiAfterDrawItem(TPozycjaPaska& pozycja, const QRect& obszar);

    TRaportCollectionItem* AktualnyRaport() const { return raport_; }
    TPasekBoczny* mxSideBarPro_Legenda() const { return pasek_; }
    // The picture of panel i.
    TObrazLegendy* ObrazPozycji(int i) const;

private:
    void NowePlotno(TGIS_GDI& plotno) const;
    int SzerokoscObrazu() const;

    TPasekBoczny* pasek_;
    TRaportCollectionItem* raport_ = nullptr;
};
