/*
 * Checks the decisions an export makes before it paints: image size, zoom and fitted extent,
 * refusal of bad input, choice of writer and the cutting of the page into tiles. The tests call
 * free functions with small literal numbers and compare exact results or the four-digit code that
 * begins an exception's message. No test here creates an image file or sends a tile, so paths like
 * /x/a.bmp serve just for their extension. Registered pixel stores are state that outlives a call,
 * so the test that adds one also removes it.
 */
#include "viewer/image_export.h"

#include <gtest/gtest.h>

#include "kernel/gis_exception.h"
#include "platform/errors.h"
#include "viewer/image_writer_bmp.h"
#include "viewer/image_writer_jpeg.h"
#include "viewer/image_writer_png.h"
#include "viewer/image_writer_tiff.h"

namespace {

TEST(ImageExport, SizeFollowsTheExtentWhereASideIsZero)
{
    struct Case {
        TGIS_Extent extent;
        int width, height, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {GisExtent(0, 0, 200, 100), 0, 0, 2048, 1024}, // both zero: 1024 high
        {GisExtent(0, 0, 200, 100), 0, 50, 100, 50},   // width from height
        {GisExtent(0, 0, 200, 100), 300, 0, 300, 150}, // height from width
        {GisExtent(0, 0, 3, 2), 0, 5, 8, 5},           // 7.5 to the nearest even
        {GisExtent(0, 0, 3, 2), 640, 480, 640, 480},   // given sizes stay
    };
    for (const auto& c : cases) {
        // The size is passed by reference and overwritten, so the input is copied to keep the
        // table constant. With height 50 on a 200 by 100 extent, the width becomes 50 * 200 / 100
        // = 100.
        int w = c.width, h = c.height;
        GisExportImageSize(c.extent, w, h);
        EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height;
    }
}

TEST(ImageExport, FittedExtentKeepsTheCentreAndAPixelToSpare)
{
    TGIS_Extent fitted;
    // A wide extent into a square image: the width decides the zoom.
    const double zoom = GisExportFitExtent(GisExtent(10, 20, 110, 70), 102, 102, fitted);
    // Two pixels of each side are held back: (102 - 2) / 100 = 1.0 across and (102 - 2) / 50 = 2.0
    // down, and the smaller zoom wins. The fitted extent spans all 102 pixels, 51 units either
    // side of the centre (60, 45).
    EXPECT_DOUBLE_EQ(zoom, 1.0);
    EXPECT_DOUBLE_EQ(fitted.XMin, 60 - 51);
    EXPECT_DOUBLE_EQ(fitted.XMax, 60 + 51);
    EXPECT_DOUBLE_EQ(fitted.YMin, 45 - 51);
    EXPECT_DOUBLE_EQ(fitted.YMax, 45 + 51);
    // A degenerate side is ignored.
    const double tall = GisExportFitExtent(GisExtent(5, 0, 5, 50), 52, 102, fitted);
    EXPECT_DOUBLE_EQ(tall, 2.0);
    // A side of 2 pixels has nothing left once the two spare ones are taken, so there is no zoom
    // to return.
    EXPECT_THROW(GisExportFitExtent(GisExtent(0, 0, 10, 10), 2, 2, fitted), EAssertionFailed);
}

TEST(ImageExport, ValidationRefusesBadExtentsAndSizesBeforeDrawing)
{
    const TGIS_Extent good = GisExtent(0, 0, 10, 10);
    EXPECT_NO_THROW(GisValidateExport(good, 100, 100, true));
    const TGIS_Extent badExtents[] = {GisExtent(0, 0, 0, 10), GisExtent(0, 0, 10, 0),
                                      GisExtent(0, 0, std::numeric_limits<double>::infinity(), 10),
                                      GisExtent(0, 0, std::numeric_limits<double>::quiet_NaN(), 10)};
    for (const auto& e : badExtents) {
        try {
            GisValidateExport(e, 100, 100, false);
            ADD_FAILURE() << "extent accepted";
        } catch (const EGIS_Exception& ex) {
            EXPECT_EQ(std::string(ex.what()).substr(0, 4), "0110");
        }
    }
    EXPECT_THROW(GisValidateExport(good, 2, 100, false), EGIS_Exception);
    EXPECT_THROW(GisValidateExport(good, 100, -5, false), EGIS_Exception);
    // 20000 × 20000 × 4 bytes is beyond the cap for a writer that holds the
    // image, and fine for one that streams its tiles.
    try {
        GisValidateExport(good, 20000, 20000, true);
        ADD_FAILURE() << "oversized image accepted";
    } catch (const EGIS_Exception& ex) {
        EXPECT_EQ(std::string(ex.what()).substr(0, 4), "0130");
    }
    EXPECT_NO_THROW(GisValidateExport(good, 20000, 20000, false));
}

class FakeStore : public TGIS_PixelStoreFactory {
public:
    bool CanOpen(const std::string& path) override { return path.ends_with(".store"); }
    std::unique_ptr<TGIS_FilePixel> CreateWriter(const std::string&) override
    {
        return std::make_unique<TGIS_FilePixel>();
    }
};

TEST(ImageExport, WriterIsChosenByExtensionInAnyCaseThenByPixelStores)
{
    EXPECT_NE(dynamic_cast<TGIS_FileBMP*>(GisCreateImageWriter("/x/a.bmp").get()), nullptr);
    EXPECT_NE(dynamic_cast<TGIS_FileTIFF*>(GisCreateImageWriter("/x/a.TIF").get()), nullptr);
    EXPECT_NE(dynamic_cast<TGIS_FilePNG*>(GisCreateImageWriter("/x/a.PNG").get()), nullptr);
    EXPECT_NE(dynamic_cast<TGIS_FileJPEG*>(GisCreateImageWriter("/x/a.Jpg").get()), nullptr);
    for (const char* refused : {"/x/a.tiff", "/x/a.jpeg", "/x/a", "/x/a.store"}) {
        try {
            GisCreateImageWriter(refused);
            ADD_FAILURE() << refused;
        } catch (const EGIS_Exception& ex) {
            EXPECT_EQ(std::string(ex.what()), std::string("0036 Unrecognized file extension for \"") + refused + "\"");
        }
    }
    FakeStore store;
    // The store is a local passed by address, so it must be unregistered before the test returns.
    // The checks in between are EXPECT ones, which don't leave the test on failure.
    GisRegisterPixelStore(&store);
    EXPECT_NE(GisCreateImageWriter("/x/a.store"), nullptr);
    EXPECT_THROW(GisCreateImageWriter("/x/a.jpeg"), EGIS_Exception);
    GisUnregisterPixelStore(&store);
    EXPECT_THROW(GisCreateImageWriter("/x/a.store"), EGIS_Exception);

    EXPECT_TRUE(GisWriterHoldsImage(TGIS_FilePNG()));
    EXPECT_TRUE(GisWriterHoldsImage(TGIS_FileJPEG()));
    EXPECT_FALSE(GisWriterHoldsImage(TGIS_FileTIFF()));
}

TEST(ImageExport, TilesCoverThePageRowByRow)
{
    const auto tiles = GisPaintTiles(QRect(0, 0, 250, 130), 100, 64);
    ASSERT_EQ(tiles.size(), 9u); // 3 columns, 3 rows
    EXPECT_EQ(tiles[0], QRect(0, 0, 100, 64));
    EXPECT_EQ(tiles[1], QRect(100, 0, 100, 64));
    EXPECT_EQ(tiles[3], QRect(0, 64, 100, 64));
    // Edge tiles keep their full size: this one reaches x 300 and y 192, past the 250 by 130 page.
    // Index 8 is row 2, column 2 of three columns.
    EXPECT_EQ(tiles[8], QRect(200, 128, 100, 64));
    EXPECT_EQ(GisPaintTiles(QRect(0, 0, 100, 64), 100, 64).size(), 1u);
    EXPECT_TRUE(GisPaintTiles(QRect(0, 0, 0, 64), 100, 64).empty());
}

} // namespace
