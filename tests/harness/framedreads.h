#ifndef FRAMEDREADS_H
#define FRAMEDREADS_H

#include <QByteArray>
#include <QStringList>
#include <QVariant>

class QIODevice;

// Frames a test reads from its socket to a host, in this process or in
// another: the events of this thread run while it waits, so a host of
// this process goes on serving.
class FramedReads
{
public:
    FramedReads() = delete;

    // The bytes up to the end of the next whole frame, or what came within
    // the time.
    static QByteArray frame(QIODevice& peer, int waitMs);
    // The value of the next frame (invalid when none came whole in time).
    static QVariant message(QIODevice& peer, int waitMs);
    // The texts of the next `count` frames, fewer when the time ran out.
    static QStringList texts(QIODevice& peer, int count, int waitMs);
};

#endif
