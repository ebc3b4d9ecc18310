/*
 * Streams a plug-in's missing-enum report to vornTraceStream with line and function.
 */
#include "vornbaseside.h"

#include <QString>

#include "vorntrace.h"

void VornBaseSide::reportMissingEnum(int line, const char* function, const QString& text)
{
    vornTraceStream("vorn_static_enums", line, function, true) << text;
}
