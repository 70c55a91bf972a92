#pragma once
// The antialiased painter of the overlays over the main map: routes, lines
// and hover labels are drawn with it straight onto the canvas the main
// viewer is painting, after its layers. It holds nothing of the canvas
// between two paints: a drawing pass runs from Rozpocznij to Zakoncz inside
// one paint of the viewer, and outside a paint there is nothing to draw on.
//
// Colours come in as the program's $00BBGGRR values and are kept here as
// opaque ARGB; sizes are screen pixels, font sizes points at the viewer's
// pixels per inch.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <functional>

#include "kernel/gis_types.h"

class QPainter;
class TGIS_Viewer;

// What a drawing step changes and puts back, so that steps do not leak
// their settings into each other.
struct TStylRysowania {
    QRgb KolorPiora = 0;
    float SzerokoscPiora = 1.0f;
    QRgb KolorWypelnienia = 0;
};

class TRysowanieGDIPlus {
public:
    // The control is the viewer to draw on (not owned; nil draws nothing).
    explicit TRysowanieGDIPlus(TGIS_Viewer* kontrolka);
    ~TRysowanieGDIPlus();
    TRysowanieGDIPlus(const TRysowanieGDIPlus&) = delete;
    TRysowanieGDIPlus& operator=(const TRysowanieGDIPlus&) = delete;

    TGIS_Viewer* Kontrolka() const { return kontrolka_; }
    // A painter made before its control was known draws on it from now on.
    void UstawKontrolke(TGIS_Viewer* kontrolka) { kontrolka_ = kontrolka; }
    // The passes draw on `cel` (not owned) in place of the canvas the
    // control is painting, still only while the control paints: the kept
    // picture of the overlays is drawn so. Nil goes back to the control's.
    void UstawCel(QPainter* cel) { cel_ = cel; }
    // Asks the control to paint again. A paint in progress ignores it, so
    // the overlays drawn from a paint never ask for the next one.
    void OdswiezKontrolke() const;
    // The control is painting and can place map points on its canvas (it
    // has layers and a zoom).
    bool KontrolkaMaluje() const;

    // Begins a pass on the canvas the control is painting now: antialiased,
    // a white fill brush, a white pen of width 1, Arial 10 points regular,
    // no alignment, a white text brush. False, with nothing begun, when
    // there is no control or it is not painting.
    bool Rozpocznij();
    // Ends the pass and gives the canvas back as it was found.
    void Zakoncz();
    // The drawing protocol of every overlay: with the control painting, it
    // is locked, the pass begins, `rysuj` draws, the pass ends and the
    // control is unlocked, however the drawing ends.
    void Przebieg(const std::function<void(TGIS_Viewer& kontrolka)>& rysuj);
    bool Rysuje() const { return grafika_ != nullptr; }

    // The opaque ARGB of a colour value; system colours are resolved.
    static QRgb Kolor(TColor kolor);

    void UstawStyl(const TStylRysowania& styl);
    void PobierzStyl(TStylRysowania& styl) const;

    // ---- The objects of the running pass (valid between Rozpocznij and
    // Zakoncz only).
    QPainter& Grafika() const { return *grafika_; }
    QPen& Pioro() { return pioro_; }
    QColor& KolorWypelnienia() { return wypelnienie_; }
    QColor& KolorTekstu() { return tekst_; }
    QFont& Czcionka() { return czcionka_; }
    // The string format as drawText's alignment flags.
    int& FormatTekstu() { return format_; }
    const QString& RodzinaCzcionki() const { return rodzina_; }
    // A font of the painter's family at a size in points.
    QFont CzcionkaPunktowa(double punkty, bool pogrubiona) const;

    // ---- Drawing with the pen, the fill brush or the text brush.
    void RysujLinie(const QPointF& a, const QPointF& b);
    void WypelnijWielokat(const QPointF* punkty, int ile);
    void RysujWielokat(const QPointF* punkty, int ile);
    void WypelnijProstokat(const QRectF& prostokat);
    void RysujProstokat(const QRectF& prostokat);
    // The text in the rectangle by the string format, in the brush's
    // colour and the painter's font, clipped to the rectangle.
    void RysujTekst(const QString& tekst, const QRectF& prostokat, const QColor& pedzel);

private:
    TGIS_Viewer* kontrolka_;
    QPainter* cel_ = nullptr;
    QPainter* grafika_ = nullptr;
    QPen pioro_;
    QColor wypelnienie_;
    QColor tekst_;
    QFont czcionka_;
    int format_ = 0;
    QString rodzina_;
    int ppi_ = 96;
};
