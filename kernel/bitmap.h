#pragma once
// A raster picture that remembers the file it was loaded from, so that the
// rendering parameters can write its path back to a configuration file.
#include <QByteArray>
#include <QImage>

#include <string>

class TGIS_Bitmap {
public:
    TGIS_Bitmap() = default;
    explicit TGIS_Bitmap(QImage image) : image_(std::move(image)) {}

    // Resolved path of the file last loaded, empty when loaded otherwise.
    const std::string& FileName() const { return fileName_; }

    // Loads an image file (any format Qt reads); the path is made absolute
    // against the current folder. Raises when the file cannot be read.
    void LoadFromFile(const std::string& path);
    void LoadFromStream(const QByteArray& bytes);
    // Takes the image on the clipboard; False when there is none.
    bool LoadFromClipboardFormat();
    void Assign(const TGIS_Bitmap& source);
    void Assign(const QImage& image);

    // When set, pixels of the colour of the bottom-left pixel are not drawn.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    // What drawing uses: the image with the transparent colour masked out.
    const QImage& Image() const { return transparent_ ? masked_ : image_; }
    QImage& Raw() { return image_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull() || image_.width() <= 0 || image_.height() <= 0; }

private:
    void remask();

    QImage image_;
    QImage masked_;
    std::string fileName_;
    bool transparent_ = false;
};
