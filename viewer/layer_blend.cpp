/*
 * Mixes a layer's bitmap into the map one colour byte at a time. The token is split into two
 * percentages, and each becomes a table of 256 results. The pixel loop then needs just look-ups
 * and sums.
 */
#include "viewer/layer_blend.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/errors.h"

namespace {

using Table = std::array<std::uint8_t, 256>;

// Entry i is percent of i, rounded down: 30 percent of 255 gives 76.
Table Percent(int percent)
{
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[i] = std::uint8_t(std::clamp(percent * i / 100, 0, 255));
    return t;
}

} // namespace

void GisBlendLayer(QImage& target, const QImage& layer, const QRect& area, int token)
{
    if (token == GIS_BLEND_NONE)
        return;
    GisAssert(target.format() == layer.format() && target.size() == layer.size() &&
                  (target.depth() == 24 || target.depth() == 32),
              "Assertion failure: blend bitmaps differ");
    const int transparency = std::clamp(token & 0xFF, 0, 100);
    const int addition = std::min(token / 256, 100);
    const Table t = Percent(transparency);
    const Table a = Percent(addition);

    // Cut to the target so that the row pointers stay inside both images.
    const QRect r = area & target.rect();
    const int bytes = target.depth() / 8;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const std::uint8_t* src = layer.constScanLine(y) + r.left() * bytes;
        std::uint8_t* dst = target.scanLine(y) + r.left() * bytes;
        for (int x = r.left(); x <= r.right(); ++x, src += bytes, dst += bytes) {
            // The fourth byte of a 32-bit pixel is not a colour.
            if (src[0] == 0 && src[1] == 0 && src[2] == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                // At 30 percent, 200 under a layer byte of 100 becomes 200 - 60 + 30 = 170. Both
                // terms use the same table, so the result stays within 0 to 255 without a limit.
                if (addition == 0)
                    dst[c] = std::uint8_t(dst[c] - t[dst[c]] + t[src[c]]);
                else
                    dst[c] = std::uint8_t(std::min(255, a[src[c]] + t[dst[c]]));
            }
        }
    }
}
