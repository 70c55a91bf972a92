/*
 * Lays out, paints and hit-tests the two picking surfaces. A mouse event is turned into a cell, an
 * intensity or a hue, saturation and luminance; the state changes, a repaint is asked for and
 * Changed goes out, while the public setters change the state without the signal. The hexagon
 * stores its cells once and works out their colours on demand, so a new intensity needs no new
 * layout. The other surface keeps two images: the plane, which depends only on the size, and the
 * bar, which must be rebuilt whenever hue or saturation changes.
 */
#include "shell/colour_surfaces.h"

#include "kernel/gdi.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Red goes into the lowest byte, the reverse of Qt's own order, and alpha is dropped: red 255,
// green 128, blue 0 gives $000080FF.
std::uint32_t DoKoloru(const QColor& c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// Hue 1 is hue 0 again; Qt takes hues below 1.
QColor ZHsl(double barwa, double nasycenie, double jasnosc)
{
    // fmod keeps the sign: -0.25 stays -0.25 and is then lifted to 0.75.
    double h = std::fmod(barwa, 1.0);
    if (h < 0)
        h += 1.0;
    return QColor::fromHslF(float(h), float(std::clamp(nasycenie, 0.0, 1.0)), float(std::clamp(jasnosc, 0.0, 1.0)));
}

int Ulamek(double v, int skala) { return int(std::lround(std::clamp(v, 0.0, 1.0) * skala)); }

} // namespace

QString TekstPodpowiedziKoloru(const QString& wzor, std::uint32_t kolor)
{
    const QColor c = GisQColor(kolor);
    // Qt gives a grey the hue -1; the hint shows 0.
    const int barwa = std::max(0, c.hslHue());
    QString tekst = wzor;
    // "%hex" must go before "%h", which would otherwise match its first two characters and leave
    // "ex" behind. The texts put in hold no percent sign, so a later replacement cannot hit an
    // earlier one.
    tekst.replace("%hex", QString::asprintf("%02X%02X%02X", c.red(), c.green(), c.blue()));
    tekst.replace("%h", QString::number(barwa));
    tekst.replace("%s", QString::number(c.hslSaturation()));
    tekst.replace("%l", QString::number(c.lightness()));
    tekst.replace("%r", QString::number(c.red()));
    tekst.replace("%g", QString::number(c.green()));
    tekst.replace("%b", QString::number(c.blue()));
    return tekst;
}

// ------------------------------------------------------------------ hexagon

THexaColorPicker::THexaColorPicker(QWidget* parent) : QWidget(parent)
{
    setFixedSize(204, 206);
    setMouseTracking(true);
    // The layout reads width(), so the size has to be fixed first.
    Rozmiesc();
}

// Pointy-top cells in axial co-ordinates, ring by ring from the centre,
// then a row of greys under the hexagon; the intensity bar on the right.
void THexaColorPicker::Rozmiesc()
{
    komorki_.clear();
    // The 18 pixels on the right are left for the intensity bar. At width 204 that leaves 186 for
    // 13 cells across; 186 / (13 * 1.732) is 8.26, so the radius is 8 and the step between
    // neighbours about 13.86. The centre falls at (93, 80), which puts the hexagon between y 0 and
    // 160.
    const double szerokosc = width() - 18;
    promien_ = std::floor(szerokosc / ((2 * kPierscienie + 1) * std::sqrt(3.0)));
    const double krok = promien_ * std::sqrt(3.0);
    const QPointF srodek(szerokosc / 2, promien_ * (1.5 * kPierscienie + 1));
    for (int pierscien = 0; pierscien <= kPierscienie; ++pierscien) {
        for (int r = -pierscien; r <= pierscien; ++r) {
            for (int q = -pierscien; q <= pierscien; ++q) {
                // The largest of the three absolute values is the cell's distance from the centre:
                // q = 2, r = -1 gives 2, 1 and 1, so it belongs to ring 2. The loops run over a
                // whole square and this test keeps only the ring, which sets the order of the cell
                // indexes.
                if (std::max({std::abs(q), std::abs(r), std::abs(q + r)}) != pierscien)
                    continue;
                Komorka k;
                k.srodek = srodek + QPointF(krok * (q + r / 2.0), promien_ * 1.5 * r);
                // Screen y grows downwards, so it is negated to make the hue run anticlockwise
                // from the right. A cell straight below the centre has the angle -90 degrees, thus
                // -0.25, which becomes 0.75.
                const double kat = std::atan2(-(k.srodek.y() - srodek.y()), k.srodek.x() - srodek.x());
                k.barwa = kat / (2 * std::numbers::pi);
                if (k.barwa < 0)
                    k.barwa += 1;
                // The centre has no saturation, ring 3 has one half and the outermost ring is
                // full.
                k.nasycenie = double(pierscien) / kPierscienie;
                komorki_.push_back(k);
            }
        }
    }
    // One radius below the hexagon's lower edge comes the grey row's top: with radius 8 the
    // hexagon ends at 160 and the greys are centred at 172.
    const double ySzarosci = srodek.y() + promien_ * (1.5 * kPierscienie + 2.5);
    const double xPierwszej = srodek.x() - krok * (kSzarosci - 1) / 2.0;
    for (int i = 0; i < kSzarosci; ++i) {
        Komorka k;
        k.srodek = QPointF(xPierwszej + krok * i, ySzarosci);
        // Runs from 255 down to 0; the seventh of 13 gets 127.5, rounded to 128.
        k.szarosc = int(std::lround(255.0 * (kSzarosci - 1 - i) / (kSzarosci - 1)));
        komorki_.push_back(k);
    }
}

QPoint THexaColorPicker::CellCenter(int i) const
{
    if (i < 0 || i >= CellCount())
        return {};
    return komorki_[std::size_t(i)].srodek.toPoint();
}

// Greys keep their value at any intensity; the other cells take it as the HSV value. An index out
// of range gives 0, the same as the black cell, so the result does not tell the two apart.
std::uint32_t THexaColorPicker::CellColor(int i) const
{
    if (i < 0 || i >= CellCount())
        return 0;
    const Komorka& k = komorki_[std::size_t(i)];
    if (k.szarosc >= 0)
        return DoKoloru(QColor(k.szarosc, k.szarosc, k.szarosc));
    return DoKoloru(QColor::fromHsvF(float(k.barwa), float(k.nasycenie), float(intensywnosc_ / 100.0)));
}

// Takes the nearest centre no further away than the cell radius, comparing squares to avoid roots.
// With radius 8, a point 5 across and 6 down from a grey's centre counts (61 <= 64), one 6 across
// and 6 down does not (72).
int THexaColorPicker::CellAt(const QPoint& p) const
{
    int najblizsza = -1;
    double najmniej = promien_ * promien_;
    for (int i = 0; i < CellCount(); ++i) {
        const QPointF d = komorki_[std::size_t(i)].srodek - QPointF(p);
        const double odleglosc = QPointF::dotProduct(d, d);
        if (odleglosc <= najmniej) {
            najmniej = odleglosc;
            najblizsza = i;
        }
    }
    return najblizsza;
}

QRect THexaColorPicker::IntensityBar() const { return QRect(width() - 14, 2, 12, height() - 4); }

void THexaColorPicker::SetSelectedColor(std::uint32_t kolor)
{
    wybrany_ = kolor;
    // Converted there and back so that it has the same form as CellColor's results; the selected
    // colour itself stays as given.
    const std::uint32_t rgb = DoKoloru(GisQColor(kolor));
    zaznaczona_ = -1;
    // The first match wins. At full intensity white is both the centre cell and the first grey,
    // and the centre gets the mark.
    for (int i = 0; i < CellCount() && zaznaczona_ < 0; ++i)
        if (CellColor(i) == rgb)
            zaznaczona_ = i;
    update();
}

void THexaColorPicker::SetIntensity(int intensywnosc)
{
    intensywnosc_ = std::clamp(intensywnosc, 0, 100);
    // A marked cell takes its colour with it to the new intensity; a selected colour without a
    // cell is left alone.
    if (zaznaczona_ >= 0)
        wybrany_ = CellColor(zaznaczona_);
    update();
}

void THexaColorPicker::Wybierz(int komorka)
{
    if (komorka < 0)
        return;
    zaznaczona_ = komorka;
    wybrany_ = CellColor(komorka);
    update();
    emit Changed();
}

void THexaColorPicker::UstawIntensywnoscZMyszy(int y)
{
    const QRect pasek = IntensityBar();
    // The inverse of the marker's position in paintEvent. The bar is 202 high and ends at y 203,
    // so y 2 gives 100, y 103 gives 49.75, rounded to 50, and y 203 gives 0. A drag past an end is
    // clamped by SetIntensity.
    const int wartosc = int(std::lround(100.0 * (pasek.bottom() - y) / std::max(1, pasek.height() - 1)));
    const int przed = intensywnosc_;
    SetIntensity(wartosc);
    // Reported only if the picked colour can have changed: not for the same intensity, for a grey,
    // or with no cell marked.
    if (intensywnosc_ != przed && zaznaczona_ >= 0 && komorki_[std::size_t(zaznaczona_)].szarosc < 0)
        emit Changed();
}

void THexaColorPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto szesciokat = [this](const QPointF& s) {
        QPolygonF w;
        for (int i = 0; i < 6; ++i) {
            // Starting at -30 degrees puts corners at the top and bottom, to match the spacing of
            // the layout.
            const double kat = std::numbers::pi / 180 * (60 * i - 30);
            w << s + QPointF(promien_ * std::cos(kat), promien_ * std::sin(kat));
        }
        return w;
    };
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < CellCount(); ++i) {
        painter.setBrush(GisQColor(CellColor(i)));
        painter.drawPolygon(szesciokat(komorki_[std::size_t(i)].srodek));
    }
    // Drawn after all the cells, or neighbours painted later would cover part of the outline.
    // White over a wider black line shows on light and dark colours alike.
    if (zaznaczona_ >= 0) {
        const QPolygonF w = szesciokat(komorki_[std::size_t(zaznaczona_)].srodek);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawPolygon(w);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawPolygon(w);
    }
    // The bar runs from full intensity at the top to black.
    const QRect pasek = IntensityBar();
    QLinearGradient gradient(pasek.topLeft(), pasek.bottomLeft());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::gray);
    painter.setBrush(gradient);
    painter.drawRect(pasek.adjusted(0, 0, -1, -1));
    const int y = pasek.bottom() - int(std::lround((pasek.height() - 1) * intensywnosc_ / 100.0));
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(pasek.left() - 2, y, pasek.right() + 2, y);
}

void THexaColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    // The area is 2 pixels wider on each side, as the marker line sticks out that far.
    if (IntensityBar().adjusted(-2, 0, 2, 0).contains(p)) {
        ciagnieIntensywnosc_ = true;
        UstawIntensywnoscZMyszy(p.y());
        return;
    }
    Wybierz(CellAt(p));
}

void THexaColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    // Only the height matters once a drag has begun, so the pointer may leave the bar sideways.
    if (ciagnieIntensywnosc_ && (event->buttons() & Qt::LeftButton))
        UstawIntensywnoscZMyszy(event->position().toPoint().y());
}

void THexaColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    ciagnieIntensywnosc_ = false;
    if (event->button() == Qt::LeftButton)
        emit MouseReleased();
}

bool THexaColorPicker::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* pomoc = static_cast<QHelpEvent*>(event);
        QString tekst;
        if (IntensityBar().contains(pomoc->pos()))
            tekst = IntensityText;
        else if (const int k = CellAt(pomoc->pos()); k >= 0)
            tekst = TekstPodpowiedziKoloru(HintFormat, CellColor(k));
        if (tekst.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(pomoc->globalPos(), tekst, this);
        // The event counts as handled even when there is no text, after an older hint has been
        // hidden.
        return true;
    }
    return QWidget::event(event);
}

// ------------------------------------------------------------------ hue, saturation, luminance

THSLColorPicker::THSLColorPicker(QWidget* parent) : QWidget(parent)
{
    setFixedSize(204, 206);
    setMouseTracking(true);
    OdswiezPasek();
}

QRect THSLColorPicker::Plane() const { return QRect(0, 0, width() - 24, height()); }

QRect THSLColorPicker::LuminanceBar() const { return QRect(width() - 18, 0, 18, height()); }

double THSLColorPicker::HueAt(int x) const
{
    const QRect p = Plane();
    // The last column gives exactly 1: in a plane 180 wide, x 179 is 1 and x 45 is 45 / 179, about
    // 0.25. Points outside are clamped, so a drag past the edge stays at the edge.
    return double(std::clamp(x - p.left(), 0, p.width() - 1)) / std::max(1, p.width() - 1);
}

double THSLColorPicker::SaturationAt(int y) const
{
    const QRect p = Plane();
    return 1.0 - double(std::clamp(y - p.top(), 0, p.height() - 1)) / std::max(1, p.height() - 1);
}

double THSLColorPicker::LuminanceAt(int y) const
{
    const QRect b = LuminanceBar();
    return 1.0 - double(std::clamp(y - b.top(), 0, b.height() - 1)) / std::max(1, b.height() - 1);
}

// Goes through whole colour bytes, so it can differ by a rounding step from the colour that was
// set.
std::uint32_t THSLColorPicker::SelectedColor() const { return DoKoloru(ZHsl(barwa_, nasycenie_, jasnosc_)); }

void THSLColorPicker::SetSelectedColor(std::uint32_t kolor)
{
    const QColor c = GisQColor(kolor);
    // A grey has the hue -1 in Qt; it becomes 0, which puts the ring at the left of the plane.
    barwa_ = std::max(0.0f, c.hslHueF());
    nasycenie_ = c.hslSaturationF();
    jasnosc_ = c.lightnessF();
    OdswiezPasek();
    update();
}

void THSLColorPicker::resizeEvent(QResizeEvent*)
{
    plaszczyzna_ = QImage();
    OdswiezPasek();
}

void THSLColorPicker::OdswiezPasek()
{
    const QRect b = LuminanceBar();
    // One pixel wide is enough, as painting stretches it across the bar. Luminance does not enter
    // into it, so moving along the bar needs no rebuild.
    pasek_ = QImage(1, b.height(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y)
        pasek_.setPixel(0, y, ZHsl(barwa_, nasycenie_, LuminanceAt(b.top() + y)).rgb());
}

void THSLColorPicker::paintEvent(QPaintEvent*)
{
    const QRect p = Plane();
    // True at the first paint and after a resize, when the image is null. The selection plays no
    // part in it, so picking never pays for a rebuild.
    if (plaszczyzna_.size() != p.size()) {
        plaszczyzna_ = QImage(p.size(), QImage::Format_RGB32);
        for (int y = 0; y < p.height(); ++y) {
            // RGB32 rows are 32-bit pixels, so each can be written in place.
            auto* linia = reinterpret_cast<QRgb*>(plaszczyzna_.scanLine(y));
            const double s = SaturationAt(p.top() + y);
            for (int x = 0; x < p.width(); ++x)
                linia[x] = ZHsl(HueAt(p.left() + x), s, 0.5).rgb();
        }
    }
    QPainter painter(this);
    painter.drawImage(p.topLeft(), plaszczyzna_);
    const QRect b = LuminanceBar();
    painter.drawImage(b, pasek_);

    // The selection: a ring on the plane, a mark on the bar.
    const int x = p.left() + Ulamek(barwa_, p.width() - 1);
    const int y = p.top() + Ulamek(1.0 - nasycenie_, p.height() - 1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(QPointF(x, y), 4, 4);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(QPointF(x, y), 5, 5);
    const int yl = b.top() + Ulamek(1.0 - jasnosc_, b.height() - 1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    // The mark lies in the 6 pixel gap between the plane and the bar.
    painter.drawLine(b.left() - 5, yl, b.left() - 1, yl);
}

// What changes depends on where the button went down, not on where the pointer is now: a drag
// begun on the plane keeps changing hue and saturation over the bar.
void THSLColorPicker::Pobierz(const QPoint& p, bool zmiana)
{
    if (chwyt_ == Chwyt::Plaszczyzna) {
        barwa_ = HueAt(p.x());
        nasycenie_ = SaturationAt(p.y());
        OdswiezPasek();
    } else if (chwyt_ == Chwyt::Pasek) {
        jasnosc_ = LuminanceAt(p.y());
    } else {
        return;
    }
    update();
    if (zmiana)
        emit Changed();
}

void THSLColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    // A press in the gap holds nothing, and the drag that follows changes nothing.
    chwyt_ = Plane().contains(p) ? Chwyt::Plaszczyzna : LuminanceBar().contains(p) ? Chwyt::Pasek : Chwyt::Brak;
    Pobierz(p, true);
}

void THSLColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        Pobierz(event->position().toPoint(), true);
}

bool THSLColorPicker::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* pomoc = static_cast<QHelpEvent*>(event);
        const QPoint p = pomoc->pos();
        QString tekst;
        // The plane's hint uses luminance 0.5, the colour drawn there, and not the selected
        // luminance; the bar's hint combines the selected hue and saturation with the height
        // pointed at.
        if (Plane().contains(p))
            tekst = TekstPodpowiedziKoloru(HSPickerHintFormat, DoKoloru(ZHsl(HueAt(p.x()), SaturationAt(p.y()), 0.5)));
        else if (LuminanceBar().contains(p))
            tekst = TekstPodpowiedziKoloru(LPickerHintFormat, DoKoloru(ZHsl(barwa_, nasycenie_, LuminanceAt(p.y()))));
        if (tekst.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(pomoc->globalPos(), tekst, this);
        return true;
    }
    // Ends the hold here and still passes the event on to the base class.
    if (event->type() == QEvent::MouseButtonRelease)
        chwyt_ = Chwyt::Brak;
    return QWidget::event(event);
}
