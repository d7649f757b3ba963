#pragma once
// Helpers shared by the XML document's own files, its tests and its fuzz
// target; not for the rest of the program, which loads and saves through
// SXMLParser.

#include <string>
#include <string_view>

#include "foundation/xml_parser.h"

// The bytes of an XML file as UTF-16, by the rules SXMLParser::LoadFile
// describes. Never fails: bytes that are not valid in the chosen encoding
// become U+FFFD, and an odd last byte of UTF-16 is dropped.
std::u16string DecodeXmlBytes(std::string_view bytes);

// Appends the document below `root` to `out` in the layout of
// SXMLParser::WriteDocument; false for a null root.
bool WriteXmlText(SXMLNodeRef root, std::u16string& out);
