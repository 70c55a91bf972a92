#pragma once
// A vector picture recorded by drawing on its canvas, stored and exchanged as
// SVG; it remembers the file it was loaded from.
#include <QByteArray>
#include <QPainter>
#include <QPicture>
#include <QRect>

#include <memory>
#include <string>

class TGIS_Metafile {
public:
    TGIS_Metafile();
    ~TGIS_Metafile();
    TGIS_Metafile(const TGIS_Metafile&) = delete;
    TGIS_Metafile& operator=(const TGIS_Metafile&) = delete;

    const std::string& FileName() const { return fileName_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Closes the canvas; the new size holds for the next canvas.
    void SetWidth(int width);
    void SetHeight(int height);

    // The recording canvas, opened on first use at the stored size.
    QPainter* GetCanvas();
    // Commits what was drawn on the canvas into the picture.
    void CloseCanvas();
    bool CanvasOpen() const { return canvas_ != nullptr; }

    void SaveToFile(const std::string& path);
    QByteArray SaveToStream();
    void SaveToClipboardFormat();
    void LoadFromFile(const std::string& path);
    void LoadFromStream(const QByteArray& svg);
    void LoadFromClipboardFormat();
    void Assign(TGIS_Metafile& source);

    // Replays the picture scaled into the rectangle.
    void Play(QPainter& painter, const QRect& target);
    bool Empty() const { return picture_.isNull() && !canvas_; }

private:
    void loadSvg(const QByteArray& svg);

    QPicture picture_;
    std::unique_ptr<QPainter> canvas_;
    std::string fileName_;
    int width_ = 0;
    int height_ = 0;
};
