/*
 * Turns XML text into compact JSON text by way of two trees: rapidxml's nodes, read from a private
 * copy of the input, and a rapidjson document built from them. xml2json() has the nesting measured
 * first, then parses, lets a Converter turn each top-level node into a member, and writes the
 * document out. Inside the Converter, convert() picks the JSON form of a node and hands elements
 * with content to addChildren(), which calls convert() again for each child. Strings, arrays and
 * objects take their memory from the result document's allocator, so finished pieces are moved
 * into their parents, not copied.
 */
#include "xml2json.h"

#include "xmlnesting.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rapidxml/rapidxml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>

namespace {

using Allocator = rapidjson::Document::AllocatorType;
using XmlNode = rapidxml::xml_node<>;

// Digits with at most one "." after an optional "-"; a lone "-" or "." counts.
bool isNumeric(const char* text, std::size_t size, bool* hasDot)
{
    *hasDot = false;
    if (size == 0)
        return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    // Nothing but digits and one dot may follow, so "+5", "1e3" and "1.2.3" stay text.
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.' && !*hasDot)
            *hasDot = true;
        else if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Base 10 throughout: a leading zero is no octal marker in data files.
rapidjson::Value numberValue(const std::string& text, bool hasDot)
{
    if (!hasDot) {
        // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // be taken for this number's.
        errno = 0;
        const long long integer = std::strtoll(text.c_str(), nullptr, 10);
        if (errno != ERANGE)
            return rapidjson::Value(static_cast<int64_t>(integer));
    }
    // Reached with a dot, or with an integer outside 64 bits: 9223372036854775808 is one above the
    // largest int64_t and becomes a double, with a double's precision.
    return rapidjson::Value(std::strtod(text.c_str(), nullptr));
}

// Passing the allocator makes SetString copy the bytes. Member names need that, as they come from
// temporary strings that are gone before the document is written.
rapidjson::Value stringValue(const char* text, std::size_t size, Allocator& allocator)
{
    rapidjson::Value value;
    value.SetString(text, static_cast<rapidjson::SizeType>(size), allocator);
    return value;
}

// Keeps references only, so the settings and the allocator must outlive it.
class Converter
{
public:
    Converter(const Xml2JsonSettings& settings, Allocator& allocator)
        : m_settings(settings)
        , m_allocator(allocator)
    {
    }

    rapidjson::Value convert(const XmlNode* node) const;

private:
    rapidjson::Value typed(const char* text, std::size_t size, bool booleans) const;
    rapidjson::Value name(const std::string& text) const { return stringValue(text.data(), text.size(), m_allocator); }
    void addAttributes(const XmlNode* node, rapidjson::Value& object) const;
    void addChildren(const XmlNode* node, rapidjson::Value& object) const;
    void addMember(rapidjson::Value& object, const std::string& memberName, rapidjson::Value value, int count) const;

    const Xml2JsonSettings& m_settings;
    Allocator& m_allocator;
};

// Numbers are tried before booleans, and what fits neither stays a string. With both switched on,
// "12" gives 12 and "true" gives true, while "True" and " 12" stay strings.
rapidjson::Value Converter::typed(const char* text, std::size_t size, bool booleans) const
{
    bool hasDot = false;
    if (m_settings.numericSupport && isNumeric(text, size, &hasDot))
        return numberValue(std::string(text, size), hasDot);
    if (booleans) {
        if (size == 4 && std::strncmp(text, "true", 4) == 0)
            return rapidjson::Value(true);
        if (size == 5 && std::strncmp(text, "false", 5) == 0)
            return rapidjson::Value(false);
    }
    return stringValue(text, size, m_allocator);
}

void Converter::addAttributes(const XmlNode* node, rapidjson::Value& object) const
{
    for (auto* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute()) {
        const std::string memberName =
            m_settings.attributeNamePrefix + std::string(attribute->name(), attribute->name_size());
        object.AddMember(name(memberName),
                         typed(attribute->value(), attribute->value_size(), m_settings.booleanSupport), m_allocator);
    }
}

// A name met again folds its values into an array that moves to the end.
void Converter::addMember(rapidjson::Value& object, const std::string& memberName, rapidjson::Value value,
                          int count) const
{
    if (count == 1) {
        object.AddMember(name(memberName), value, m_allocator);
        return;
    }
    // A count above 1 means that an earlier call has added this name, so the lookup finds a
    // member.
    auto present = object.FindMember(memberName.c_str());
    rapidjson::Value array;
    // convert() returns no arrays, so an array here comes from an earlier fold and is extended,
    // not wrapped again.
    if (present->value.IsArray()) {
        array = present->value;
    } else {
        array.SetArray();
        array.PushBack(present->value, m_allocator);
    }
    array.PushBack(value, m_allocator);
    // The old value has been moved out by now. RemoveMember fills the gap with the last member, so
    // the others may change order: children a=1, b=2, c=3, a=4 end up as c, b, a, with a holding
    // [1,4].
    object.RemoveMember(present);
    object.AddMember(name(memberName), array, m_allocator);
}

void Converter::addChildren(const XmlNode* node, rapidjson::Value& object) const
{
    std::map<std::string, int> counts;
    for (auto* child = node->first_node(); child; child = child->next_sibling()) {
        // Text and CDATA pieces share one member name, so "x<b/>y" folds into an array of "x" and
        // "y" under it.
        const bool text = child->type() == rapidxml::node_data || child->type() == rapidxml::node_cdata;
        const std::string memberName = text ? m_settings.textAdditionalName : std::string(child->name(), child->name_size());
        const int count = ++counts[memberName];
        addMember(object, memberName, convert(child), count);
    }
}

// The form depends on attributes and content: with default settings <a/> gives null, <a>1</a>
// gives 1, and <a x="2">1</a> gives {"#text":1,"x":2}. Text among other children arrives here as a
// node of its own and stays a string, even if it looks like a number.
rapidjson::Value Converter::convert(const XmlNode* node) const
{
    rapidjson::Value value(rapidjson::kObjectType);
    const rapidxml::node_type type = node->type();
    if (type == rapidxml::node_data || type == rapidxml::node_cdata)
        return stringValue(node->value(), node->value_size(), m_allocator);
    if (type != rapidxml::node_element) {
        std::cerr << "err data!!" << std::endl;
        return value;
    }
    const XmlNode* child = node->first_node();
    // A single CDATA section does not count as only text: <a><![CDATA[5]]></a> becomes an object
    // with the string "5" under the text name.
    const bool onlyText = child && !child->next_sibling() && child->type() == rapidxml::node_data;
    if (node->first_attribute()) {
        if (onlyText) {
            value.AddMember(name(m_settings.textAdditionalName),
                            typed(child->value(), child->value_size(), m_settings.booleanSupport), m_allocator);
            addAttributes(node, value);
            return value;
        }
        addAttributes(node, value);
        addChildren(node, value);
        return value;
    }
    if (!child)
        return rapidjson::Value(rapidjson::kNullType);
    // Booleans of a bare text element need numbers switched on as well.
    if (onlyText)
        return typed(child->value(), child->value_size(), m_settings.numericSupport && m_settings.booleanSupport);
    addChildren(node, value);
    return value;
}

} // namespace

bool xml2json(const char* xml, const Xml2JsonSettings& settings, std::string* json, std::string* error)
{
    // Needs a non-null, terminated text; json must be non-null too, while error may be null.
    const std::size_t size = std::strlen(xml);
    // The parser and the conversion recurse once per level.
    if (!XmlNesting::withinLimit(xml, size)) {
        if (error)
            *error = "elements nested deeper than " + std::to_string(XmlNesting::kMaxDepth) + " levels";
        json->clear();
        return false;
    }
    // The parser works in place and needs its own terminated copy.
    std::vector<char> buffer(xml, xml + size + 1);
    // The nodes point into buffer, which therefore has to live as long as the document.
    rapidxml::xml_document<> document;
    try {
        document.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        if (error)
            *error = e.what();
        json->clear();
        return false;
    }
    // Made an object at once, so that a text without any node gives {}.
    rapidjson::Document result;
    result.SetObject();
    const Converter converter(settings, result.GetAllocator());
    for (auto* node = document.first_node(); node; node = node->next_sibling()) {
        rapidjson::Value value = converter.convert(node);
        result.AddMember(stringValue(node->name(), node->name_size(), result.GetAllocator()), value,
                         result.GetAllocator());
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    result.Accept(writer);
    json->assign(out.GetString(), out.GetSize());
    return true;
}
