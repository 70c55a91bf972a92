#pragma once
// Per-layer transparency and additive blending. A layer that is not opaque
// is drawn on its own black-filled bitmap and then combined into the map;
// black pixels of that bitmap are what the layer did not draw, so drawn
// black is requested as $010101 to stay visible.
#include <QImage>
#include <QRect>

// The token of a blend: addition × 256 + transparency (percent). 100, opaque
// without addition, needs no blending at all.
inline constexpr int GIS_BLEND_NONE = 100;
inline int GisBlendToken(int transparency, int addition) { return addition * 256 + transparency; }

// Combines every non-black pixel of layer within area into target, per
// colour byte: without addition dst − T·dst/100 + T·src/100, with it
// A·src/100 + T·dst/100 limited to 255. Both images are 24- or 32-bit of the
// same size and format.
void GisBlendLayer(QImage& target, const QImage& layer, const QRect& area, int token);
