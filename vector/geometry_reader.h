#pragma once
// Builds shapes from well-known text, well-known binary and GDO geometry
// blobs. Each reader returns a new shape owned by the caller, or nil where
// the input holds no geometry. The last arguments go to the constructor of
// the shape made, as for any shape.
//
// Blobs and binary records come from databases and plug-ins: every count
// and size in them is checked against the bytes that are really there, so a
// damaged input is refused with the reader's error (0140 WKB, 0141 WKT,
// 0142 GDO) instead of being read past its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;

struct TGIS_ShapeCreateArgs {
    const TGIS_Shape* Source = nullptr;
    const std::uint8_t* Buffer = nullptr;
    std::size_t Size = 0;
    bool Mapped = false;
    std::int32_t Uid = -1;
    TGIS_LayerVector* Layer = nullptr;
};

std::unique_ptr<TGIS_Shape> GisShapeFromWKT(const std::string& text, const TGIS_ShapeCreateArgs& args = {});
std::unique_ptr<TGIS_Shape> GisShapeFromWKB(const std::vector<std::uint8_t>& bytes,
                                            const TGIS_ShapeCreateArgs& args = {});
std::unique_ptr<TGIS_Shape> GisShapeFromBlob(const std::vector<std::uint8_t>& bytes,
                                             const TGIS_ShapeCreateArgs& args = {});

// A shape of the given type built with the constructor arguments.
std::unique_ptr<TGIS_Shape> GisCreateShapeOfType(std::uint8_t type, const TGIS_ShapeCreateArgs& args);
