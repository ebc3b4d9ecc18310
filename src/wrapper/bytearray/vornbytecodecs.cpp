/*
 * Converts between text and bytes through a QTextStream set to a codec the caller has looked up by
 * name.
 */
#include "vornbytecodecs.h"

#include <QTextCodec>
#include <QTextStream>

QTextCodec* VornByteCodecs::find(const QString& name)
{
    return QTextCodec::codecForName(name.toLocal8Bit());
}

QByteArray VornByteCodecs::encode(QTextCodec* codec, const QString& text)
{
    QByteArray bytes;
    QTextStream stream(&bytes, QIODevice::WriteOnly);
    stream.setCodec(codec);
    stream.setGenerateByteOrderMark(false);
    stream << text;
    // The stream buffers its output, so without this the returned bytes could lack the text.
    stream.flush();
    return bytes;
}

QString VornByteCodecs::decode(QTextCodec* codec, const QByteArray& bytes)
{
    QTextStream stream(bytes);
    stream.setCodec(codec);
    stream.setAutoDetectUnicode(true);
    return stream.readAll();
}
