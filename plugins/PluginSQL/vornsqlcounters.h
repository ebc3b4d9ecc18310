#ifndef VORNSQLCOUNTERS_H
#define VORNSQLCOUNTERS_H

#include <QAtomicInt>

#include "vornsqltaskqueue.h"

struct VornSqlParamValues;

class QScriptValue;

// The counters of one connection. Both threads count and other posts'
// listings read them, so each is one atomic 32-bit value.
class VornSqlCounters
{
public:
    QAtomicInt isOpened;
    QAtomicInt open;
    QAtomicInt opened;
    QAtomicInt closed;
    QAtomicInt sqlOk;
    QAtomicInt sqlEr;

    // "is_opened" to "cnt_sql_er" of the counter map.
    void putInto(QScriptValue& map) const;
    // "driver" to "host": where the connection goes, the password masked.
    static void putParams(QScriptValue& map, const VornSqlParamValues& v);
    // The "thr_" keys of a running thread.
    static void putThread(QScriptValue& map, const VornSqlTaskQueue::Stats& stats);
};

#endif
