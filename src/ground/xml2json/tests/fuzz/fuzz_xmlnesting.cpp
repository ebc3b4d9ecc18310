#include <cstddef>
#include <cstdint>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "xmlnesting.h"

namespace {

// Few enough levels for the parser's recursion under the sanitizers.
constexpr int kParsedLimit = 64;

// The element depth of the parsed tree, walked without recursion.
int treeDepth(const rapidxml::xml_node<>* root)
{
    int deepest = 0;
    int level = 0;
    const rapidxml::xml_node<>* node = root->first_node();
    while (node) {
        if (node->type() == rapidxml::node_element && ++level > deepest)
            deepest = level;
        if (node->type() == rapidxml::node_element && node->first_node()) {
            node = node->first_node();
            continue;
        }
        if (node->type() == rapidxml::node_element)
            --level;
        while (node && !node->next_sibling()) {
            node = node->parent();
            if (node == root)
                return deepest;
            --level;
        }
        if (node)
            node = node->next_sibling();
    }
    return deepest;
}

} // namespace

// The scan stays within its limit, and never finds a text shallower than
// the parser the posts use builds it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* xml = reinterpret_cast<const char*>(data);
    const int scanned = XmlNesting::depth(xml, size, kParsedLimit);
    if (scanned > kParsedLimit + 1)
        __builtin_trap();
    if (scanned > kParsedLimit)
        return 0;
    std::vector<char> text(xml, xml + size);
    text.push_back('\0');
    rapidxml::xml_document<> document;
    try {
        document.parse<0>(text.data());
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    if (treeDepth(&document) > scanned)
        __builtin_trap();
    return 0;
}
