#include "vornhttpfileanswer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

VornHttpFileAnswer::Range VornHttpFileAnswer::requestedRange(const QString& header, qint64 size)
{
    Range range;
    range.last = size - 1;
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
    return digest(QStringLiteral("%1:%2").arg(fileName, modified.toString(QStringLiteral("yyyyMMddhhmmsszzz"))));
}

// The same text from the system's local time: unlike a local QDateTime it
// does not look the time zone up again for every file.
QString VornHttpFileAnswer::etagOf(const QString& fileName, time_t seconds, int ms)
{
    struct tm local;
    if (!localtime_r(&seconds, &local))
        return etag(fileName, QDateTime::fromSecsSinceEpoch(seconds).addMSecs(ms));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return digest(fileName + QLatin1Char(':') + QLatin1String(stamp));
}

QString VornHttpFileAnswer::digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLocal8Bit(), QCryptographicHash::Md4).toHex());
}

VornHttpFileAnswer::Start VornHttpFileAnswer::start(const QFileInfo& info, const QString& ifNoneMatch,
                                                    const QString& rangeHeader)
{
    // One stat gives both forms of the time: the validator keeps the local
    // one it has always had, the head the UTC one without a zone lookup.
    struct stat status;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) != 0)
        return Start::CannotOpen;
    const qint64 ms = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    m_modifiedUtc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    m_etag = etagOf(info.fileName(), status.st_mtim.tv_sec, int(status.st_mtim.tv_nsec / 1000000));
    if (ifNoneMatch.compare(m_etag, Qt::CaseInsensitive) == 0)
        return Start::NotModified;
    m_size = info.size();
    m_range = requestedRange(rangeHeader, m_size);
    if (m_range.kind == RangeKind::Unsatisfiable)
        return Start::Unsatisfiable;
    m_file.setFileName(info.absoluteFilePath());
    if (!m_file.open(QIODevice::ReadOnly))
        return Start::CannotOpen;
    if (isPartial())
        m_file.seek(m_range.first);
    m_remaining = m_range.length();
    return Start::Sending;
}

QString VornHttpFileAnswer::validatorLines() const
{
    QString lines = QStringLiteral("ETag: %1\r\nAccept-Ranges: bytes\r\n").arg(m_etag);
    if (isPartial())
        lines += QStringLiteral("Content-Range: bytes %1-%2/%3\r\n").arg(m_range.first).arg(m_range.last).arg(m_size);
    return lines;
}

void VornHttpFileAnswer::sendPieces(qint64 headBytes)
{
    if (m_pieceBuffer.isEmpty())
        m_pieceBuffer.resize(int(qBound<qint64>(1, m_remaining, s_pieceSize)));
    m_inFlight = headBytes;
}

bool VornHttpFileAnswer::isTransferring() const
{
    return !m_pieceBuffer.isEmpty() && m_file.isOpen();
}

qint64 VornHttpFileAnswer::readPiece()
{
    const qint64 got = m_file.read(m_pieceBuffer.data(), qMin<qint64>(m_pieceBuffer.size(), m_remaining));
    if (got < 0)
        return got;
    m_inFlight = got;
    m_remaining -= got;
    m_unwritten = got > 0;
    return got;
}

void VornHttpFileAnswer::finish()
{
    m_file.close();
    freeBuffer();
    m_inFlight = 0;
    m_unwritten = false;
}

void VornHttpFileAnswer::freeBuffer()
{
    m_pieceBuffer.clear();
    m_pieceBuffer.squeeze();
}
