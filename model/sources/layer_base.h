#pragma once
// What data sources and their fields need of the report layer that owns
// them: its name and its main kernel layer. The report layer derives from
// this, so the data-source units need not know it.
#include <string>

class TGIS_LayerVector;

class TWarstwaAbstrakcyjna {
public:
    virtual ~TWarstwaAbstrakcyjna() = default;
    virtual const std::string& GetNazwa() const = 0;
    // The main kernel layer as it is now: the layer may create new kernel
    // layers (when its kind changes), so callers look it up at each use.
    virtual TGIS_LayerVector* PobierzWarstweGIS() const = 0;
};
