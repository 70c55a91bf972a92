#pragma once
// Shared set-up of the drawing tests: a GUI application for fonts, one fixed
// font, and pixel probes on images.
#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <string>

namespace drawingtest {

inline const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kFontName = "DejaVu Sans";

inline void EnsureGui()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "gis_tests";
    static char* argv[] = {name, nullptr};
    // A widget application, so that the window tests of the same binary
    // find one whichever test ran first.
    new QApplication(argc, argv);
    QFontDatabase::addApplicationFont(kFontFile);
}

// A first base or member, so that the application exists before any
// member that needs it.
struct GuiFirst {
    GuiFirst() { EnsureGui(); }
};

inline QImage WhiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// $00BBGGRR of a pixel.
inline unsigned Pixel(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return unsigned(qRed(c)) | unsigned(qGreen(c)) << 8 | unsigned(qBlue(c)) << 16;
}

inline int CountColor(const QImage& image, unsigned color, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Pixel(image, x, y) == color;
    return n;
}

inline int CountNot(const QImage& image, unsigned color, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    return area.width() * area.height() - CountColor(image, color, area);
}

} // namespace drawingtest
