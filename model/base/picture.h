#pragma once
// A persistent picture: a bitmap that report files keep as a BMP file in
// Base64. An empty picture holds no bitmap.
#include "model/base/published_properties.h"

#include <QImage>

#include <string>

class TPicture : public TPersistent {
    GEVRA_PERSISTENT(TPicture)
public:
    TPicture() = default;

    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap) { bitmap_ = bitmap; }
    bool Empty() const { return bitmap_.isNull(); }

    // The bitmap as a BMP file; no bytes for an empty picture.
    std::string SaveToBmp() const;
    // An empty or unreadable stream leaves the picture empty; answers
    // whether a bitmap was read.
    bool LoadFromBmp(const std::string& bytes);

private:
    QImage bitmap_;
};
