#ifndef VORNJSONNESTING_H
#define VORNJSONNESTING_H

#include <cstddef>

// How deep the arrays and objects of a JSON text nest, found in one pass
// without recursion before a parser sees the text: the brackets outside
// strings are counted. For a text that JSON.parse takes it is the depth of
// the value the parser builds; for any other text the parser fails anyway.
// A text in UTF-8 or UTF-16 alike: every byte or unit that counts is ASCII.
class VornJsonNesting
{
public:
    // The deepest level in the first `size` units, at most limit + 1: the
    // scan ends once the text is known to pass the limit.
    static int depth(const char* text, std::size_t size, int limit);
    static int depth(const char16_t* text, std::size_t size, int limit);
};

#endif
