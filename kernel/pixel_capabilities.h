#pragma once
// One pixel format that a raster writer accepts.
#include <cstdint>

class TGIS_PixelCapabilities {
public:
    // 1: one bit per pixel, 2: four bits, 3: eight bits (palette or grey
    // levels), 6: 24 bits, 8: custom (non-image data).
    std::uint8_t PixelFormat = 0;
    std::uint8_t CompressionOption = 0; // defined by each writer
    std::int32_t SubFormat = 0;         // what a caller of the writer selects
    std::uint8_t Compression = 0;       // defined by each writer

    TGIS_PixelCapabilities(std::uint8_t pixelFormat, std::uint8_t compressionOption, std::int32_t subFormat,
                           std::uint8_t compression)
        : PixelFormat(pixelFormat), CompressionOption(compressionOption), SubFormat(subFormat), Compression(compression)
    {
    }
};
