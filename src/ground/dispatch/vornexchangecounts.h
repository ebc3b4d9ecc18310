#ifndef VORNEXCHANGECOUNTS_H
#define VORNEXCHANGECOUNTS_H

#include <QVariantMap>

// What a queue's counters keep of its exchanges, as scripts read them:
// outcomes and bytes each way. Not locked: its owner guards it.
struct VornExchangeCounts
{
    quint32 ok = 0;
    quint32 er = 0;
    quint64 read = 0;
    quint64 written = 0;

    void clear() { *this = VornExchangeCounts(); }

    QVariantMap map() const
    {
        return {{QStringLiteral("ok"), ok},
                {QStringLiteral("er"), er},
                {QStringLiteral("read_bytes"), read},
                {QStringLiteral("write_bytes"), written}};
    }
};

#endif
