#ifndef VORNBYTECODECS_H
#define VORNBYTECODECS_H

#include <QByteArray>
#include <QString>

class QTextCodec;

// Texts to bytes and back through the platform's named codecs.
class VornByteCodecs
{
public:
    VornByteCodecs() = delete;

    // Null when no codec has the name.
    static QTextCodec* find(const QString& name);
    // No byte-order mark is written.
    static QByteArray encode(QTextCodec* codec, const QString& text);
    // A leading byte-order mark picks the Unicode form it marks.
    static QString decode(QTextCodec* codec, const QByteArray& bytes);
};

#endif
