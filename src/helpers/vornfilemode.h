#ifndef VORNFILEMODE_H
#define VORNFILEMODE_H

#include <QIODevice>
#include <QString>

// What a File object's mode text asks for: "r", "w" or "a" alone opens one
// way, followed by anything opens for reading and writing; any other text
// reads a file that must exist.
struct VornFileMode
{
    QIODevice::OpenMode flags = QIODevice::ReadOnly;
    bool mustExist = true;
    bool truncate = false;
    bool toEnd = false;

    static VornFileMode parse(const QString& mode);
};

#endif
