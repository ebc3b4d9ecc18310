/*
 * Builds candidate names from consecutive numbers and leaves the test for a clash to the caller's
 * isTaken.
 */
#include "vornfreename.h"

#include "vorn_sslcrypt.h"

QString vornFreeName(const QString& prefix, quint32 space, quint32 maxTries,
                     const std::function<bool(const QString&)>& isTaken)
{
    const quint32 start = VORN_SSLCrypt::random_uint32(space);
    const quint32 tries = qMin(space, maxTries);
    for (quint32 k = 0; k < tries; ++k) {
        // Wraps at the end: with space 16 and start 15 the numbers run 15, 0, 1.
        const quint32 number = (start + k) % space;
        const QString name = prefix + QLatin1Char('_')
            + QString::number(number, 16).toUpper().rightJustified(6, QLatin1Char('0'));
        if (!isTaken(name))
            return name;
    }
    return QString();
}
