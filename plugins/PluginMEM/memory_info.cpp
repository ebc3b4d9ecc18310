/*
 * Cuts a line at its first NUL byte, then splits what remains at the colons.
 */
#include "memory_info.h"

#include <QStringList>

bool MemoryInfo::parseLine(const QByteArray& line, Entry& entry)
{
    const int end = line.indexOf('\0');
    const QString text = QString::fromLatin1(end < 0 ? line : line.left(end));
    const QStringList parts = text.split(QLatin1Char(':'));
    // "Groups:" still gives two parts, the second empty.
    if (parts.size() < 2)
        return false;
    entry.key = parts.at(0).simplified();
    entry.value = parts.at(1).simplified();
    return true;
}
