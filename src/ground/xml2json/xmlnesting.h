#ifndef XMLNESTING_H
#define XMLNESTING_H

#include <cstddef>

// How deep the elements of an XML text nest as the parser the posts use
// (rapidxml, with its default flags) reads it, found without recursion
// before that parser, which recurses once per level, is given the text.
// The scan follows the parser's grammar step by step and ends where the
// parser would stop with an error, so that it finds every level the parser
// enters.
class XmlNesting
{
public:
    // Deeper than any document the posts read: the parsers' stacks hold far
    // more, and a text nested deeper is refused.
    static constexpr int kMaxDepth = 256;

    // The deepest level in the first `size` bytes (a zero byte ends the
    // text, as it ends the parser's), at most limit + 1: the scan ends once
    // the text is known to pass the limit.
    static int depth(const char* xml, std::size_t size, int limit = kMaxDepth);
    static bool withinLimit(const char* xml, std::size_t size) { return depth(xml, size) <= kMaxDepth; }
};

#endif
