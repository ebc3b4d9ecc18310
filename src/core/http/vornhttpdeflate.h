#ifndef VORNHTTPDEFLATE_H
#define VORNHTTPDEFLATE_H

#include <QByteArray>
#include <QString>

// The deflate encoding of answer bodies: whether a client takes it, whether
// a head may get it, the raw deflate stream of a body and the head lines
// that announce it.
class VornHttpDeflate
{
public:
    VornHttpDeflate() = delete;

    // Bodies below this size are sent as they are.
    static const int s_minimumSize = 512;

    // Accept-Encoding lists deflate without a zero weight.
    static bool accepted(const QString& acceptEncoding);
    // A head that has an encoding already, or no length line to rewrite,
    // is left alone.
    static bool headAllows(const QByteArray& head);
    // The body as a deflate stream without the zlib wrapper.
    static QByteArray compress(const QByteArray& body);
    // Puts Compression, Content-Encoding, the new Content-Length and Vary
    // where the length line was.
    static QByteArray announce(const QByteArray& head, int oldSize, int newSize);

private:
    static bool startsWithField(const QString& line, const char* field);
};

#endif
