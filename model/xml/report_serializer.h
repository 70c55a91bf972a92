#pragma once
// The serializer that reads and writes report files.
#include "model/xml/xml_serializer.h"

#include <memory>

// The report serializer: well formatted, ISO-8859-2, properties in their
// declaration order, string lists, collections and pictures as special
// classes.
std::unique_ptr<TXMLSerializer> UtworzSerializerXML();
