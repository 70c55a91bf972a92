#pragma once
// Locks a kernel layer for a bulk change (so that its viewer recomputes the
// extent once) unless it is locked already, and unlocks what it locked on
// every way out, an exception included.
#include "vector/layer_vector.h"

class TBlokadaWarstwy {
public:
    explicit TBlokadaWarstwy(TGIS_LayerVector* layer) : layer_(layer && !layer->IsLocked ? layer : nullptr)
    {
        if (layer_)
            layer_->Lock();
    }
    ~TBlokadaWarstwy()
    {
        if (layer_)
            layer_->Unlock();
    }
    TBlokadaWarstwy(const TBlokadaWarstwy&) = delete;
    TBlokadaWarstwy& operator=(const TBlokadaWarstwy&) = delete;

private:
    TGIS_LayerVector* layer_;
};
