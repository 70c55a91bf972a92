#pragma once
// A persistent picture: a bitmap that report files keep as a BMP file in
// Base64. An empty picture holds no bitmap.
#include "model/base/published_properties.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class TPicture : public TPersistent {
    GEVRA_PERSISTENT(TPicture)
public:
    TPicture() = default;

    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap)
    {
        bitmap_ = bitmap;
        resolution_ = {};
    }
    bool Empty() const { return bitmap_.isNull(); }

    // The bitmap as a BMP file; no bytes for an empty picture. Its
    // resolution is the one the BMP it was read from gave, else 100 dpi:
    // never the screen's, so that a report's bytes depend only on the
    // report.
    std::string SaveToBmp() const;
    // An empty or unreadable stream leaves the picture empty; answers
    // whether a bitmap was read.
    bool LoadFromBmp(const std::string& bytes);

private:
    QImage bitmap_;
    // Pixels per metre across and down as read from a BMP, kept as they
    // were (zero included); empty for a bitmap that came from elsewhere.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution_;
};
