/*
 * Answers requests with files and rendered templates. The public respFile, respFileRaw and
 * respTmplFile each turn a name into a QFileInfo, and the first two meet in the private respFile,
 * which handles caching and ranges and writes the header. From there the transfer runs by itself:
 * slotBytesWritten reads a piece, a timer calls slotWriteFileBuf to send it, and the socket's next
 * report starts the round again until endFileTransfer closes the file and finishes the answer. A
 * template takes another way, through m_body and respContentType, with no streaming.
 */
#include "vornhttpconnection.h"

#include <QRegularExpression>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QMimeDatabase>
#include <QSslSocket>
#include <QTimer>

#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"

using VornHttp::fillTemplate;

namespace {

// Bytes read from the file and handed to the socket in one round.
const qint64 s_pieceSize = 4096;

// What the loosely typed script arguments of a file answer come down to.
struct FileOptions
{
    QString contentType;
    bool saveToDisk;
};

// The two optional arguments may come in either order: the first string is
// the content type, the first bool the save-to-disk flag.
FileOptions fileOptions(const QVariant& first, const QVariant& second, bool defaultSave)
{
    FileOptions options{QString(), defaultSave};
    bool haveType = false;
    bool haveSave = false;
    for (const QVariant& value : {first, second}) {
        // Once a kind has been taken, a second argument of the same kind is ignored. For (true,
        // "text/css") the first round sets saveToDisk and the second contentType; a value of any
        // other type leaves the defaults alone.
        if (!haveType && value.type() == QVariant::String) {
            options.contentType = value.toString();
            haveType = true;
        } else if (!haveSave && value.type() == QVariant::Bool) {
            options.saveToDisk = value.toBool();
            haveSave = true;
        }
    }
    return options;
}

QMimeDatabase& mimeDatabase()
{
    // Built at the first call and shared afterwards, so the MIME data is not set up anew for each
    // file.
    static QMimeDatabase database;
    return database;
}

}  // namespace

// Callers return true on this as if they had answered: without a live, connected socket or an open
// request there is nobody to send an error to.
bool VornHttpConnection::fileAnswerRefused() const
{
    return !socketAlive() || m_isFinished || !socketConnected();
}

bool VornHttpConnection::findDefaultFile(const QString& folder, QFileInfo* found) const
{
    const QDir dir(folder);
    const QStringList names = settings().defFiles;
    // The order in the settings decides: with index.html before index.htm, the first wins where
    // both exist. A folder bearing such a name is passed over by isFile().
    for (const QString& name : names) {
        const QFileInfo candidate(dir.filePath(name));
        if (candidate.isFile()) {
            *found = candidate;
            return true;
        }
    }
    return false;
}

bool VornHttpConnection::respFile(const QString& sname, const QVariant& contentType, const QVariant& saveToDisk)
{
    if (fileAnswerRefused())
        return true;
    VORN_HTTP_LOG("respFile", QStringLiteral("отдать файл '%1'").arg(sname), 4);
    bool found = false;
    QString path;
    // The handler that answers this request is asked first; the host stands in when there is none.
    // With neither, found stays false and the answer is 404.
    if (VornHttpHandler* answering = handler())
        path = answering->httpFindSpecialFileName(sname, &found, nullptr);
    else if (m_host)
        path = m_host->httpFindSpecialFileName(sname, &found);
    if (!found || path.isEmpty()) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден файл %1").arg(sname), 0);
        return respError(404);
    }
    QFileInfo info(path);
    // For a folder, info is replaced by its default file, so what follows deals with a file in
    // either case.
    if (info.isDir() && !findDefaultFile(path, &info)) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден дефолтный файл в каталоге %1")
                                      .arg(sname.isEmpty() ? pathFromNum(0) : sname), 0);
        return respError(404);
    }
    const FileOptions options = fileOptions(contentType, saveToDisk, false);
    return respFile(info, options.saveToDisk, options.contentType);
}

bool VornHttpConnection::respFileRaw(const QString& fileName, const QVariant& contentType, const QVariant& saveToDisk)
{
    if (fileAnswerRefused())
        return true;
    if (fileName.isEmpty()) {
        VORN_HTTP_LOG("respFileRaw", QStringLiteral("не указано имя файла"), 0);
        return respError(404);
    }
    const QFileInfo info(fileName);
    // A folder ends in 404 here; default files are looked up by respFile and respTmplFile but not
    // for a raw path.
    if (!info.exists() || !info.isFile()) {
        VORN_HTTP_LOG("respFileRaw", QStringLiteral("не найден файл %1").arg(fileName), 0);
        return respError(404);
    }
    const FileOptions options = fileOptions(contentType, saveToDisk, true);
    return respFile(info, options.saveToDisk, options.contentType);
}

QString VornHttpConnection::fileETag(const QFileInfo& info) const
{
    // The tag follows the name and the modification time to the millisecond, not the content:
    // touching a file changes its tag, and so does renaming it. The folder has no part in it.
    const QString text = QStringLiteral("%1:%2").arg(info.fileName(),
                                                     info.lastModified().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    return QString::fromLatin1(QCryptographicHash::hash(text.toLocal8Bit(), QCryptographicHash::Md4).toHex());
}

// One byte range of a file of the given size: "bytes=A-B", "bytes=A-" or the
// suffix form "bytes=-N". A header that is not one such range is ignored and
// the whole file is sent, as for no header at all.
VornHttpConnection::RangeAnswer VornHttpConnection::requestedRange(qint64 size, qint64* first, qint64* last) const
{
    *first = 0;
    *last = size - 1;
    if (!headerExist(QStringLiteral("Range")))
        return WholeFile;
    // Both numbers may be missing in the pattern, so "bytes=-" matches and is sorted out by the
    // next test. A list such as "bytes=0-1,5-6" does not match, and the whole file is sent.
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d*)\\s*-\\s*(\\d*)\\s*$"));
    const QRegularExpressionMatch match = form.match(headerValue(QStringLiteral("Range")));
    if (!match.hasMatch() || (match.capturedRef(1).isEmpty() && match.capturedRef(2).isEmpty()))
        return WholeFile;
    // The conversion fails for digits beyond 64 bits, and such a header is ignored like a
    // malformed one.
    bool firstOk = true;
    bool lastOk = true;
    // -1 can stand for a missing number because the pattern admits no sign inside the digits.
    const qint64 from = match.capturedRef(1).isEmpty() ? -1 : match.capturedRef(1).toLongLong(&firstOk);
    const qint64 to = match.capturedRef(2).isEmpty() ? -1 : match.capturedRef(2).toLongLong(&lastOk);
    if (!firstOk || !lastOk)
        return WholeFile;
    // For a file of 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000" is held at 0 and
    // gives the whole file as a range. Zero bytes, or a suffix of an empty file, cannot be
    // satisfied.
    if (from < 0) {
        // The last N bytes.
        if (to == 0 || size == 0)
            return Unsatisfiable;
        *first = qMax<qint64>(0, size - to);
        return PartOfFile;
    }
    // A reversed range such as 500-200 is malformed rather than out of reach, hence 200 and not
    // 416.
    if (to >= 0 && to < from)
        return WholeFile;
    // With 1000 bytes the last valid start is 999; an empty file has no valid start at all.
    if (from >= size)
        return Unsatisfiable;
    *first = from;
    *last = to < 0 ? size - 1 : qMin(to, size - 1);
    // The end is cut to the file: for 1000 bytes, both 900-5000 and 900- become 900 to 999.
    return PartOfFile;
}

bool VornHttpConnection::respFile(const QFileInfo& info, bool saveToDisk, const QString& contentType)
{
    const QString absolute = info.absoluteFilePath();
    if (!info.exists()) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден файл %1").arg(absolute), 0);
        return respError(404);
    }
    const QString etag = fileETag(info);
    // Tested before ranges and before opening, so a client whose copy is current gets its 304
    // without the file being opened.
    if (headerExist(QStringLiteral("If-None-Match"))
        && headerValue(QStringLiteral("If-None-Match")).compare(etag, Qt::CaseInsensitive) == 0)
        return respError(304);

    qint64 first = 0;
    qint64 last = 0;
    const RangeAnswer range = requestedRange(info.size(), &first, &last);
    if (range == Unsatisfiable)
        return respError(416);
    const bool ranged = range == PartOfFile;

    m_fileDevice.setFileName(absolute);
    if (!m_fileDevice.open(QIODevice::ReadOnly)) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не смог открыть файл %1").arg(absolute), -1);
        return respError(500);
    }
    VORN_HTTP_LOG("respFile", QStringLiteral("открыт файл %1").arg(absolute), 7);

    QString type = contentType;
    // Detection runs only without an explicit type. Its result also decides on the charset suffix
    // below, so a type given by the script goes out unchanged unless m_mimeType was valid already.
    if (type.isEmpty()) {
        if (!m_mimeType.isValid())
            m_mimeType = mimeDatabase().mimeTypeForFile(info);
        type = m_mimeType.name();
        VORN_HTTP_LOG("respFile", QStringLiteral("тип файла %1")
                                      .arg(QStringLiteral("'%1' - %2").arg(m_mimeType.name(), m_mimeType.comment())), 6);
        if (m_contentName.isEmpty())
            m_file = info.fileName();
    }
    // For seven days the client may use its copy without asking; after that the ETag lets it ask
    // cheaply and get a 304.
    const QString validity = QStringLiteral("Last-Modified: %1 GMT\r\nExpires: %2 GMT\r\n")
                                 .arg(httpDate(info.lastModified()), httpDate(QDateTime::currentDateTime().addDays(7)));
    QString etagLines = QStringLiteral("ETag: %1\r\nAccept-Ranges: bytes\r\n").arg(etag);
    if (ranged) {
        // slotBytesWritten reads on from the current position, so the start of the range has to be
        // set here. For 800 to 999 of 1000 the header reads "bytes 800-999/1000" and
        // Content-Length is 200.
        m_fileDevice.seek(first);
        etagLines += QStringLiteral("Content-Range: bytes %1-%2/%3\r\n").arg(first).arg(last).arg(info.size());
    }
    m_fileRemaining = last - first + 1;
    if (m_mimeType.isValid() && m_mimeType.inherits(QStringLiteral("text/plain")))
        type += QStringLiteral("; charset=UTF-8");

    // The blocks %2, %3, %8, %9, %11 and %12 have no line break after them in the template: each
    // must be empty or bring its own, or the next header would stick to it. A blank line inside
    // one would end the head early.
    m_answerHeader = fillTemplate(QStringLiteral("HTTP/1.1 %1\r\n%2%3Content-Length: %4\r\nContent-Type: %5\r\n"
                                                 "Content-Disposition: %6filename=\"%7\"\r\n%8%9Generated-Time: %10 sec\r\n"
                                                 "%11%12Connection: Keep-Alive\r\n\r\n"),
                                  {ranged ? QStringLiteral("206 Partial Content") : QStringLiteral("200 OK"),
                                   serverLine(), validity, QString::number(m_fileRemaining), headerSafe(type),
                                   saveToDisk ? QStringLiteral("form-data; ") : QString(), headerSafe(info.fileName()),
                                   etagLines, cookieLine(), generatedTime(), systemInfoForPeer(), extraHeaderText()})
                         .toUtf8();
    applyClosing();
    m_socket->write(m_answerHeader);
    VORN_HTTP_LOG("respFile", QString::fromUtf8(m_answerHeader), 3);
    // Filling the buffer also switches slotBytesWritten on for this answer, since it returns early
    // while the buffer is empty.
    if (m_pieceBuffer.isEmpty())
        m_pieceBuffer.resize(int(s_pieceSize));
    // The header counts as the first piece: no file data is sent here, and the report that the
    // header was written starts the reading. True therefore means that the transfer has begun, not
    // that it is over.
    m_inFlight = m_answerHeader.size();
    return true;
}

void VornHttpConnection::slotBytesWritten(qint64 len)
{
    if (m_closing) {
        if (socketAlive() && m_socket->bytesToWrite() == 0)
            halfClose();
        return;
    }
    // A report larger than the piece under way does not belong to this transfer and must not
    // trigger another read.
    if (m_pieceBuffer.isEmpty() || !m_fileDevice.isOpen() || len > m_inFlight)
        return;
    // A file on its way counts as activity however long it takes.
    m_idleTimer->start(idleTimeoutMs());
    if (!socketAlive()) {
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("%1 закрыл соединение во время передачи файла").arg(peerAddress()), 0);
        endFileTransfer();
        return;
    }
    // A range ends before the file does: read no further than it asks.
    const qint64 got = m_fileDevice.read(m_pieceBuffer.data(), qMin(s_pieceSize, m_fileRemaining));
    if (got < 0) {
        // The promised length can no longer be kept: the client must see the cut.
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("ошибка чтения файла %1").arg(m_fileDevice.fileName()), -1);
        m_socket->abort();
        endFileTransfer();
        return;
    }
    // A file of 10000 bytes goes out as 4096, 4096 and 1808; m_fileRemaining falls to 5904, 1808
    // and 0, and the next round reads nothing and ends the transfer.
    m_inFlight = got;
    m_fileRemaining -= qMax<qint64>(got, 0);
    if (got == 0) {
        endFileTransfer();
        return;
    }
    // The wait between pieces limits the rate: at 10 ms, 4096 bytes per round make at most about
    // 400 KB per second.
    const int delay = settings().delayAnsMs;
    QTimer::singleShot(delay, this, &VornHttpConnection::slotWriteFileBuf);
    // Keeps timers and other events going while socket notifications wait. Handlers run inside
    // this call may change or end the transfer, so nothing may rely on the earlier state after it.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, delay);
}

void VornHttpConnection::slotWriteFileBuf()
{
    // The client may have gone or the transfer ended between setting the timer and this call.
    if (!socketConnected() || m_inFlight <= 0)
        return;
    // The count matters because the last piece is usually shorter than the buffer, whose tail
    // still holds bytes of the piece before.
    m_socket->write(m_pieceBuffer.constData(), m_inFlight);
    // Pushes the piece out for up to one millisecond; bytesWritten can be emitted from within this
    // call.
    m_socket->waitForBytesWritten(1);
}

// The end of a file answer, whole or cut: like every answer it detaches the
// connection from its post, so a parked connection can be deleted later.
void VornHttpConnection::endFileTransfer()
{
    const QString name = m_fileDevice.fileName();
    m_fileDevice.close();
    VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("закрыт файл %1").arg(name), 7);
    // The empty buffer makes late write reports harmless, and squeeze() gives the memory back
    // while the connection idles. All transfer state is reset before finishAnswer, so
    // isSendingFile() is already false when it runs.
    m_pieceBuffer.clear();
    m_pieceBuffer.squeeze();
    m_inFlight = 0;
    finishAnswer();
}

bool VornHttpConnection::existFile(const QString& sname)
{
    VORN_HTTP_LOG("existFile", QStringLiteral("проверить файл %1").arg(sname), 5);
    // Asks the host and not the handler, and says no when there is no host.
    return m_host && m_host->httpSpecialFileNameExist(sname);
}

QString VornHttpConnection::noCacheId(const QString& sname)
{
    VornHttpHandler* answering = handler();
    if (!answering)
        return QString();
    bool found = false;
    QDateTime lastModified;
    answering->httpFindSpecialFileName(sname, &found, &lastModified);
    if (!found)
        return QString();
    // The modification time in seconds as hex: 1000000000 becomes 3b9aca00. A changed file gets a
    // new id, and with it a new URL that the client has not cached.
    return QString::number(qint32(lastModified.toSecsSinceEpoch()), 16);
}

QString VornHttpConnection::noCacheName(const QString& sname)
{
    const QString stamp = noCacheId(sname);
    // A null id means the file was not found, and the name is returned untouched; otherwise
    // "app.js" becomes "app.js?3b9aca00".
    return stamp.isNull() ? sname : QStringLiteral("%1?%2").arg(sname, stamp);
}

bool VornHttpConnection::respTmplFile(const QString& sname, const QString& contentType)
{
    VornHttpHandler* answering = handler();
    if (!socketConnected() || !answering)
        return true;
    VORN_HTTP_LOG("respTmplFile", QStringLiteral("отдать шаблон %1").arg(sname), 5);
    // The name is first tried as a path of its own and goes to the handler's lookup only if
    // nothing exists there.
    QFileInfo info(sname);
    if (!info.exists()) {
        bool found = false;
        const QString path = answering->httpFindSpecialFileName(sname, &found, nullptr);
        if (!found || path.isEmpty()) {
            VORN_HTTP_LOG("respTmplFile", QStringLiteral("не найден файл %1").arg(sname), 0);
            return respError(404);
        }
        info = QFileInfo(path);
    }
    if (info.isDir() && !findDefaultFile(info.absoluteFilePath(), &info)) {
        VORN_HTTP_LOG("respTmplFile", QStringLiteral("не найден дефолтный файл в каталоге %1")
                                          .arg(sname.isEmpty() ? pathFromNum(0) : sname), 0);
        return respError(404);
    }
    bool ok = false;
    m_body = answering->httpProcTmplFile(info.absoluteFilePath(), &ok).toUtf8();
    // Running the template executes script code that may end the answer or take the handler away,
    // so the pointer from before is fetched anew. Without a handler nothing more is sent.
    answering = handler();
    if (!answering)
        return true;
    if (!ok)
        return respError(404);
    // The template called cgi_proc and takes care of the answer itself.
    if (m_cgi)
        return true;
    const bool dynamic = answering->httpTemplateDynamic();
    // A value without a slash, "html" for example, is not taken as a type; the type is then
    // detected from the template file.
    if (!contentType.isEmpty() && contentType.contains(QLatin1Char('/'))) {
        respContentType(contentType, dynamic, QDateTime::currentDateTime());
        return true;
    }
    if (!m_mimeType.isValid())
        m_mimeType = mimeDatabase().mimeTypeForFile(info);
    VORN_HTTP_LOG("respTmplFile", QStringLiteral("тип шаблона %1")
                                      .arg(QStringLiteral("'%1' - %2").arg(m_mimeType.name(), m_mimeType.comment())), 6);
    // Set on the detected path only, so m_file names the template actually used, such as the
    // default file of a folder.
    m_file = info.fileName();
    respContentType(m_mimeType.name(), dynamic, QDateTime::currentDateTime());
    return true;
}
