#ifndef VORNHTTPFILEANSWER_H
#define VORNHTTPFILEANSWER_H

#include <QByteArray>
#include <QFile>
#include <QString>

class QFileInfo;

// A file sent as the answer to one request: the byte range the request asks
// for, the validator that lets a browser keep its copy, and the pieces the
// file goes out in, one whenever the socket has written the one before.
class VornHttpFileAnswer
{
public:
    enum class RangeKind { WholeFile, PartOfFile, Unsatisfiable };
    struct Range
    {
        RangeKind kind = RangeKind::WholeFile;
        qint64 first = 0;
        qint64 last = -1;
        qint64 length() const { return last - first + 1; }
    };

    enum class Start { Sending, NotModified, Unsatisfiable, CannotOpen };

    static constexpr qint64 s_pieceSize = 4096;

    // The one byte range of a Range header for a file of `size` bytes. A
    // header that is not one such range, or none at all, asks for the whole file.
    static Range requestedRange(const QString& header, qint64 size);
    static QString etag(const QFileInfo& info);

    // Opens the file for the answer that the request's If-None-Match and
    // Range headers (null when absent) ask for.
    Start start(const QFileInfo& info, const QString& ifNoneMatch, const QString& rangeHeader);
    bool isPartial() const { return m_range.kind == RangeKind::PartOfFile; }
    qint64 length() const { return m_range.length(); }
    // ETag, Accept-Ranges and, for a part, Content-Range.
    QString validatorLines() const;

    // The head of `headBytes` bytes is on its way; the pieces follow it.
    void sendPieces(qint64 headBytes);
    bool isSending() const { return m_inFlight != 0; }
    // Whether `written` bytes are the end of what is in flight, so the next
    // piece is due.
    bool awaits(qint64 written) const;
    // The next piece, never past the range: its length, 0 at the end, -1 on
    // a read error.
    qint64 readPiece();
    const char* piece() const { return m_pieceBuffer.constData(); }
    qint64 inFlight() const { return m_inFlight; }
    QString fileName() const { return m_file.fileName(); }
    // Closes the file and frees the piece buffer.
    void finish();
    void forgetPiece() { m_inFlight = 0; }
    void freeBuffer();

private:
    QFile m_file;
    QString m_etag;
    qint64 m_size = 0;
    Range m_range;
    QByteArray m_pieceBuffer;
    qint64 m_inFlight = 0;
    qint64 m_remaining = 0;  // bytes of the range still to send
};

#endif
