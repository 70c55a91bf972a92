// A layer's projection as its configuration file names it.
#include <gtest/gtest.h>

#include <string>

#include "kernel/gis_exception.h"
#include "projections/projection_list.h"
#include "support/test_support.h"
#include "layer/layer_abstract.h"

using testsupport::TempDir;
using testsupport::WriteFile;

// With every legacy code registered, a code that names none is a damaged or
// foreign file: the layer is not drawn unprojected in the wrong place, and
// the message says which layer and which code.
TEST(LayerProjectionConfig, AnUnknownCodeNamesTheLayerAndTheCode)
{
    BuildProjectionList();
    TempDir dir;
    WriteFile(dir.file("roads.shp.ini"), "[Orvemark Layer]\nProjection.Code=LCC\n");
    TGIS_LayerAbstract layer;
    layer.SetName("roads");
    layer.Path = dir.file("roads.shp");
    try {
        layer.Open();
        FAIL() << "opened without a projection";
    } catch (const EGIS_Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "0084 Layer \"roads\" has wrong format or was corrupted: 0110 Invalid parameter "
                  "\"Projection.Code=LCC\"");
    }

    WriteFile(dir.file("rivers.shp.ini"), "[Orvemark Layer]\nProjection.Code=lam\nProjection.Datum=NAS-C\n");
    TGIS_LayerAbstract rivers;
    rivers.Path = dir.file("rivers.shp");
    rivers.Open();
    ASSERT_NE(rivers.Projection(), nullptr);
    EXPECT_EQ(rivers.Projection()->GetCode(), "LAM");
    EXPECT_EQ(rivers.Projection()->Datum->Code, "NAS-C");
}
