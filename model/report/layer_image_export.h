#pragma once
// An image of a few kernel layers with one object shown as selected, drawn
// off screen from copies of the layers, so nothing on the screen changes.
// Plug-in modules ask for it through the host interface.
#include <cstdint>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TGIS_Viewer;

// Draws `warstwy` (bottom first) at the full extent of their copies, with
// the object `uid` of the last layer selected in the look of `wzor` (its
// selection colour, outline flag, transparency and pattern; width 10) and
// no labels, and writes the image to `nazwaPliku` (format by extension,
// 300 pixels per inch, quality 90, a world file beside it). Width and
// height go to the image export unchanged (both 0: its default size).
// Nothing is written when the list is empty or the last layer has no such
// object. Kernel errors pass on to the caller.
void ZapiszObrazObiektu(const std::string& nazwaPliku, int32_t szerokosc, int32_t wysokosc, const TGIS_Viewer& wzor,
                        const std::vector<TGIS_LayerVector*>& warstwy, int32_t uid);
