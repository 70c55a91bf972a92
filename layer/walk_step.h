#pragma once
// Events run at the progress steps of a walk of a layer (a repaint, a
// click, a timer) while the walk stands on the layer's one cursor. For the
// step's length no other walk may take that cursor: a walk started in it
// finds nothing, a paint leaves the layer out and asks for a repaint once
// the step is over, and a save, an export or an index build refuses to
// start. Every place where a walk of a layer lets events run holds a step.
class TGIS_BusyPhase;
class TGIS_LayerAbstract;

class TGIS_WalkStep {
public:
    explicit TGIS_WalkStep(const TGIS_LayerAbstract& layer);
    ~TGIS_WalkStep();
    TGIS_WalkStep(const TGIS_WalkStep&) = delete;
    TGIS_WalkStep& operator=(const TGIS_WalkStep&) = delete;

    // Whether a step of a walk of the layer runs now.
    static bool Running(const TGIS_LayerAbstract& layer);
    // A paint left the layer out in a step: the layer's viewer is asked to
    // paint it once the last step is over.
    static void NotePaintLeftOut(const TGIS_LayerAbstract& layer);
    // `busy`'s progress reported as a step of a walk of `layer`; true when
    // the user asked to stop.
    static bool Shake(const TGIS_LayerAbstract& layer, TGIS_BusyPhase& busy, int pos, int end);

private:
    const TGIS_LayerAbstract& layer_;
};
