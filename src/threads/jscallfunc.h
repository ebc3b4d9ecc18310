#ifndef JSCALLFUNC_H
#define JSCALLFUNC_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include "vornvaluesnapshot.h"

// One call queued on a script thread. It carries no script value of either
// engine, only copies that belong to none, so it may be read, passed on and
// freed in any thread: the caller's callback and this-object stay with the
// thread object under `callbackId`.
struct JSCallFunc
{
    // Filled only when the log threshold is above 5.
    int callerLine = -1;
    QByteArray callerFile;
    QByteArray callerFunction;

    QString fnName;
    // Taken in the caller's thread when the call is queued.
    QVector<VornValueSnapshot> argArr;
    // The return or exception value, taken in the worker.
    VornValueSnapshot callResult;
    QString threadId;
    // Higher first; every call that eval makes has 0.
    int queuePriority = 0;
    int resultCode = -2;
    quint64 callbackId = 0;
};

#endif
