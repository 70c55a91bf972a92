#pragma once
// The two picking surfaces of the colour picker, drawn in code: a hexagon of
// standard colours with a row of greys and an intensity bar, and a
// hue-saturation plane with a luminance bar. Colours are $00BBGGRR values,
// as everywhere outside Qt. A surface reports Changed when the user picks a
// colour; setting its colour selects it without a report. Each shows the
// colour under the mouse as a hint built from its hint texts.
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

// "%r", "%g", "%b", "%hex", "%h", "%s" and "%l" in a hint text replaced by
// the colour's red, green, blue, hexadecimal RRGGBB (upper case), hue
// (0..359), saturation and luminance (0..255).
QString TekstPodpowiedziKoloru(const QString& wzor, std::uint32_t kolor);

class THexaColorPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPierscienie = 6; // rings around the centre: 127 cells
    static constexpr int kSzarosci = 13;   // greys from white to black

    explicit THexaColorPicker(QWidget* parent = nullptr);

    // The selected colour; after SetSelectedColor of a colour that no cell
    // holds, that colour with no cell marked.
    std::uint32_t SelectedColor() const { return wybrany_; }
    void SetSelectedColor(std::uint32_t kolor);
    // 0..100; the hexagon's colours are at this brightness (100 at start).
    int Intensity() const { return intensywnosc_; }
    void SetIntensity(int intensywnosc);

    QString HintFormat = "RGB(%r, %g, %b)\nHex: #%hex";
    QString IntensityText = "Intensity";

    // The cells: the hexagon's rings from the centre out, then the greys.
    int CellCount() const { return int(komorki_.size()); }
    QPoint CellCenter(int i) const;
    std::uint32_t CellColor(int i) const;
    // The cell under a point, -1 for none; the intensity bar's area.
    int CellAt(const QPoint& p) const;
    QRect IntensityBar() const;
    // The marked cell, -1 for none.
    int SelectedCell() const { return zaznaczona_; }

signals:
    void Changed();
    void MouseReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Komorka {
        QPointF srodek;
        double barwa = 0; // 0..1
        double nasycenie = 0;
        int szarosc = -1; // a grey's 0..255; -1 in the hexagon
    };
    void Rozmiesc();
    void Wybierz(int komorka);
    void UstawIntensywnoscZMyszy(int y);

    std::vector<Komorka> komorki_;
    double promien_ = 8;
    std::uint32_t wybrany_ = 0;
    int zaznaczona_ = -1;
    int intensywnosc_ = 100;
    bool ciagnieIntensywnosc_ = false;
};

class THSLColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit THSLColorPicker(QWidget* parent = nullptr);

    std::uint32_t SelectedColor() const;
    void SetSelectedColor(std::uint32_t kolor);
    // The selection: hue and saturation 0..1 on the plane, luminance 0..1 on
    // the bar.
    double Hue() const { return barwa_; }
    double Saturation() const { return nasycenie_; }
    double Luminance() const { return jasnosc_; }

    QString HSPickerHintFormat = "H: %h S: %s\nHex: %hex";
    QString LPickerHintFormat = "Luminance: %l";

    // The plane (hue across, saturation from 1 at the top to 0 at the
    // bottom, drawn at luminance 1/2) and the luminance bar (1 at the top).
    QRect Plane() const;
    QRect LuminanceBar() const;
    // What a point of the plane or the bar stands for.
    double HueAt(int x) const;
    double SaturationAt(int y) const;
    double LuminanceAt(int y) const;

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Pobierz(const QPoint& p, bool zmiana);
    void OdswiezPasek();

    double barwa_ = 0;
    double nasycenie_ = 0;
    double jasnosc_ = 0;
    QImage plaszczyzna_;
    QImage pasek_;
    enum class Chwyt { Brak, Plaszczyzna, Pasek } chwyt_ = Chwyt::Brak;
};
