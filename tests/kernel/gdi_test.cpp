/*
 * Exercises the drawing device and its pens, brushes, fonts, bitmaps, metafiles and regions,
 * mostly by drawing on a small image and probing pixels. Colours are written with red in the low
 * byte, so 0x0000FF is red while QColor takes red first. A device paints on the caller's image, so
 * the tests close it, by End or by leaving an inner block, before they read the finished pixels.
 * State set on the device, such as pen, brush, clip and transform, holds for the calls that follow
 * it.
 */
#include "kernel/gdi.h"

#include "kernel/bitmap.h"
#include "kernel/metafile.h"
#include "support/test_support.h"
#include "kernel/drawing_fixture.h"

#include <QPicture>
#include <gtest/gtest.h>

using namespace drawingtest;

namespace {

// SetUp runs before each test, but EnsureGui returns at once when an application exists, so the
// tests share one.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGui(); }
};

} // namespace

TEST_F(GdiTest, PenFormsFollowWidthBrushAndStyle)
{
    struct Case {
        const char* what;
        int brushStyle;
        TPenStyle style;
        int width;
        Qt::PenStyle qtStyle;
        bool solidFill;
    };
    // Width 0 and a null brush must both end in Qt::NoPen, whatever the other settings say. The
    // last column marks the rows whose pen colour is compared; a hatched brush is left out of
    // that.
    const Case cases[] = {
        {"width 0 is a null pen", BS_SOLID, psSolid, 0, Qt::NoPen, false},
        {"null brush is a null pen", BS_NULL, psSolid, 3, Qt::NoPen, false},
        {"width 1 solid is a plain pen", BS_SOLID, psSolid, 1, Qt::SolidLine, true},
        {"dashed wide pen", BS_SOLID, psDash, 4, Qt::DashLine, true},
        {"hatched pen brush", BS_HATCHED, psSolid, 5, Qt::SolidLine, false},
    };
    for (const Case& c : cases) {
        TGIS_Pen pen;
        pen.SetStyle(c.style);
        pen.SetWidth(c.width);
        pen.SetBrush(c.brushStyle, 0x0000FF, 2);
        const QPen& q = pen.SelectGeometric();
        EXPECT_EQ(q.style(), c.qtStyle) << c.what;
        if (c.qtStyle != Qt::NoPen && c.solidFill) {
            EXPECT_EQ(q.color(), QColor(255, 0, 0)) << c.what;
        }
        // Selecting settles the pen even when the result is a null pen: the form is recorded and
        // the change flag cleared.
        EXPECT_TRUE(pen.Geometric()) << c.what;
        EXPECT_FALSE(pen.Changed()) << c.what;
    }
}

TEST_F(GdiTest, PenHandleIsRemadeOnlyWhenNeeded)
{
    TGIS_Pen pen;
    // No handle exists until the first selection.
    EXPECT_EQ(pen.Handle(), 0u);
    pen.SelectCosmetic();
    const auto first = pen.Handle();
    EXPECT_NE(first, 0u);
    pen.SetColor(pen.Color());
    pen.SetWidth(pen.Width());
    pen.SelectCosmetic();
    EXPECT_EQ(pen.Handle(), first) << "setting equal values changes nothing";
    pen.SelectGeometric();
    const auto geometric = pen.Handle();
    EXPECT_NE(geometric, first) << "switching forms remakes the pen";
    // The earlier cosmetic pen is not assumed to come back; what counts is that the geometric
    // handle is no longer in use.
    pen.SelectCosmetic();
    EXPECT_NE(pen.Handle(), geometric);
    const auto again = pen.Handle();
    // A setter only marks the pen as changed; the handle is replaced at the next selection.
    pen.SetWidth(3);
    EXPECT_TRUE(pen.Changed());
    pen.SelectCosmetic();
    EXPECT_NE(pen.Handle(), again);
}

TEST_F(GdiTest, BlackPenIsDrawnNearBlackBlackBrushStaysBlack)
{
    QImage image = WhiteImage(40, 40);
    {
        TGIS_GDI gdi(&image);
        // Colour 0 is accepted by the setters, but the pen turns it into 0x010101 while the brush
        // keeps it. Outline and fill can therefore be told apart in the image.
        gdi.Pen.SetColor(0);
        gdi.Pen.SetWidth(1);
        gdi.Brush.SetColor(0);
        gdi.Rectangle(5, 5, 30, 30);
    }
    EXPECT_EQ(Pixel(image, 5, 17), 0x010101u);  // outline
    EXPECT_EQ(Pixel(image, 17, 17), 0x000000u); // fill
    EXPECT_EQ(Pixel(image, 35, 35), 0xFFFFFFu);
}

TEST_F(GdiTest, PrimitivesCoverTheirPixels)
{
    QImage image = WhiteImage(100, 100);
    {
        TGIS_GDI gdi(&image);
        gdi.PrepareLinePen(0x0000FF, psSolid, nullptr, bsSolid, 3, false);
        const QPoint line[] = {{10, 10}, {90, 10}, {90, 50}};
        gdi.Polyline(line, 3);
        gdi.PrepareBrush(0x00FF00, nullptr, bsSolid);
        gdi.Pen.SetColor(0xFF0000);
        gdi.PreparePen(1, psSolid);
        gdi.Ellipse(20, 60, 60, 95);
        gdi.PrepareBrush(0x808080, nullptr, bsSolid);
        gdi.FillRect(QRect(70, 70, 10, 10));
    }
    EXPECT_EQ(Pixel(image, 50, 10), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 50, 11), 0x0000FFu) << "width 3 covers the next row";
    EXPECT_EQ(Pixel(image, 90, 30), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 40, 77), 0x00FF00u) << "ellipse interior";
    // The point lies inside the bounding box but off the curve: from the centre (40, 77.5), with
    // half axes 20 and 17.5, it gives 0.90 + 0.78, which is above 1.
    EXPECT_EQ(Pixel(image, 21, 62), 0xFFFFFFu) << "outside the ellipse's curve";
    // Exactly 10 * 10 pixels also shows that the current pen adds no outline to FillRect.
    EXPECT_EQ(CountColor(image, 0x808080, QRect(60, 60, 40, 40)), 100) << "FillRect fills exactly its rectangle";
}

TEST_F(GdiTest, ZeroColourPreparationIsAProgrammingError)
{
    // The three Prepare calls refuse colour 0, unlike the SetColor methods, so code that wants
    // black through them must pass a near-black value.
    auto gdi = TGIS_GDI::CreateWithBitmap(10, 10);
    EXPECT_THROW(gdi->PrepareLinePen(0, psSolid, nullptr, bsSolid, 1, false), EAssertionFailed);
    EXPECT_THROW(gdi->PrepareSolidPen(0, 1, true), EAssertionFailed);
    EXPECT_THROW(gdi->PrepareBrush(0, nullptr, bsSolid), EAssertionFailed);
}

TEST_F(GdiTest, BrushStylesAndHatches)
{
    TGIS_Brush brush;
    EXPECT_EQ(brush.GetStyle(), bsSolid);
    brush.SetStyle(bsDiagCross);
    EXPECT_EQ(brush.Kind(), BS_HATCHED);
    EXPECT_EQ(brush.Hatch(), 5);
    EXPECT_EQ(brush.GetStyle(), bsDiagCross);
    QImage tile = WhiteImage(4, 4);
    // A pattern replaces the hatch, and the style read back must then be neither solid nor clear,
    // or code that tests the style would take the brush for a plain one.
    brush.SetPattern(&tile);
    EXPECT_NE(brush.GetStyle(), bsSolid);
    EXPECT_NE(brush.GetStyle(), bsClear);

    // A horizontal hatch on a transparent background leaves rows untouched.
    QImage image = WhiteImage(40, 40);
    {
        TGIS_GDI gdi(&image);
        gdi.PrepareBrush(0x000000FF, nullptr, bsHorizontal);
        gdi.FillRect(QRect(0, 0, 40, 40));
    }
    // More than 40 red pixels means more than one full row's worth; less than 800 of the 1600,
    // with white above 800, means that gaps remain between the hatch lines.
    const int red = CountColor(image, 0x0000FF);
    EXPECT_GT(red, 40);
    EXPECT_LT(red, 40 * 40 / 2);
    EXPECT_GT(CountColor(image, 0xFFFFFF), 40 * 40 / 2);
}

TEST_F(GdiTest, TextOutIsOpaqueOnAPatternBrushAndClearOtherwise)
{
    QImage tile = WhiteImage(2, 2);
    tile.fill(QColor(0, 0, 255));
    for (bool clear : {true, false}) {
        QImage image = WhiteImage(120, 40);
        {
            TGIS_GDI gdi(&image);
            gdi.Font.SetName(kFontName);
            gdi.Font.SetSize(14);
            // The count below takes exact matches only, so blended edge pixels do not help; more
            // than 20 pure green pixels need solid strokes.
            gdi.Font.SetColor(0x00FF00);
            if (clear)
                gdi.Brush.SetStyle(bsClear);
            else
                gdi.Brush.SetPattern(&tile);
            gdi.TextOut(5, 5, "Mmm");
        }
        EXPECT_GT(CountColor(image, 0x00FF00), 20) << clear;
        // An opaque background fills the text cell in the brush colour (white here).
        const int untouched = CountColor(image, 0xFFFFFF, QRect(5, 5, 20, 15));
        EXPECT_GT(untouched, 0) << clear;
    }
}

TEST_F(GdiTest, XorRubberBandTwiceRestoresThePixels)
{
    QImage image = WhiteImage(60, 60);
    // The colours differ from pixel to pixel, since 4 * 59 = 236 still fits a channel, so a
    // wrongly restored pixel cannot pass for its neighbour.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, 100));
    const QImage before = image.copy();
    {
        TGIS_GDI gdi(&image);
        gdi.RubberBandColor = 0x3366CC;
        gdi.PrepareRubberBand();
        gdi.DrawRubberBandRect(10, 10, 50, 40);
        // Ends the painting so that the image can be compared while the device still exists.
        gdi.End();
        EXPECT_NE(image, before);
    }
    {
        TGIS_GDI gdi(&image);
        gdi.RubberBandColor = 0x3366CC;
        gdi.PrepareRubberBand();
        // The same value XORed twice gives back the original, so this rectangle, with the same
        // colour and corners, removes the one from the first block. The line below is drawn twice
        // and cancels itself.
        gdi.DrawRubberBandRect(10, 10, 50, 40);
        gdi.DrawRubberBandLine(0, 0, 59, 59);
        gdi.DrawRubberBandLine(0, 0, 59, 59);
        EXPECT_EQ(gdi.Pen.GetMode(), pmCopy) << "the pen mode is restored";
    }
    EXPECT_EQ(image, before);
}

TEST_F(GdiTest, TileBitmapCoversTheRectangleAndStopsOnAnEmptyPicture)
{
    QImage image = WhiteImage(50, 50);
    TGIS_Bitmap tile(WhiteImage(7, 7));
    tile.Raw().fill(QColor(255, 0, 0));
    TGIS_Bitmap empty;
    {
        TGIS_GDI gdi(&image);
        // A picture of no size would never move a tiling loop forward, so the call has to return
        // at once and draw nothing.
        gdi.TileBitmap(QRect(0, 0, 30, 30), empty);
        // Tiles of 7 start at 0, 7, 14, 21 and 28 and are not cut at the edge, so they reach pixel
        // 34 although the rectangle ends at 29.
        gdi.TileBitmap(QRect(0, 0, 30, 30), tile);
    }
    // The last row and column stick out past the rectangle (up to 35).
    EXPECT_EQ(Pixel(image, 34, 34), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 36, 36), 0xFFFFFFu);
}

TEST_F(GdiTest, ClipRectangleAndRegions)
{
    QImage image = WhiteImage(80, 60);
    TGIS_GDI gdi(&image);
    QRect clip;
    gdi.GetClipRect(clip);
    EXPECT_EQ(clip, QRect(0, 0, 80, 60));
    // Right and bottom are exclusive: 10 to 30 and 10 to 40 leave 20 by 30 pixels. A fill of the
    // whole image is then cut down to 600.
    gdi.IntersectClipRect(10, 10, 30, 40);
    gdi.GetClipRect(clip);
    EXPECT_EQ(clip, QRect(10, 10, 20, 30));
    gdi.PrepareBrush(0x0000FF, nullptr, bsSolid);
    gdi.FillRect(QRect(0, 0, 80, 60));
    // An empty optional lifts the clip.
    gdi.SelectClipRegion(std::nullopt);
    gdi.End();
    EXPECT_EQ(CountColor(image, 0x0000FF), 20 * 30);

    TGIS_Region a = TGIS_GDI::CreateRectRegion(0, 0, 10, 10);
    TGIS_Region b = TGIS_GDI::CreateRectRegion(5, 5, 15, 15);
    TGIS_Region r;
    TGIS_GDI::CombineRegion(r, a, b, RGN_AND);
    EXPECT_EQ(r->boundingRect(), QRect(5, 5, 5, 5));
    TGIS_GDI::CombineRegion(r, a, b, RGN_OR);
    // The bounding box of the union is wider than the union itself, whose two squares leave
    // corners of it empty.
    EXPECT_EQ(r->boundingRect(), QRect(0, 0, 15, 15));
    EXPECT_TRUE(TGIS_GDI::DeleteObject(r));
    EXPECT_FALSE(r.has_value());
    // Deleting a region that is already gone still reports success, so clean-up code may run
    // twice.
    EXPECT_TRUE(TGIS_GDI::DeleteObject(r));
}

TEST_F(GdiTest, SelectionRegionsAccumulate)
{
    auto gdi = TGIS_GDI::CreateWithBitmap(50, 50);
    // With false as the last argument the region handed over is not stored, and there is no path
    // to take instead, so both selections stay empty.
    gdi->AddSelectionRegion(false, TGIS_GDI::CreateRectRegion(0, 0, 5, 5), false);
    EXPECT_FALSE(gdi->SelectionRegion);
    EXPECT_FALSE(gdi->SelectionInnerRegion);
    gdi->AddSelectionRegion(false, TGIS_GDI::CreateRectRegion(0, 0, 5, 5), true);
    // The second region joins the first instead of replacing it, hence a box from 0 to 20.
    gdi->AddSelectionRegion(false, TGIS_GDI::CreateRectRegion(10, 10, 20, 20), true);
    ASSERT_TRUE(gdi->SelectionRegion);
    EXPECT_EQ(gdi->SelectionRegion->boundingRect(), QRect(0, 0, 20, 20));
    // Without a region the current path is taken.
    gdi->BeginPath();
    gdi->Rectangle(30, 30, 40, 40);
    gdi->EndPath();
    // The first argument picks the inner selection. The source is the rectangle recorded between
    // BeginPath and EndPath, which holds (35, 35) but not (25, 25).
    gdi->AddSelectionRegion(true, std::nullopt, false);
    ASSERT_TRUE(gdi->SelectionInnerRegion);
    EXPECT_TRUE(gdi->SelectionInnerRegion->contains(QPoint(35, 35)));
    EXPECT_FALSE(gdi->SelectionInnerRegion->contains(QPoint(25, 25)));
    gdi->FreeSelectionRegions();
    // A second call must cope with regions that have already been freed.
    gdi->FreeSelectionRegions();
    EXPECT_FALSE(gdi->SelectionRegion);
}

TEST_F(GdiTest, WorldTransformMovesDrawing)
{
    QImage image = WhiteImage(60, 60);
    {
        TGIS_GDI gdi(&image);
        gdi.SetWorldTransform(TGIS_XForm{1, 0, 0, 1, 20, 0});
        // The new matrix is added after the current one, so the shifts combine to (20, 10) and the
        // 5 by 5 square from the origin lands on 20 to 24 across and 10 to 14 down.
        gdi.ModifyWorldTransform(TGIS_XForm{1, 0, 0, 1, 0, 10}, MWT_RIGHTMULTIPLY);
        const TGIS_XForm x = gdi.GetWorldTransform();
        EXPECT_EQ(x.eDx, 20);
        EXPECT_EQ(x.eDy, 10);
        gdi.PrepareBrush(0x0000FF, nullptr, bsSolid);
        gdi.FillRect(QRect(0, 0, 5, 5));
        gdi.ModifyWorldTransform(TGIS_XForm{}, MWT_IDENTITY);
        EXPECT_EQ(gdi.GetWorldTransform().eDx, 0);
    }
    EXPECT_EQ(Pixel(image, 22, 12), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 2, 2), 0xFFFFFFu);
}

TEST_F(GdiTest, FontSizesFollowTheResolution)
{
    TGIS_Font font(96);
    // The height is the size times the resolution over 72, rounded and negative: 8 * 96 / 72 =
    // 10.67 gives -11. A change of resolution keeps the point size and recomputes the height: 8 *
    // 600 / 72 = 66.67 gives -67, and size 12 gives -100.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.GetSize(), 8);
    EXPECT_EQ(font.Style(), fsBold);
    font.SetPixelsPerInch(600);
    EXPECT_EQ(font.GetSize(), 8);
    EXPECT_EQ(font.Height(), -67);
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -100);
    font.SetName("");
    EXPECT_EQ(font.Name(), "MS Sans Serif");
    // The name "default" is matched without regard to case and resolved to the same family as an
    // empty name.
    font.SetName("dEfAuLt");
    EXPECT_EQ(font.Select().family(), "MS Sans Serif");
    // Angles are in tenths of a degree, so this is 45 degrees; a turned font has to ask for
    // outlines.
    font.SetAngle(450);
    EXPECT_TRUE(font.Select().styleStrategy() & QFont::ForceOutline);
    TFont vcl;
    vcl.Name = kFontName;
    vcl.Size = 10;
    vcl.Color = 0;
    vcl.Orientation = 900;
    // Colour 0 becomes near black here as it does for pens, and the orientation is taken over as
    // the angle in the same unit.
    font.AssignFont(vcl);
    EXPECT_EQ(font.Color(), 0x010101u);
    EXPECT_EQ(font.Angle(), 900);
    EXPECT_EQ(font.GetSize(), 10);
}

TEST_F(GdiTest, MetafileRecordsAndRoundTripsThroughSvg)
{
    testsupport::TempDir dir;
    TGIS_Metafile metafile;
    metafile.SetWidth(40);
    metafile.SetHeight(20);
    {
        // The cast picks the image constructor, since a bare nullptr would fit the picture one
        // too. With no image behind it the device reports 32767 by 32767 as its clip.
        TGIS_GDI gdi(static_cast<QImage*>(nullptr));
        gdi.SetMetafile(&metafile);
        QRect clip;
        gdi.GetClipRect(clip);
        EXPECT_EQ(clip, QRect(0, 0, 32767, 32767));
        gdi.PrepareBrush(0x0000FF, nullptr, bsSolid);
        gdi.FillRect(QRect(0, 0, 20, 20));
        // Detaches the metafile, which ends the recording before the file is saved.
        gdi.SetMetafile(nullptr);
    }
    const std::string path = dir.file("pic.svg");
    metafile.SaveToFile(path);
    TGIS_Metafile loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.FileName(), path);
    EXPECT_EQ(loaded.Width(), 40);
    QImage image = WhiteImage(80, 40);
    {
        TGIS_GDI gdi(&image);
        // The 40 by 20 picture is drawn at twice its size, so the red square of 20 covers 0 to 39
        // both ways: (10, 20) is red and (70, 20) stays white.
        gdi.StretchDraw(QRect(0, 0, 80, 40), loaded);
    }
    EXPECT_EQ(Pixel(image, 10, 20), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 70, 20), 0xFFFFFFu);
    EXPECT_THROW(loaded.LoadFromFile(dir.file("missing.svg")), std::exception);
}

TEST_F(GdiTest, PictureDeviceIsUnclippedLikeAMetafile)
{
    QPicture picture;
    TGIS_GDI gdi(&picture);
    QRect clip;
    gdi.GetClipRect(clip);
    EXPECT_EQ(clip, QRect(0, 0, 32767, 32767));
    // The first intersection replaces the huge default with the exact rectangle, its right and
    // bottom exclusive: 11 - 1 = 10 wide, 22 - 2 = 20 high.
    gdi.IntersectClipRect(1, 2, 11, 22);
    gdi.GetClipRect(clip);
    EXPECT_EQ(clip, QRect(1, 2, 10, 20));
}

TEST_F(GdiTest, BitmapRemembersItsFileAndMasksTransparency)
{
    testsupport::TempDir dir;
    QImage source = WhiteImage(4, 4);
    source.setPixel(1, 1, qRgb(255, 0, 0));
    // PNG is lossless, so the white survives unchanged and can be matched as the transparent
    // colour.
    const std::string path = dir.file("a.png");
    ASSERT_TRUE(source.save(QString::fromStdString(path)));
    TGIS_Bitmap bitmap;
    bitmap.LoadFromFile(path);
    EXPECT_EQ(bitmap.FileName(), path);
    bitmap.SetTransparent(true);
    QImage image = WhiteImage(4, 4);
    // A green ground tells a skipped pixel from a white one that was painted.
    image.fill(QColor(0, 255, 0));
    {
        TGIS_GDI gdi(&image);
        gdi.DrawGraphic(0, 0, bitmap);
    }
    EXPECT_EQ(Pixel(image, 1, 1), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 2, 2), 0x00FF00u) << "the white of the bottom-left pixel is transparent";
    TGIS_Bitmap copy;
    copy.Assign(bitmap);
    EXPECT_EQ(copy.FileName(), path);
    // A bare image has no file behind it, so the name from the earlier assignment must be dropped
    // rather than kept for the wrong content.
    copy.Assign(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_TRUE(copy.FileName().empty());
    EXPECT_THROW(bitmap.LoadFromFile(dir.file("none.png")), std::exception);
}

TEST_F(GdiTest, PieRunsCounterClockwiseFromTheFirstRadial)
{
    QImage image = WhiteImage(40, 40);
    {
        TGIS_GDI gdi(&image);
        gdi.PrepareBrush(0x0000FF, nullptr, bsSolid);
        gdi.Pen.SetColor(0x0000FF);
        // The radials run through (40, 20), three o'clock, and (20, 0), twelve. Counter-clockwise
        // that is the upper right quarter; swapping the two points would fill the other three.
        gdi.Pie(0, 0, 40, 40, 40, 20, 20, 0);
    }
    EXPECT_EQ(Pixel(image, 28, 12), 0x0000FFu) << "upper right quarter";
    EXPECT_EQ(Pixel(image, 12, 28), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, 12, 12), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, 28, 28), 0xFFFFFFu);
}

TEST_F(GdiTest, PolyPolylineDrawsEachPartApartAndInvertedRectsUndoThemselves)
{
    QImage image = WhiteImage(40, 40);
    {
        TGIS_GDI gdi(&image);
        gdi.Pen.SetColor(0xFF0000);
        const QPoint points[] = {{0, 5}, {39, 5}, {0, 30}, {39, 30}};
        // The counts split the point list in order: the first two points make the upper line, the
        // next two the lower one.
        const int counts[] = {2, 2};
        gdi.PolyPolyline(points, counts, 2);
    }
    EXPECT_EQ(Pixel(image, 20, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(image, 20, 30), 0xFF0000u);
    EXPECT_EQ(Pixel(image, 0, 17), 0xFFFFFFu) << "the parts are not joined";
    const QImage before = image.copy();
    {
        TGIS_GDI gdi(&image);
        gdi.DrawInvertedRect(5, 5, 30, 30);
        gdi.End();
        EXPECT_EQ(Pixel(image, 5, 17), 0x000000u) << "white inverted";
    }
    {
        TGIS_GDI gdi(&image);
        // Inverting the same outline again restores it, so the corners must match those of the
        // first call exactly.
        gdi.DrawInvertedRect(5, 5, 30, 30);
    }
    EXPECT_EQ(image, before);
}
