#pragma once
// The registry of legacy projections: one prototype of each class under its
// code. Layers and the viewer never project with a prototype; they keep
// copies (CreateCopy) of the one a configuration names.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "projections/projection_abstract.h"

class TGIS_ProjectionConfig;

class TGIS_ProjectionList {
public:
    TGIS_ProjectionList() = default;
    TGIS_ProjectionList(const TGIS_ProjectionList&) = delete;
    TGIS_ProjectionList& operator=(const TGIS_ProjectionList&) = delete;

    // Takes ownership; a prototype of the same code is freed and replaced.
    void AddPrototype(std::unique_ptr<TGIS_ProjectionAbstract> projection);
    // The prototype of the code, compared without regard to case; no copy.
    TGIS_ProjectionAbstract* FindByCode(const std::string& code) const;
    int Count() const { return static_cast<int>(items_.size()); }
    TGIS_ProjectionAbstract* Items(int position) const;

    // The prototype named by "Projection.Code" after it has read its datum
    // and parameters; none for an empty code. Raises 0110 naming an unknown
    // code, and 0003 when the prototype cannot take the configuration.
    TGIS_ProjectionAbstract* LoadFromIni(TGIS_ProjectionConfig& config);
    // None writes an empty "Projection.Code" and nothing else.
    void SaveToIni(TGIS_ProjectionConfig& config, const TGIS_ProjectionAbstract* projection) const;

private:
    std::vector<std::pair<std::string, std::unique_ptr<TGIS_ProjectionAbstract>>> items_;
};

// Builds the datum lists when needed, then the registry unless it exists, and
// registers the projection services for the kernel.
void BuildProjectionList();
// Frees the registry with every prototype (program end).
void FreeProjectionList();
// The global registry; built on first use when start-up has not built it.
TGIS_ProjectionList& ProjectionList();
