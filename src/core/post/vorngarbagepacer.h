#ifndef VORNGARBAGEPACER_H
#define VORNGARBAGEPACER_H

#include <QtGlobal>

// When a post's engine collects its garbage. A full collection costs more
// the more a post holds, so the requests that keep arriving collect at most
// once per spacing; an idle post is collected by its timer.
class VornGarbagePacer
{
public:
    static constexpr qint64 kRequestSpacingMs = 1000;

    // Whether a request that ended at `nowMs` (of a monotonic clock) is due
    // to collect.
    bool dueAfterRequest(qint64 nowMs) const;
    // A collection ran at `nowMs`, after a request or from the timer.
    void collected(qint64 nowMs) { m_lastMs = nowMs; m_any = true; }

private:
    qint64 m_lastMs = 0;
    bool m_any = false;
};

#endif
