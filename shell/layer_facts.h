#pragma once
// What the context switcher reads of a layer, gathered from the model's and
// the kernel's own classes: one place that knows where each fact lives.
#include "shell/ribbon_switcher.h"

class TGIS_LayerVector;

// The kernel layer's part: whether it exists, and which kinds of shapes its
// set of shape types holds (points and multipoints count as points).
void CzytajWarstweGIS(TCechyWarstwy& cechy, const TGIS_LayerVector* warstwa);

// The facts of the report tree's object: a report layer, or a sub-layer, for
// which the layer that owns it stands; nothing for anything else. The
// switcher's reader (TCzytajWarstwe) of the main window.
std::optional<TCechyWarstwy> CzytajCechyWarstwy(TPersistent* obiekt, t_ZaznaczaneObiekty tryb);
