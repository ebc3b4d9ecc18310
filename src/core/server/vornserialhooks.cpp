/*
 * Keeps one process-wide set of serial callbacks and reads the port lists through it; an unset
 * callback gives an empty list.
 */
#include "vornserialhooks.h"

#include <algorithm>

namespace {

VornSerialHooks& hooks()
{
    static VornSerialHooks installed;
    return installed;
}

QStringList sorted(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void VornSerialHooks::install(const VornSerialHooks& serial)
{
    // Replaces the whole set, so a callback left empty in serial clears the earlier one.
    hooks() = serial;
}

const VornSerialHooks& VornSerialHooks::installed()
{
    return hooks();
}

QStringList VornSerialHooks::sortedQueueNames() const
{
    return queueNames ? sorted(queueNames()) : QStringList();
}

QStringList VornSerialHooks::sortedOpenPorts() const
{
    return listOpenPorts ? sorted(listOpenPorts()) : QStringList();
}
