#ifndef VORNKEPSNAPSHOT_H
#define VORNKEPSNAPSHOT_H

#include <QString>

class QIODevice;
class VornKepStream;

// The two snapshot files of a receive buffer: "buf", the raw bytes in the
// order they came as a frame stream, and "csv", the samples of the frame at
// the write position as an "x;y" table.
class VornKepSnapshot
{
public:
    // "zz-%1_%2_%3.%4": "uzk" or "vtp", the last frame's seconds since 2000,
    // the counter in at least 4 digits, the extension ("kep" when empty).
    static QString fileName(quint8 lastKind, qint64 lastSec2000, int counter, const QString& text);
    static bool writeBuf(QIODevice& out, const VornKepStream& stream);
    static bool writeCsv(QIODevice& out, const VornKepStream& stream);
    // Removes the oldest snapshot files of the folder until at most `limit` remain.
    static void prune(const QString& dir, int limit);
};

#endif
