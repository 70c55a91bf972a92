/*
 * Builds a serializer with the fixed settings that report files use and passes its ownership to
 * the caller.
 */
#include "model/xml/report_serializer.h"

std::unique_ptr<TXMLSerializer> UtworzSerializerXML()
{
    auto serializer = std::make_unique<TXMLSerializer>();
    serializer->GetXMLSettings()->SetWellFormated(true);
    serializer->GetXMLSettings()->SetEncoding("ISO-8859-2");
    serializer->SetStorageOptions(0);
    serializer->SetSpecialClasses(xsBit(scTStrings) | xsBit(scTCollection) | xsBit(scTBitmap));
    return serializer;
}
