/*
 * Holds one process-wide set of desktop hooks, empty until install() replaces it whole with a
 * copy.
 */
#include "vorndesktophooks.h"

namespace {

VornDesktopHooks& hooks()
{
    static VornDesktopHooks installed;
    return installed;
}

} // namespace

void VornDesktopHooks::install(const VornDesktopHooks& desktop)
{
    hooks() = desktop;
}

const VornDesktopHooks& VornDesktopHooks::installed()
{
    return hooks();
}
