#ifndef VORNKEPSNAPSHOT_H
#define VORNKEPSNAPSHOT_H

#include <QByteArray>
#include <QString>

class QIODevice;
class VornKepStream;

// The two snapshot files of a receive buffer: "buf", the raw bytes in the
// order they came as a frame stream, and "csv", the samples of the frame at
// the write position as an "x;y" table.
class VornKepSnapshot
{
public:
    // Names tried past the first when it is taken.
    static constexpr int maxNameAttempts = 100;

    // "zz-%1_%2_%3.%4": "uzk" or "vtp", the last frame's seconds since 2000,
    // the counter in at least 4 digits, the extension ("kep" when empty).
    static QString fileName(quint8 lastKind, qint64 lastSec2000, int counter, const QString& text);
    // The name with "-n" before its extension, for the n-th attempt (0: the
    // name itself).
    static QString attemptName(const QString& name, int attempt);
    // A new file of the folder, by the name or by the first free one after
    // it, never through a link that stands at a name; its descriptor (-1
    // with errno set on failure), and its path in `path`.
    static int create(const QString& dir, const QString& name, QString* path);

    // The receive buffer's bytes as "buf" holds them: the older pass from
    // its first frame behind the write position, then the newer one.
    static bool writeBuf(QIODevice& out, const char* data, int capacity, int fill);
    // The frame "csv" lists: the one at the write position, or at 0 when a
    // frame of the last length no longer fits there; empty when none is.
    static QByteArray csvFrame(const VornKepStream& stream);
    static bool writeCsv(QIODevice& out, const QByteArray& frame);
    // Removes the oldest snapshot files of the folder until at most `limit` remain.
    static void prune(const QString& dir, int limit);
};

#endif
