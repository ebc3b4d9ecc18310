#ifndef LOGSTATE_H
#define LOGSTATE_H

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <atomic>

#include "logseries.h"
#include "vornlogclock.h"
#include "vornlogfile.h"
#include "vornloggerlight.h"

class QTextCodec;

// The process-wide logging state. Settings are plain values read without a
// lock (atomics, so that a change from another thread is still well defined);
// the rest is guarded by the mutex named beside it. Whoever needs both locks
// takes seriesMutex first.
struct LogState
{
    std::atomic<int> threshold{2};
    std::atomic<double> sizeLimit{4194304.0};
    std::atomic<int> expireMs{360000};
    std::atomic<int> queueCapacity{16};
    std::atomic<QTextCodec*> codec{nullptr};

    QMutex writeMutex;
    QStringList lines;           // writeMutex
    int lineId = -1;             // writeMutex
    QString dir = QStringLiteral("../logs/"); // writeMutex
    QString prefix;              // writeMutex
    QString suffix = QStringLiteral(".txt"); // writeMutex
    QElapsedTimer overflowClock; // writeMutex
    VornLogFile file;            // writeMutex
    VornLogClock clock;          // writeMutex

    QMutex seriesMutex;
    QVector<LogSeries> series;   // seriesMutex
    qint64 seriesUnits = 0;      // seriesMutex: the length of their texts

    // Touched only from the thread that owns the logger object.
    QPointer<VornLoggerLight> logger;
    QPointer<QTimer> expiryTimer;
};

// Built on first use, so logging works from static initialisers too.
LogState& logState();

#endif
