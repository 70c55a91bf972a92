#include "layer/walk_step.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "layer/layer_abstract.h"

namespace {

struct RunningSteps {
    const TGIS_LayerAbstract* Layer;
    int Count;
    bool PaintLeftOut;
};

// Events re-enter a walk on the thread that runs it, so the steps of one
// thread are all that its walks can meet. Few at a time: a list.
thread_local std::vector<RunningSteps> running;

RunningSteps* Find(const TGIS_LayerAbstract& layer)
{
    const auto it = std::find_if(running.begin(), running.end(),
                                 [&layer](const RunningSteps& s) { return s.Layer == &layer; });
    return it == running.end() ? nullptr : &*it;
}

} // namespace

TGIS_WalkStep::TGIS_WalkStep(const TGIS_LayerAbstract& layer) : layer_(layer)
{
    if (RunningSteps* s = Find(layer_))
        ++s->Count;
    else
        running.push_back({&layer_, 1, false});
}

TGIS_WalkStep::~TGIS_WalkStep()
{
    RunningSteps* s = Find(layer_);
    if (!s || --s->Count > 0)
        return;
    const bool repaint = s->PaintLeftOut;
    running.erase(running.begin() + (s - running.data()));
    if (repaint && layer_.Viewer)
        try {
            layer_.Viewer->InvalidateExtent(layer_.ProjectExtent(layer_.Extent), true);
        } catch (const std::exception&) {
            // The repaint is only asked for; the walk's own result stands.
        }
}

bool TGIS_WalkStep::Running(const TGIS_LayerAbstract& layer) { return !running.empty() && Find(layer); }

void TGIS_WalkStep::NotePaintLeftOut(const TGIS_LayerAbstract& layer)
{
    if (RunningSteps* s = Find(layer))
        s->PaintLeftOut = true;
}

bool TGIS_WalkStep::Shake(const TGIS_LayerAbstract& layer, TGIS_BusyPhase& busy, int pos, int end)
{
    const TGIS_WalkStep step(layer);
    return busy.Shake(pos, end);
}
