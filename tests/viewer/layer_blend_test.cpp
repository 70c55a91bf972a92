/*
 * Blends single-colour pixels through GisBlendLayer and compares the results with colours worked
 * out by hand, in a 24-bit and a 32-bit format. The token carries the transparency and addition
 * percentages, and black layer pixels count as undrawn. Further tests confine the blend to a
 * rectangle and refuse bitmaps whose formats differ.
 */
#include <gtest/gtest.h>

#include "viewer/layer_blend.h"
#include "platform/errors.h"

namespace {

struct BlendCase {
    const char* name;
    QColor background, layer;
    int transparency, addition;
    QColor expected;
};

TEST(LayerBlend, PixelTable)
{
    // Shares are cut to whole numbers: half of 255 is 127, so white under half red gives 255 - 127
    // + 127 = 255 in red and 255 - 127 = 128 in green and blue. With an addition of 50, half the
    // layer's value goes on top of the background: 100 + 200 / 2 = 200 for green.
    const BlendCase cases[] = {
        {"red half over white", Qt::white, QColor(255, 0, 0), 50, 0, QColor(255, 128, 128)},
        // 99 % per channel: 10 - 9 + 198, 20 - 19 + 99, 30 - 29 + 49.
        {"nearly opaque", QColor(10, 20, 30), QColor(200, 100, 50), 99, 0, QColor(199, 100, 50)},
        {"invisible layer keeps", QColor(10, 20, 30), QColor(200, 100, 50), 0, 0, QColor(10, 20, 30)},
        {"additive clamps", QColor(200, 100, 0), QColor(100, 100, 100), 100, 100, QColor(255, 200, 100)},
        {"half addition", QColor(100, 100, 100), QColor(100, 200, 0), 100, 50, QColor(150, 200, 100)},
        {"addition over 100 is 100", QColor(0, 0, 0), QColor(80, 80, 80), 100, 250, QColor(80, 80, 80)},
        {"pure black is not drawn", QColor(50, 60, 70), Qt::black, 50, 0, QColor(50, 60, 70)},
        {"nearly black is drawn", Qt::white, QColor(1, 1, 1), 0, 100, QColor(1, 1, 1)},
    };
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        for (const BlendCase& c : cases) {
            SCOPED_TRACE(c.name);
            QImage target(4, 3, format), layer(4, 3, format);
            target.fill(c.background);
            layer.fill(Qt::black);
            layer.setPixelColor(1, 1, c.layer);
            GisBlendLayer(target, layer, target.rect(), GisBlendToken(c.transparency, c.addition));
            EXPECT_EQ(target.pixelColor(1, 1), c.expected) << format;
            // The layer's undrawn (black) pixels leave the background alone.
            EXPECT_EQ(target.pixelColor(0, 0), c.background);
        }
    }
}

TEST(LayerBlend, OnlyTheAreaIsTouched)
{
    QImage target(6, 6, QImage::Format_RGB888), layer(6, 6, QImage::Format_RGB888);
    target.fill(Qt::white);
    layer.fill(Qt::blue);
    GisBlendLayer(target, layer, QRect(2, 2, 2, 2), GisBlendToken(50, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The rectangle is a corner and a size, so it covers columns and rows 2 and 3.
            const bool inside = x >= 2 && x < 4 && y >= 2 && y < 4;
            // Red and green fall to 255 - 127 = 128, while blue gets its 127 back.
            EXPECT_EQ(target.pixelColor(x, y), inside ? QColor(128, 128, 255) : QColor(Qt::white)) << x << "," << y;
        }
    // An area beyond the bitmap is cut to it; the opaque token does nothing.
    GisBlendLayer(target, layer, QRect(-10, -10, 100, 100), GIS_BLEND_NONE);
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::white));
}

TEST(LayerBlend, MismatchedBitmapsAreRefused)
{
    // The sizes agree, so it is the differing pixel format that is refused.
    QImage target(4, 4, QImage::Format_RGB888), layer(4, 4, QImage::Format_RGB32);
    EXPECT_THROW(GisBlendLayer(target, layer, target.rect(), GisBlendToken(50, 0)), EAssertionFailed);
}

} // namespace
