/*
 * Presents a read-only source layer and the pieces laid over it as one layer. Uids up to baseUid_
 * are answered by the source unless hidden_ holds them, and higher uids by the overlay's own
 * shapes. A walk begins in the source with its arguments kept in the walk fields, and StartPieces
 * carries it on among the pieces when the source runs out. Field values of a piece come from its
 * source road, found through roadOfPiece_.
 */
#include "maps/network_road_layer.h"

TGIS_NetworkRoadLayer::TGIS_NetworkRoadLayer(TGIS_LayerVector* source) : source_(source)
{
    Open();
    SupportedShapeTypes = source_->SupportedShapeTypes | (1u << gisShapeTypeArc);
    // The source's fields as stored ones: a piece holds no values of its
    // own, and reading one reads its road's (GetRecordFieldValue).
    for (int i = 0; i < source_->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = source_->FieldInfo(i);
        // Looking the name up first keeps the overlay from holding two fields of one name.
        if (!f->Deleted && !f->Computed && FindField(f->NewName) < 0)
            AddFieldInternal(f->NewName, f->FieldType, f->NewWidth, f->NewDecimal, true, 0);
    }
    baseUid_ = source_->GetLastUid();
    Extent = source_->Extent;
}

void TGIS_NetworkRoadLayer::RevertPieces()
{
    RevertShapes();
    hidden_.clear();
    roadOfPiece_.clear();
    DataModified = false;
}

TGIS_Shape* TGIS_NetworkRoadLayer::AddPiece(const TGIS_Shape& piece, std::int32_t roadUid)
{
    TGIS_Shape* added = AddShape(&piece, false);
    if (!added)
        return nullptr;
    const auto road = roadOfPiece_.find(roadUid);
    // The map leads straight to a source road: when piece 102 is cut from piece 101 of road 7, it
    // records 102 -> 7, so reading a value takes one lookup however often a road is split.
    roadOfPiece_[added->Uid] = road == roadOfPiece_.end() ? roadUid : road->second;
    return added;
}

Variant TGIS_NetworkRoadLayer::GetRecordFieldValue(std::int32_t record, const std::string& name)
{
    const auto road = roadOfPiece_.find(record);
    if (road == roadOfPiece_.end())
        return Variant();
    // The road itself, as the source gives it, edits in memory included.
    const TGIS_Shape* shape = source_->GetShape(road->second);
    return shape ? shape->GetFieldEx(name) : Variant();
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
    // With no piece yet this is baseUid_, so GetNewUid gives the first piece a uid just above the
    // source's and IsPiece holds for it.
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
    // walkShape_ is a kept pointer, so the caller's shape must live until the walk has passed from
    // the source to the pieces.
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
    // A source with nothing to show passes on at once, so Eof is true only when both parts are
    // exhausted.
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
