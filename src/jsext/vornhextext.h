#ifndef VORNHEXTEXT_H
#define VORNHEXTEXT_H

#include <QByteArray>
#include <QString>

// Bytes as hex text: "0x%02X" or, plain, "%02X" per byte, joined by the
// separator. Written from a table into a text of the final size, since
// device frames and files are printed this way byte after byte.
class VornHexText
{
public:
    VornHexText() = delete;

    // Empty when the text would be longer than a QString holds.
    static QString of(const QByteArray& bytes, bool plain, const QString& separator);
};

#endif
