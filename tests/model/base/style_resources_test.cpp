/*
 * Checks loading bitmaps and symbols by name and turning images into text. A red image goes out as
 * BMP bytes, through a file and back in. An empty name, "nil", a missing file or a file that is no
 * image gives null instead of an exception.
 */
#include "model/base/style_resources.h"
#include "model/base/text_conversions.h"
#include "kernel/bitmap.h"
#include "kernel/symbols.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(StyleResourcesTest, ResourcesAndSerializer)
{
    testsupport::TempDir dir;
    EXPECT_EQ(WczytajBitmape(""), nullptr);
    EXPECT_EQ(WczytajBitmape("nil"), nullptr);
    EXPECT_EQ(WczytajBitmape(dir.file("brak.bmp")), nullptr);
    testsupport::WriteFile(dir.file("zly.bmp"), "not an image");
    EXPECT_EQ(WczytajBitmape(dir.file("zly.bmp")), nullptr);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The text is the raw BMP file content, so writing it unchanged yields a loadable file.
    const std::string bmp = BitmapaJakoTekst(image);
    ASSERT_GT(bmp.size(), 2u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    testsupport::WriteFile(dir.file("dobry.bmp"), bmp);
    auto loaded = WczytajBitmape(dir.file("dobry.bmp"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Width(), 3);
    EXPECT_EQ(BitmapaJakoTekst(QImage()), "");
    // The second argument picks an image from the list by position; past the end the answer is
    // empty text, the same as for a null image.
    EXPECT_EQ(ObrazZListyJakoTekst({QImage(), image}, 1), bmp);
    EXPECT_EQ(ObrazZListyJakoTekst({image}, 5), "");

    EXPECT_EQ(PobierzSymbol(""), nullptr);
    EXPECT_EQ(PobierzSymbol("nil"), nullptr);
    EXPECT_EQ(PobierzSymbol(dir.file("brak.cgm")), nullptr);
}
