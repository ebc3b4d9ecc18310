#ifndef VORNHTTPFILEANSWER_H
#define VORNHTTPFILEANSWER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <ctime>

#include "vornhttpfilecache.h"

class QFileInfo;

// A file sent as the answer to one request: the byte range the request asks
// for, the validator that lets a browser keep its copy, and the pieces the
// file goes out in: the first with the head, each further one once the
// socket has handed the one before to the system. On a plain socket the
// rest of a large file can go from the file to the socket in the system.
class VornHttpFileAnswer
{
public:
    VornHttpFileAnswer() = default;
    ~VornHttpFileAnswer();
    VornHttpFileAnswer(const VornHttpFileAnswer&) = delete;
    VornHttpFileAnswer& operator=(const VornHttpFileAnswer&) = delete;

    enum class RangeKind { WholeFile, PartOfFile, Unsatisfiable };
    struct Range
    {
        RangeKind kind = RangeKind::WholeFile;
        qint64 first = 0;
        qint64 last = -1;
        qint64 length() const { return last - first + 1; }
    };

    // NotAFile: the path names a folder.
    enum class Start { Sending, NotModified, Unsatisfiable, Missing, NotAFile, CannotOpen };

    // Most files of a site leave with their head in one write, a large one
    // in few rounds of the event loop; the buffer is no larger than the
    // range, so a small file costs no large allocation.
    static constexpr qint64 s_pieceSize = 262144;
    // A file that goes to the socket in the system waits for room in the
    // socket behind a piece this small: it only wakes the transfer, and a
    // client that stops reading holds no more than this in the host.
    static constexpr qint64 s_wakePieceSize = 16384;
    // A range longer than this goes from the file to a plain socket in the
    // system; a shorter one leaves with its head in one write.
    static constexpr qint64 s_directFrom = 65536;
    // The most one call hands from the file to a socket.
    static constexpr qint64 s_maxDirect = 0x7ffff000;

    // The one byte range of a Range header for a file of `size` bytes. A
    // header that is not one such range, or none at all, asks for the whole file.
    static Range requestedRange(const QString& header, qint64 size);
    static QString etag(const QFileInfo& info);
    static QString etag(const QString& fileName, const QDateTime& modified);

    // Opens the file at the absolute `path` for the answer that the
    // request's If-None-Match and Range headers (null when absent) ask for;
    // size and times come from the opened file. A small file that has not
    // changed since it was last sent comes from memory, without a look at
    // the file when one was made after `askedNs`, the time the request
    // began (VornMonotonicClock).
    Start start(const QString& path, const QString& ifNoneMatch, const QString& rangeHeader, qint64 askedNs);
    bool isPartial() const { return m_range.kind == RangeKind::PartOfFile; }
    qint64 length() const { return m_range.length(); }
    // The file's time of modification in UTC, for the answer's head.
    const QDateTime& modifiedUtc() const { return m_modifiedUtc; }
    // Whether the answer sends the file at `path`, of this size and time.
    bool sends(const QString& path) const { return (m_fd >= 0 || m_fromMemory) && m_path == path; }
    qint64 fileSize() const { return m_size; }
    const timespec& modified() const { return m_modified; }
    // Appends ETag, Accept-Ranges and, for a part, Content-Range.
    void appendValidatorLines(QByteArray& head) const;

    // The head of `headBytes` bytes is on its way; the pieces follow it.
    void sendPieces(qint64 headBytes);
    bool isSending() const { return m_inFlight != 0; }
    // Whether a transfer is under way: its file open and its buffer there.
    bool isTransferring() const;
    // Whether the last piece read ended the range.
    bool atEnd() const { return m_remaining == 0; }
    // The next piece of at most `most` bytes, never past the range: its
    // length, 0 at the end, -1 on a read error.
    qint64 readPiece(qint64 most = s_pieceSize);
    const char* piece() const { return m_pieceBuffer.constData(); }
    // Hands what the system takes of the rest of the range from the file
    // to the socket `descriptor`, without a copy here.
    enum class Direct { Sent, SocketFull, FileError, PeerGone };
    Direct sendDirect(int descriptor);
    // A piece read is held until it is handed to the socket; till then no
    // further piece is read over it.
    bool holdsUnwrittenPiece() const { return m_unwritten; }
    void pieceWritten() { m_unwritten = false; }
    qint64 inFlight() const { return m_inFlight; }
    QString fileName() const { return m_path; }
    // Closes the file and frees the piece buffer.
    void finish();
    void forgetPiece() { m_inFlight = 0; }
    void freeBuffer();

private:
    static QByteArray etagBytes(const QString& fileName, const QDateTime& modified);
    static QByteArray etagOf(const QString& fileName, time_t seconds, int ms);
    static QByteArray digest(const QByteArray& text);

    Start startKept(const VornHttpFileCache::Entry& kept, const QString& path, const QString& ifNoneMatch,
                    const QString& rangeHeader);
    Start startOpened(const QString& path, const QString& ifNoneMatch, const QString& rangeHeader);
    Start openFile(const QString& path);
    void keepWhole(const QString& path, const struct stat& status, qint64 lookedNs);
    // The answer the request's headers ask for, from m_etag and m_size.
    Start decide(const QString& path, const QString& ifNoneMatch, const QString& rangeHeader);
    void closeFile();

    int m_fd = -1;
    QString m_path;
    qint64 m_offset = 0;  // where the next piece starts in the file
    QByteArray m_etag;  // hexadecimal digits
    QDateTime m_modifiedUtc;
    timespec m_modified = {0, 0};
    qint64 m_size = 0;
    Range m_range;
    QByteArray m_pieceBuffer;
    QByteArray m_content;  // the whole file, when it comes from memory
    bool m_fromMemory = false;
    qint64 m_inFlight = 0;
    qint64 m_remaining = 0;  // bytes of the range still to send
    bool m_unwritten = false;
};

#endif
