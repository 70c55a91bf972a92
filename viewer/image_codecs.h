#pragma once
// The JPEG and PNG encoders of the raster writers, into a file or into
// memory (the cells of a raster store).
#include <QByteArray>
#include <QImage>

#include <string>

// The image in the PNG pixel format of a writer: 1 (two colours), 3 (a
// palette of 256) or 24 bits for any other.
QImage GisPngImage(const QImage& source, int pixelFormat);

// JPEG takes a 24-bit RGB888 image (grey turns it into grey levels); PNG an
// RGB888, Indexed8 or Mono image, written with the row filter None only.
// The encoders into a file; false when it cannot be written.
bool GisWriteJpegFile(const std::string& path, const QImage& rgb888, int quality, bool grey);
bool GisWritePngFile(const std::string& path, const QImage& image, int zlibLevel);
// The encoders into memory; empty when encoding failed.
QByteArray GisJpegBytes(const QImage& rgb888, int quality, bool grey);
QByteArray GisPngBytes(const QImage& image, int zlibLevel);
