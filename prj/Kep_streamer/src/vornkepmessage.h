#ifndef VORNKEPMESSAGE_H
#define VORNKEPMESSAGE_H

#include <QByteArray>
#include <QMap>

// The binary WebSocket message of the relay (its layout is in the README):
// Qt's data stream, version 12, little-endian, floats written as doubles.
class VornKepMessage
{
public:
    // One kind-2 frame; empty when no whole kind-2 frame stands at `pos`.
    static QByteArray frame(const char* data, qint64 size, int pos);
    // One record per kind-1 frame of the table; entries that no longer hold
    // a whole kind-1 frame are left out, and an empty result means none did.
    static QByteArray table(const char* data, qint64 size, const QMap<qint8, int>& frames);
};

#endif
