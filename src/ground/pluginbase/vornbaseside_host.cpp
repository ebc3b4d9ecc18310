/*
 * Writes the host's missing-enum report through logMsg as a LogError entry.
 */
#include "vornbaseside.h"

#include "vornlog.h"

void VornBaseSide::reportMissingEnum(int line, const char* function, const QString& text)
{
    logMsg(nullptr, "plugins/base/vorn_static_enums", line, function, text, LogError, true);
}
