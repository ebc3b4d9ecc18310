#ifndef PINGASK_H
#define PINGASK_H

#include <QAtomicInt>
#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include "vorncompletion.h"
#include "vorneventrate.h"

class VornPingQueue;

// What a queue thread needs of a task for one exchange, taken in one piece
// so that a script changing the task meanwhile cannot tear it.
struct PingRequest
{
    QByteArray address;
    quint16 dataSize = 0;
    quint32 timeout = 0;
    quint16 loop = 0;
    bool debug = false;
    bool prewriteLock = false;
};

// One ping task, held by value in its script object; queues keep pointers
// to it, perform a copy and write the outcome back. The request fields are
// written by the owner's thread only, under `requestMutex`; the progress
// fields are atomics, written by the queue thread and read by the owner's.
struct PINGASK
{
    PINGASK();
    PINGASK(const PINGASK& other);
    PINGASK& operator=(const PINGASK& other);
    ~PINGASK();

    PingRequest request() const;

    QPointer<VornPingQueue> queue;
    QPointer<QObject> owner;
    // The results handed back to the script, for its polling rate.
    VornEventRate rate;
    QString ipAddress = QStringLiteral("127.0.0.1");
    int priority = 0;
    int timeout = 100;
    quint16 dataSize = 32;
    quint16 loop = 1;
    QAtomicInteger<quint16> sequence = 0;
    QAtomicInt status = -3;
    QAtomicInt error = -2;
    bool debug = false;
    VornCompletion completion;
    bool prewriteLock = false;
    mutable QMutex requestMutex;
};

Q_DECLARE_METATYPE(PINGASK)

#endif
