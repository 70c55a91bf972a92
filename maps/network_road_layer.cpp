#include "maps/network_road_layer.h"

TGIS_NetworkRoadLayer::TGIS_NetworkRoadLayer(TGIS_LayerVector* source) : source_(source)
{
    Open();
    SupportedShapeTypes = source_->SupportedShapeTypes | (1u << gisShapeTypeArc);
    ImportStructure(source_);
    baseUid_ = source_->GetLastUid();
    Extent = source_->Extent;
}

void TGIS_NetworkRoadLayer::RevertPieces()
{
    RevertShapes();
    hidden_.clear();
    DataModified = false;
}

void TGIS_NetworkRoadLayer::DeleteShape(std::int32_t uid)
{
    if (IsPiece(uid))
        TGIS_LayerVector::DeleteShape(uid);
    else
        hidden_.insert(uid);
}

TGIS_Shape* TGIS_NetworkRoadLayer::GetShape(std::int32_t uid)
{
    if (IsPiece(uid))
        return TGIS_LayerVector::GetShape(uid);
    if (IsHidden(uid))
        return nullptr;
    return source_->GetShape(uid);
}

std::int32_t TGIS_NetworkRoadLayer::GetLastUid()
{
    const std::int32_t own = TGIS_LayerVector::GetLastUid();
    return own > baseUid_ ? own : baseUid_;
}

void TGIS_NetworkRoadLayer::SkipHidden()
{
    while (!source_->Eof()) {
        const TGIS_Shape* s = source_->GetCurrentShape();
        if (!s || !IsHidden(s->Uid))
            return;
        source_->MoveNext();
    }
}

void TGIS_NetworkRoadLayer::StartPieces()
{
    inSource_ = false;
    TGIS_LayerVector::MoveFirst(walkExtent_, walkQuery_, walkSkipDeleted_, walkPattern_, walkShape_);
}

void TGIS_NetworkRoadLayer::MoveFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                                      const std::string& pattern, const TGIS_Shape* shape)
{
    walkExtent_ = extent;
    walkQuery_ = query;
    walkSkipDeleted_ = skipDeleted;
    walkPattern_ = pattern;
    walkShape_ = shape;
    inSource_ = true;
    source_->MoveFirst(extent, query, skipDeleted, pattern, shape);
    SkipHidden();
    if (source_->Eof())
        StartPieces();
}

void TGIS_NetworkRoadLayer::MoveNext()
{
    if (!inSource_) {
        TGIS_LayerVector::MoveNext();
        return;
    }
    source_->MoveNext();
    SkipHidden();
    if (source_->Eof())
        StartPieces();
}

bool TGIS_NetworkRoadLayer::Eof() { return inSource_ ? source_->Eof() : TGIS_LayerVector::Eof(); }

TGIS_Shape* TGIS_NetworkRoadLayer::GetCurrentShape()
{
    return inSource_ ? source_->GetCurrentShape() : TGIS_LayerVector::GetCurrentShape();
}

TGIS_Shape* TGIS_NetworkRoadLayer::FindFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                                             const std::string& pattern, const TGIS_Shape* shape)
{
    MoveFirst(extent, query, skipDeleted, pattern, shape);
    return Eof() ? nullptr : GetCurrentShape();
}
