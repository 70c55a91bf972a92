#pragma once
// The road layer a road network works on: the user's road layer, only read,
// with the pieces that the network's splits make laid over it. A split road
// is hidden here, never deleted in the user's layer, so that layer stays
// unmodified and a save of it can never write the network's pieces.
//
// Uids below and at the source's last uid (taken when the overlay is made)
// are the source's shapes; pieces take the uids above it. Walks give the
// source's shapes that are not hidden, then the pieces.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "vector/layer_vector.h"

class TGIS_NetworkRoadLayer : public TGIS_LayerVector {
public:
    // The source must outlive the overlay.
    explicit TGIS_NetworkRoadLayer(TGIS_LayerVector* source);

    TGIS_LayerVector* Source() const { return source_; }
    // The source's last uid when the overlay was made.
    std::int32_t BaseUid() const { return baseUid_; }
    bool IsPiece(std::int32_t uid) const { return uid > baseUid_; }
    bool IsHidden(std::int32_t uid) const { return hidden_.count(uid) != 0; }

    // Adds a piece of road `roadUid` (a source road or a piece): its values
    // are the road's, read through the road when asked, as stored values are
    // read from a file. Answers the piece as the layer holds it, or none.
    TGIS_Shape* AddPiece(const TGIS_Shape& piece, std::int32_t roadUid);
    // Drops every piece and shows every hidden shape again.
    void RevertPieces();

    // A source uid is hidden; a piece is deleted.
    void DeleteShape(std::int32_t uid) override;
    TGIS_Shape* GetShape(std::int32_t uid) override;
    std::int32_t GetLastUid() override;
    std::int32_t GetNewUid() override { return GetLastUid() + 1; }

    void MoveFirst(const TGIS_Extent& extent, const std::string& query = {}, bool skipDeleted = true,
                   const std::string& pattern = {}, const TGIS_Shape* shape = nullptr) override;
    void MoveNext() override;
    bool Eof() override;
    TGIS_Shape* GetCurrentShape() override;
    TGIS_Shape* FindFirst(const TGIS_Extent& extent, const std::string& query = {}, bool skipDeleted = true,
                          const std::string& pattern = {}, const TGIS_Shape* shape = nullptr) override;

    // A piece's values are its source road's.
    Variant GetRecordFieldValue(std::int32_t record, const std::string& name) override;

    // Its walk is the source's and the pieces': no index of its own.
    bool IndexedCandidates(const TGIS_Extent&, std::vector<TIndexedCandidate>& out) override
    {
        out.clear();
        return false;
    }
    // Nothing of the overlay is ever written: the pieces live for the
    // searches only.
    void SaveData() override {}
    bool IsModified() const override { return false; }

private:
    void SkipHidden();
    void StartPieces();

    TGIS_LayerVector* source_;
    std::int32_t baseUid_;
    std::unordered_set<std::int32_t> hidden_;
    // The source road of each piece.
    std::unordered_map<std::int32_t, std::int32_t> roadOfPiece_;
    // The walk's arguments, for going on with the pieces.
    bool inSource_ = false;
    TGIS_Extent walkExtent_ = GisEmptyExtent();
    std::string walkQuery_;
    bool walkSkipDeleted_ = true;
    std::string walkPattern_;
    const TGIS_Shape* walkShape_ = nullptr;
};
