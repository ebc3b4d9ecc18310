#ifndef MEMORY_INFO_H
#define MEMORY_INFO_H

#include <QByteArray>
#include <QString>

// One line of the kernel's status file ("VmRSS:\t  5120 kB") as a key and a
// text value, white space trimmed and inner runs reduced to one blank.
// Numbers stay texts with their units.
class MemoryInfo
{
public:
    struct Entry
    {
        QString key;
        QString value;
    };

    // False for a line without ":"; parts after the second ":" are dropped.
    static bool parseLine(const QByteArray& line, Entry& entry);
};

#endif
