/*
 * Pins the settings of a serializer from UtworzSerializerXML: indented ISO-8859-2 output, no
 * storage options, and the three special classes switched on.
 */
#include "model/xml/report_serializer.h"

#include <gtest/gtest.h>

TEST(ReportSerializerTest, SettingsOfReportFiles)
{
    auto serializer = UtworzSerializerXML();
    EXPECT_TRUE(serializer->GetXMLSettings()->GetWellFormated());
    EXPECT_EQ(serializer->GetXMLSettings()->GetEncoding(), "ISO-8859-2");
    EXPECT_EQ(serializer->GetStorageOptions(), 0u);
    EXPECT_EQ(serializer->GetSpecialClasses(), xsBit(scTStrings) | xsBit(scTCollection) | xsBit(scTBitmap));
}
