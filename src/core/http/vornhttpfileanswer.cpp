#include "vornhttpfileanswer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "vornhttpfilecache.h"
#include "vornmonotonicclock.h"
#include "vorntext.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

// "yyyyMMddhhmmsszzz"
constexpr int s_stampLength = 17;
constexpr int s_lastFourDigitYear = 9999;
// A file from memory leaves with its head, never from the file in the system.
static_assert(VornHttpFileCache::s_largestFile <= VornHttpFileAnswer::s_directFrom, "kept files leave in one piece");

} // namespace

VornHttpFileAnswer::Range VornHttpFileAnswer::requestedRange(const QString& header, qint64 size)
{
    Range range;
    range.last = size - 1;
    if (header.isEmpty())
        return range;
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d*)\\s*-\\s*(\\d*)\\s*$"));
    const QRegularExpressionMatch match = form.match(header);
    if (!match.hasMatch() || (match.capturedRef(1).isEmpty() && match.capturedRef(2).isEmpty()))
        return range;
    bool firstOk = true;
    bool lastOk = true;
    const qint64 from = match.capturedRef(1).isEmpty() ? -1 : match.capturedRef(1).toLongLong(&firstOk);
    const qint64 to = match.capturedRef(2).isEmpty() ? -1 : match.capturedRef(2).toLongLong(&lastOk);
    if (!firstOk || !lastOk)
        return range;
    if (from < 0) {
        // The last N bytes.
        range.kind = to == 0 || size == 0 ? RangeKind::Unsatisfiable : RangeKind::PartOfFile;
        if (range.kind == RangeKind::PartOfFile)
            range.first = qMax<qint64>(0, size - to);
        return range;
    }
    if (to >= 0 && to < from)
        return range;
    if (from >= size) {
        range.kind = RangeKind::Unsatisfiable;
        return range;
    }
    range.kind = RangeKind::PartOfFile;
    range.first = from;
    range.last = to < 0 ? size - 1 : qMin(to, size - 1);
    return range;
}

QString VornHttpFileAnswer::etag(const QFileInfo& info)
{
    return etag(info.fileName(), info.lastModified());
}

QString VornHttpFileAnswer::etag(const QString& fileName, const QDateTime& modified)
{
    return QString::fromLatin1(etagBytes(fileName, modified));
}

QByteArray VornHttpFileAnswer::etagBytes(const QString& fileName, const QDateTime& modified)
{
    return digest(QStringLiteral("%1:%2").arg(fileName, modified.toString(QStringLiteral("yyyyMMddhhmmsszzz"))).toLocal8Bit());
}

// The same text from the system's local time: unlike a local QDateTime it
// does not look the time zone up again for every file.
QByteArray VornHttpFileAnswer::etagOf(const QString& fileName, time_t seconds, int ms)
{
    struct tm local;
    if (!localtime_r(&seconds, &local) || local.tm_year + 1900 < 0 || local.tm_year + 1900 > s_lastFourDigitYear)
        return etagBytes(fileName, QDateTime::fromSecsSinceEpoch(seconds).addMSecs(ms));
    // Digit by digit: a formatted print costs more than the digest.
    char stamp[s_stampLength];
    char* out = VornText::putDigits(stamp, local.tm_year + 1900, 4);
    for (const int part : {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec})
        out = VornText::putDigits(out, part, 2);
    VornText::putDigits(out, ms, 3);
    return digest(fileName.toLocal8Bit().append(':').append(stamp, s_stampLength));
}

QByteArray VornHttpFileAnswer::digest(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md4).toHex();
}

VornHttpFileAnswer::~VornHttpFileAnswer()
{
    closeFile();
}

VornHttpFileAnswer::Start VornHttpFileAnswer::start(const QString& path, const QString& ifNoneMatch,
                                                    const QString& rangeHeader, qint64 askedNs)
{
    closeFile();
    VornHttpFileCache& cache = VornHttpFileCache::local();
    VornHttpFileCache::Entry* kept = cache.entry(path);
    if (!kept)
        return startOpened(path, ifNoneMatch, rangeHeader);
    if (kept->lookedNs > askedNs)
        return startKept(*kept, path, ifNoneMatch, rangeHeader);
    const qint64 lookedNs = VornMonotonicClock::nowNs();
    struct stat status;
    if (::stat(kept->encodedPath.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Start::Missing : startOpened(path, ifNoneMatch, rangeHeader);
    if (S_ISDIR(status.st_mode))
        return Start::NotAFile;
    if (VornHttpFileCache::confirm(*kept, status, lookedNs))
        return startKept(*kept, path, ifNoneMatch, rangeHeader);
    return startOpened(path, ifNoneMatch, rangeHeader);
}

VornHttpFileAnswer::Start VornHttpFileAnswer::startKept(const VornHttpFileCache::Entry& kept, const QString& path,
                                                        const QString& ifNoneMatch, const QString& rangeHeader)
{
    m_etag = kept.etag;
    m_modifiedUtc = kept.modifiedUtc;
    m_modified = kept.modified;
    m_size = kept.size;
    m_content = kept.content;
    m_fromMemory = true;
    return decide(path, ifNoneMatch, rangeHeader);
}

VornHttpFileAnswer::Start VornHttpFileAnswer::startOpened(const QString& path, const QString& ifNoneMatch,
                                                          const QString& rangeHeader)
{
    const Start opened = openFile(path);
    return opened == Start::Sending ? decide(path, ifNoneMatch, rangeHeader) : opened;
}

VornHttpFileAnswer::Start VornHttpFileAnswer::openFile(const QString& path)
{
    // Not blocking: a named pipe in a web folder must not stop the host.
    const qint64 lookedNs = VornMonotonicClock::nowNs();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Start::Missing : Start::CannotOpen;
    // One stat of the opened file gives both forms of the time: the
    // validator keeps the local one it has always had, the head the UTC one
    // without a zone lookup.
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return Start::CannotOpen;
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        return Start::NotAFile;
    }
    const qint64 ms = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    m_modifiedUtc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    m_etag = etagOf(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), status.st_mtim.tv_sec,
                    int(status.st_mtim.tv_nsec / 1000000));
    m_modified = status.st_mtim;
    m_size = status.st_size;
    m_fd = fd;
    if (VornHttpFileCache::keepable(status))
        keepWhole(path, status, lookedNs);
    return Start::Sending;
}

// A file read whole is kept and closed at once; one cut short while read
// is sent from the open file as any other.
void VornHttpFileAnswer::keepWhole(const QString& path, const struct stat& status, qint64 lookedNs)
{
    QByteArray content(int(status.st_size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < content.size()) {
        const ssize_t part = ::pread(m_fd, content.data() + got, size_t(content.size() - got), got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            return;
        got += part;
    }
    VornHttpFileCache::local().keep(path, status, lookedNs, m_etag, m_modifiedUtc, content);
    closeFile();
    m_content = content;
    m_fromMemory = true;
}

VornHttpFileAnswer::Start VornHttpFileAnswer::decide(const QString& path, const QString& ifNoneMatch,
                                                     const QString& rangeHeader)
{
    m_range = requestedRange(rangeHeader, m_size);
    Start start = Start::Sending;
    if (ifNoneMatch.compare(QLatin1String(m_etag), Qt::CaseInsensitive) == 0)
        start = Start::NotModified;
    else if (m_range.kind == RangeKind::Unsatisfiable)
        start = Start::Unsatisfiable;
    if (start != Start::Sending) {
        closeFile();
        return start;
    }
    m_path = path;
    m_offset = m_range.first;
    m_remaining = m_range.length();
    return Start::Sending;
}

void VornHttpFileAnswer::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_content.clear();
    m_fromMemory = false;
}

void VornHttpFileAnswer::appendValidatorLines(QByteArray& head) const
{
    head.append("ETag: ").append(m_etag).append("\r\nAccept-Ranges: bytes\r\n");
    if (isPartial())
        head.append("Content-Range: bytes ")
            .append(QByteArray::number(m_range.first))
            .append('-')
            .append(QByteArray::number(m_range.last))
            .append('/')
            .append(QByteArray::number(m_size))
            .append("\r\n");
}

void VornHttpFileAnswer::sendPieces(qint64 headBytes)
{
    m_inFlight = headBytes;
}

bool VornHttpFileAnswer::isTransferring() const
{
    return (m_fd >= 0 || m_fromMemory) && m_inFlight != 0;
}

qint64 VornHttpFileAnswer::readPiece(qint64 most)
{
    if (m_remaining == 0) {
        m_inFlight = 0;
        return 0;
    }
    if (m_fromMemory) {
        const qint64 got = qMin(m_remaining, most);
        // The whole file shares the kept bytes; a part is copied.
        m_pieceBuffer = got == m_content.size() ? m_content : m_content.mid(int(m_offset), int(got));
        m_offset += got;
        m_inFlight = got;
        m_remaining -= got;
        m_unwritten = true;
        return got;
    }
    if (m_pieceBuffer.isEmpty())
        m_pieceBuffer.resize(int(qMin(m_remaining, most)));
    qint64 got;
    do {
        got = ::pread(m_fd, m_pieceBuffer.data(), size_t(qMin<qint64>(m_pieceBuffer.size(), m_remaining)), m_offset);
    } while (got < 0 && errno == EINTR);
    // A file cut short while it is sent cannot give the promised length.
    if (got <= 0)
        return -1;
    m_offset += got;
    m_inFlight = got;
    m_remaining -= got;
    m_unwritten = true;
    return got;
}

VornHttpFileAnswer::Direct VornHttpFileAnswer::sendDirect(int descriptor)
{
    // Unlike the sockets' own writes, sendfile raises SIGPIPE when the peer
    // has gone: held back for this call, and taken before it can end the host.
    // A peer that resets the connection between two of the system's pieces
    // leaves the signal behind a part sent, not only behind a failure.
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    off_t offset = m_offset;
    const size_t asked = size_t(qMin<qint64>(m_remaining, s_maxDirect));
    ssize_t sent;
    do {
        sent = ::sendfile(descriptor, m_fd, &offset, asked);
    } while (sent < 0 && errno == EINTR);
    const int error = errno;
    if (size_t(sent) != asked && !sigismember(&before, SIGPIPE)) {
        const timespec now = {0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (sent < 0 && error == EAGAIN)
        return Direct::SocketFull;
    if (sent < 0)
        return error == EPIPE || error == ECONNRESET || error == ENOTCONN ? Direct::PeerGone : Direct::FileError;
    // A file cut short while it is sent cannot give the promised length.
    if (sent == 0)
        return Direct::FileError;
    m_offset += sent;
    m_remaining -= sent;
    m_inFlight = sent;
    return Direct::Sent;
}

void VornHttpFileAnswer::finish()
{
    closeFile();
    freeBuffer();
    m_inFlight = 0;
    m_unwritten = false;
}

void VornHttpFileAnswer::freeBuffer()
{
    // clear() gives the memory back; a squeeze() after it would allocate.
    m_pieceBuffer.clear();
}
