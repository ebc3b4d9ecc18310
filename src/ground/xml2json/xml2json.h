#ifndef XML2JSON_H
#define XML2JSON_H

#include <string>

// How XML maps to JSON: texts that look like numbers or booleans may become
// JSON numbers and booleans, text content goes under a member name of its
// own, and attribute members may carry a prefix.
struct Xml2JsonSettings
{
    bool numericSupport = true;
    bool booleanSupport = true;
    std::string textAdditionalName = "#text";
    std::string attributeNamePrefix;
};

// Converts a zero-terminated UTF-8 XML text to compact JSON text. False, with
// the parser's message in error, when the text is no XML the parser takes or
// its elements nest deeper than XmlNesting::kMaxDepth.
bool xml2json(const char* xml, const Xml2JsonSettings& settings, std::string* json, std::string* error = nullptr);

#endif
