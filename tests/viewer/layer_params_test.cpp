// Parameter sections and configuration files of layers.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/gis_ini.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "platform/errors.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "layer/fake_viewer_link.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Follows one configuration file through its whole life: read by Open, left alone while the layer
// is read-only, rewritten once ConfigReadOnly is cleared, and read again by a second layer that
// shares nothing with the first but the path.
TEST(LayerConfig, ReadAtOpenAndWrittenOnlyWhenAllowed)
{
    TempDir dir;
    const std::string ini = dir.file("roads.shp.ini");
    // Transparency and Addition lie outside 0 to 100 on purpose. The unnumbered section becomes
    // parameter section 0, and the numbered ones become sections 1 and 2, which gives the count of
    // 3 below.
    WriteFile(ini, "[Orvemark Layer]\n"
                   "Caption=Drogi\nTransparency=150\nAddition=-5\nActive=False\nScope=A > 1\n"
                   "ScopeExtent.XMin=0\nScopeExtent.XMax=10\nScopeExtent.YMin=-5\nScopeExtent.YMax=5\n"
                   "JoinPrimary=ID\nJoinForeign=KOD\nLine.Width=7\n"
                   "[Orvemark Layer 1]\nStyle=night\nLine.Width=3\n"
                   "[Orvemark Layer 2]\nStyle=night\nMinScale=0.001\n");
    TGIS_LayerVector layer;
    layer.Path = dir.file("roads.shp");
    layer.Open();
    ASSERT_NE(layer.Config(), nullptr);
    EXPECT_EQ(layer.Caption, "Drogi");
    EXPECT_EQ(layer.Transparency(), 100); // clamped like the setter
    EXPECT_EQ(layer.Addition(), 0);
    EXPECT_FALSE(layer.Active);
    EXPECT_EQ(layer.Scope, "A > 1");
    EXPECT_EQ(layer.ScopeExtent.XMax, 10);
    EXPECT_EQ(layer.ScopeExtent.YMin, -5);
    EXPECT_EQ(layer.JoinPrimary(), "ID");
    EXPECT_EQ(layer.JoinForeign(), "KOD");
    ASSERT_EQ(layer.ParamsList()->Count(), 3);
    EXPECT_EQ(layer.GetParams()->GetLine()->GetWidth(), 7);
    auto* night = static_cast<TGIS_ParamsSectionVector*>(layer.ParamsList()->GetItem(1));
    EXPECT_EQ(night->GetStyle(), "night");
    EXPECT_EQ(night->GetLine()->GetWidth(), 3);
    // Further sections start as copies of section 0.
    EXPECT_EQ(static_cast<TGIS_ParamsSectionVector*>(layer.ParamsList()->GetItem(2))->GetLine()->GetWidth(), 7);

    // Read-only by default: saving changes nothing, in memory or on disk.
    const std::string before = ReadFile(ini);
    layer.Caption = "Ulice";
    layer.SaveConfig();
    layer.SaveAll();
    EXPECT_FALSE(layer.Config()->Modified());
    EXPECT_FALSE(layer.IsModified());
    EXPECT_EQ(ReadFile(ini), before);

    layer.ConfigReadOnly = false;
    // DeleteSelected works on the selected section, so the selection has to be set first. Section
    // 2 is the last one, so section 1 keeps its number in the file.
    layer.ParamsList()->SetSelected(2);
    layer.ParamsList()->DeleteSelected();
    layer.SaveConfig();
    // Saving has two stages: SaveConfig puts the values into the configuration in memory and
    // leaves the layer modified, and SaveAll then writes the file and clears that state.
    EXPECT_TRUE(layer.IsModified());
    layer.SaveAll();
    EXPECT_FALSE(layer.IsModified());
    const std::string after = ReadFile(ini);
    EXPECT_NE(after.find("Caption=Ulice"), std::string::npos);
    EXPECT_EQ(after.find("[Orvemark Layer 2]"), std::string::npos);

    TGIS_LayerVector again;
    again.Path = dir.file("roads.shp");
    again.Open();
    EXPECT_EQ(again.Caption, "Ulice");
    EXPECT_EQ(again.Scope, "A > 1");
    EXPECT_EQ(again.JoinForeign(), "KOD");
    ASSERT_EQ(again.ParamsList()->Count(), 2);
    EXPECT_EQ(static_cast<TGIS_ParamsSectionVector*>(again.ParamsList()->GetItem(1))->GetLine()->GetWidth(), 3);

    // ReloadConfig drops what was changed in memory only.
    again.Caption = "x";
    // The value is written to the configuration object but never saved, so reloading has to bring
    // back "Ulice" from disk and replace both this text and the "x" set on the layer.
    again.Config()->SelectSection(0);
    again.Config()->WriteString("Caption", "changed in memory");
    again.ReloadConfig();
    EXPECT_EQ(again.Caption, "Ulice");
}

TEST(LayerConfig, FileLayersWithoutPathGetTheDummyFile)
{
    // A blank path is handled by kind of layer: with this capability set the layer gets the name
    // _DUMMY, without it a configuration that has no file at all.
    TGIS_LayerAbstract inFiles;
    inFiles.Capabilities = 1;
    inFiles.OpenConfig("  ");
    EXPECT_EQ(inFiles.ConfigPath, "_DUMMY");
    ASSERT_NE(inFiles.Config(), nullptr);
    EXPECT_NE(inFiles.Config()->Path().find("_DUMMY.ini"), std::string::npos);

    TGIS_LayerAbstract inMemory;
    inMemory.OpenConfig("");
    ASSERT_NE(inMemory.Config(), nullptr);
    EXPECT_TRUE(inMemory.Config()->Path().empty());
    // The same path (case and blanks aside) keeps the bound configuration.
    TGIS_Ini* bound = inFiles.Config();
    inFiles.OpenConfig(" _dummy ");
    EXPECT_EQ(inFiles.Config(), bound);
}

namespace {

// Relies on Add leaving the new section selected, so that GetParams returns the one just added.
TGIS_ParamsSectionVector* AddSection(TGIS_LayerVector& layer)
{
    layer.ParamsList()->Add();
    return layer.GetParams();
}

// Turns the chosen section pointers back into their list positions, keeping the order of
// PreparedParams, so that the order can be compared as well as the choice.
std::vector<int> PreparedIndexes(TGIS_LayerVector& layer)
{
    std::vector<int> out;
    for (TGIS_ParamsSection* s : layer.PreparedParams)
        for (int i = 0; i < layer.ParamsList()->Count(); ++i)
            if (layer.ParamsList()->GetItem(i) == s)
                out.push_back(i);
    return out;
}

} // namespace

// A negative zoom limit is counted in pixels per unit and a positive one in twips per unit, at 15
// twips to a pixel here: zoom 100 is 1500 twips and passes section 4's minimum of 1000, zoom 66 is
// 990 and does not.
TEST(LayerParams, SectionsChosenByStyleScaleAndZoom)
{
    TGIS_LayerVector layer;
    AddSection(layer)->SetMinZoom(-2);                     // 1: pixel zoom at least 2
    TGIS_ParamsSectionVector* byScale = AddSection(layer); // 2: 1:20000 .. 1:5000
    byScale->SetMinScale(1.0 / 20000);
    byScale->SetMaxScale(1.0 / 5000);
    AddSection(layer)->SetStyle("NIGHT"); // 3: another style
    AddSection(layer)->SetMinZoom(1000);  // 4: at least 1000 twips per unit
    AddSection(layer)->SetMaxZoom(-3);    // 5: pixel zoom at most 3

    layer.PrepareParams("");
    EXPECT_TRUE(layer.PreparedParams.empty()) << "nothing is chosen without a viewer";

    FakeViewerLink viewer;
    layer.Viewer = &viewer;
    struct Case {
        const char* style;
        double zoom;
        double scale;
        std::vector<int> expected;
    };
    // At zoom 1 and 1:10000 section 0 has no limits, section 1 wants a zoom of 2, section 2 holds
    // the scale, section 4 sees 15 twips and section 5 allows up to 3, hence {0, 2, 5}. At 1:1000
    // the scale exceeds section 2's maximum. With a style asked for, section 0 drops out too, and
    // case does not matter.
    const Case cases[] = {
        {"", 1, 1.0 / 10000, {0, 2, 5}},  {"", 2, 1.0 / 10000, {0, 1, 2, 5}},
        {"", 100, 1.0 / 1000, {0, 1, 4}}, // 1500 twips per unit
        {"", 66, 1.0 / 1000, {0, 1}},     // 990 twips per unit
        {"night", 1, 1.0 / 10000, {3}},
    };
    for (const Case& c : cases) {
        viewer.zoom = c.zoom;
        viewer.scale = c.scale;
        // Moves the selection away from 0 first, so the check below proves that PrepareParams puts
        // it back.
        layer.ParamsList()->SetSelected(3);
        layer.PrepareParams(c.style);
        EXPECT_EQ(PreparedIndexes(layer), c.expected) << c.style << " zoom " << c.zoom;
        EXPECT_EQ(layer.ParamsList()->Selected(), 0);
    }

    viewer.zoom = 2;
    viewer.scale = 1.0 / 10000;
    layer.PrepareParams("");
    ASSERT_EQ(PreparedIndexes(layer), (std::vector<int>{0, 1, 2, 5}));
    // The index is a position in PreparedParams, not a section number. With true the chosen
    // section also moves to the end of the list, so section 1 leaves position 1 and ends up behind
    // 5.
    layer.SelectPreparedParams(1, true);
    EXPECT_EQ(layer.Params, layer.ParamsList()->GetItem(1));
    EXPECT_EQ(PreparedIndexes(layer), (std::vector<int>{0, 2, 5, 1}));
    layer.SelectPreparedParams(0, true); // index 0 is never moved
    EXPECT_EQ(layer.Params, layer.ParamsList()->GetItem(0));
    EXPECT_EQ(PreparedIndexes(layer), (std::vector<int>{0, 2, 5, 1}));
    // An index of -1 falls back to section 0.
    layer.SelectPreparedParams(-1, false);
    EXPECT_EQ(layer.Params, layer.ParamsList()->GetItem(0));
    // Four sections are prepared, so the positions end at 3.
    EXPECT_THROW(layer.SelectPreparedParams(4, false), EAssertionFailed);
    // The layer was declared before the viewer and outlives it, so the pointer must go first.
    layer.Viewer = nullptr;
}
