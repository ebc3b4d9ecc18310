#ifndef KEPFRAMEMAKER_H
#define KEPFRAMEMAKER_H

#include <QByteArray>
#include <QtGlobal>

// Device frames for tests, a simulator and a benchmark: header fields as
// the device writes them, samples counting up from `first`.
struct KepFrameMaker
{
    quint8 kind = 2;
    int count = 4;
    quint32 seconds = 1700000000;
    quint32 nanoseconds = 0;
    qint8 channel = 0;
    qint32 first = 1;

    QByteArray make() const;
    // The same frame `ms` milliseconds later.
    KepFrameMaker after(int ms) const;
};

#endif
