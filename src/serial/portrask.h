#ifndef PORTRASK_H
#define PORTRASK_H

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QPointer>
#include <QString>

#include "vorncompletion.h"
#include "vorneventrate.h"
#include "vornlinestate.h"

// One serial exchange task as a value: the port's line settings, the task's
// own settings, the bytes to send and those received, and the outcome. A task
// object holds one by value; the elevator and the port's queue pass its
// address on, and the queue's worker hands results back into it.
//
// The result fields of a task object's task (readData, status, error,
// num_packet, cmd_packet, cntBytesToRead) are written by its queue's thread
// and by a thread whose offer drops it from a full queue, and read by the
// script's thread: each side holds `resultMutex`, without which a script
// reading the reply could take bytes the queue frees meanwhile. A queue
// writes them under its own lock too, and takes that lock first. The copy a
// queue performs is its thread's alone.
struct PORTRASK
{
    PORTRASK();
    PORTRASK(const PORTRASK& other);
    PORTRASK& operator=(const PORTRASK& other);

    // silence_ms, intrvl_ms and msPerChar from the rate, data bits, stop
    // bits and silence.
    void updateTiming();

    // The end of an exchange reaches the task: a script thread waiting for
    // it is released, else the task object's setPerformed is invoked and the
    // end is kept until that ran, for a waiter that comes meanwhile.
    void notifyCompletion(Qt::ConnectionType type);

    // Completed exchanges per minute over a window of at most 2048.
    void resetPolling();
    void countPolling();
    double pollingPerMinute();

    template <typename Field>
    Field resultOf(Field PORTRASK::*field) const
    {
        QMutexLocker lock(&resultMutex);
        return this->*field;
    }
    template <typename Write>
    void writeResult(Write write)
    {
        QMutexLocker lock(&resultMutex);
        write(*this);
    }

    // The queue that serves the task (a VornSerialQueue); cleared when the
    // queue is deleted.
    QPointer<QObject> queue;
    QPointer<QObject> taskObject;
    VornEventRate polling;
    QString portName = QStringLiteral("/dev/ttyS0");
    VornLineState line;
    // 0 to 255; higher first.
    qint32 priority = 0;
    qint32 timeoutRead = 200;
    QByteArray writeData;
    QByteArray readData;
    qint32 status = -3;
    qint32 error = -1;
    qint32 modbus = 0;
    bool echo = false;
    bool debug = false;
    quint8 stopChar = 0;
    quint32 num_packet = 0;
    quint32 cmd_packet = 0;
    qint32 cntBytesToRead = 0;
    qint32 timePacket = 35;
    qint32 silence_ms = 0;
    qint32 intrvl_ms = 0;
    double msPerChar = 0;
    VornCompletion completion;
    bool prewriteLock = false;
    mutable QMutex resultMutex;
};

Q_DECLARE_METATYPE(PORTRASK)

#endif
