/*
 * Draws separator lines of 130 equal characters, passing the caller's level through.
 */
#include "vornserverlog.h"

#include <QString>

namespace {

constexpr int kSeparatorWidth = 130;

} // namespace

void vornLogSeparator(QObject* sender, QChar c, int level)
{
    logMsg(sender, __FILE__, __LINE__, "", QString(kSeparatorWidth, c), level, false);
}
