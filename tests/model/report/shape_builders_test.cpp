#include "model/report/layer_styles.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <gtest/gtest.h>

namespace {

// Number fields hold up to 18 digits: the typed write keeps values past 32
// bits whole (a text source's sums and identifiers) and leaves smaller ones
// 32-bit, as they were.
TEST(ShapeBuildersTest, NumberValuesPast32BitsAreKeptWhole)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("N", gisFieldTypeNumber, 18, 0);
    TGIS_Shape* shape = layer.CreateShape(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(GisPoint(1, 2));
    const struct {
        Variant in;
        Variant out;
    } cases[] = {
        {Variant("12345678901"), Variant(12345678901LL)}, {Variant(-9000000000LL), Variant(-9000000000LL)},
        {Variant(4294967296.0), Variant(4294967296LL)},   {Variant("12"), Variant(12)},
        {Variant(2147483647LL), Variant(2147483647)},     {Variant(-2147483648LL), Variant(-2147483647 - 1)},
    };
    for (const auto& c : cases) {
        TKsztalty::UstawWartoscAtrybutu(shape, gisFieldTypeNumber, c.in, "N");
        const Variant got = layer.GetShape(shape->Uid)->GetField("N");
        EXPECT_EQ(got.AsInt64(), c.out.AsInt64()) << VarToStr(c.in);
    }
    TKsztalty::UstawWartoscAtrybutu(shape, gisFieldTypeNumber, Variant("12"), "N");
    EXPECT_EQ(layer.GetShape(shape->Uid)->GetField("N").Type(), VariantType::Integer);
}

} // namespace
