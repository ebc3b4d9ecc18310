/*
 * Both depth overloads run one template, which follows the open bracket level and skips whatever
 * stands inside strings.
 */
#include "vornjsonnesting.h"

#include <algorithm>

namespace {

template <typename Unit>
int scan(const Unit* text, std::size_t size, int limit)
{
    int level = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const Unit unit = text[i];
        if (inString) {
            // The unit after a backslash is skipped, so an escaped quote doesn't end the string.
            if (unit == Unit('\\'))
                ++i;
            else if (unit == Unit('"'))
                inString = false;
            continue;
        }
        if (unit == Unit('"')) {
            inString = true;
        } else if (unit == Unit('[') || unit == Unit('{')) {
            deepest = std::max(deepest, ++level);
            // With limit 2, "[[[" returns 3 at the third bracket.
            if (deepest > limit)
                return limit + 1;
        } else if ((unit == Unit(']') || unit == Unit('}')) && level > 0) {
            // A closing bracket at level 0 is ignored, so the level stays non-negative.
            --level;
        }
    }
    return deepest;
}

} // namespace

int VornJsonNesting::depth(const char* text, std::size_t size, int limit)
{
    return scan(text, size, limit);
}

int VornJsonNesting::depth(const char16_t* text, std::size_t size, int limit)
{
    return scan(text, size, limit);
}
