#include "vornhttpconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QAbstractSocket>
#include <QTimer>

#include <sys/stat.h>

#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"
#include "vornmimetypes.h"

namespace {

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

QString fileNameOf(const QString& absolutePath)
{
    return absolutePath.mid(absolutePath.lastIndexOf(QLatin1Char('/')) + 1);
}

// The database matches a name against all its patterns, and reads the file
// where several patterns match. A name that one pattern alone matches has
// that type whatever the file holds; a type found from the content is kept
// for the file as long as its size and time stay.
QMimeType mimeTypeOf(const QString& absolutePath)
{
    static QHash<QString, QMimeType> kept;
    const int s_keptTypes = 512;
    QString key = fileNameOf(absolutePath);
    auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return found.value();
    const QList<QMimeType> candidates = VornMimeTypes::database().mimeTypesForFileName(key);
    QMimeType type;
    if (candidates.size() == 1) {
        type = candidates.first();
    } else {
        const QFileInfo info(absolutePath);
        struct stat status;
        if (::stat(QFile::encodeName(absolutePath).constData(), &status) != 0)
            return VornMimeTypes::database().mimeTypeForFile(info);
        key = QStringLiteral("%1\n%2\n%3.%4").arg(absolutePath).arg(qint64(status.st_size))
                  .arg(qint64(status.st_mtim.tv_sec)).arg(qint64(status.st_mtim.tv_nsec));
        found = kept.constFind(key);
        if (found != kept.constEnd())
            return found.value();
        type = VornMimeTypes::database().mimeTypeForFile(info);
    }
    if (kept.size() >= s_keptTypes)
        kept.clear();
    kept.insert(key, type);
    return type;
}

// What a stat would have called no file: the server's own lookup then
// leaves the request to the posts.
bool namesNoFile(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISDIR(status.st_mode);
}
}  // namespace

bool VornHttpConnection::fileAnswerRefused() const
{
    return !socketAlive() || m_isFinished || !socketConnected();
}

bool VornHttpConnection::findDefaultFile(const QString& folder, QFileInfo* found) const
{
    const QDir dir(folder);
    const QStringList names = settings().defFiles;
    for (const QString& name : names) {
        const QFileInfo candidate(dir.filePath(name));
        if (candidate.isFile()) {
            *found = candidate;
            return true;
        }
    }
    return false;
}

// Found once per request: a file and a template answer share it.
const QMimeType& VornHttpConnection::answerMimeType(const QString& absolutePath)
{
    if (!m_mimeTypeFound) {
        m_mimeType = mimeTypeOf(absolutePath);
        m_mimeTypeFound = true;
    }
    return m_mimeType;
}

QString VornHttpConnection::mimeText(const QMimeType& type)
{
    return QStringLiteral("'%1' - %2").arg(type.name(), type.comment());
}

bool VornHttpConnection::respFile(const QString& sname, const QVariant& contentType, const QVariant& saveToDisk)
{
    if (fileAnswerRefused())
        return true;
    VORN_HTTP_LOG("respFile", QStringLiteral("отдать файл '%1'").arg(sname), 5);
    bool found = false;
    QString path;
    if (VornHttpHandler* answering = handler())
        path = answering->httpFindSpecialFileName(sname, &found, nullptr);
    else if (m_host)
        path = m_host->httpFindSpecialFileName(sname, &found);
    if (!found || path.isEmpty()) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден файл %1").arg(sname), 0);
        return respError(404);
    }
    QFileInfo info(path);
    if (info.isDir() && !findDefaultFile(path, &info)) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден дефолтный файл в каталоге %1")
                                      .arg(sname.isEmpty() ? pathFromNum(0) : sname), 0);
        return respError(404);
    }
    const FileOptions options = fileOptions(contentType, saveToDisk, false);
    return respFile(info.absoluteFilePath(), options.saveToDisk, options.contentType);
}

// The lookup made no stat: opening the file tells whether the path names one.
bool VornHttpConnection::respFoundFile(const QString& path)
{
    const VornHttpFileAnswer::Start start = startFileAnswer(path);
    switch (start) {
    case VornHttpFileAnswer::Start::Missing:
    case VornHttpFileAnswer::Start::NotAFile:
        return false;
    case VornHttpFileAnswer::Start::CannotOpen:
        if (namesNoFile(path))
            return false;
        break;
    default:
        break;
    }
    if (fileAnswerRefused()) {
        m_fileAnswer.finish();
        return true;
    }
    return sendStartedFile(start, path, false, QString());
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
    if (!info.exists() || !info.isFile()) {
        VORN_HTTP_LOG("respFileRaw", QStringLiteral("не найден файл %1").arg(fileName), 0);
        return respError(404);
    }
    const FileOptions options = fileOptions(contentType, saveToDisk, true);
    return respFile(info.absoluteFilePath(), options.saveToDisk, options.contentType);
}

VornHttpFileAnswer::Start VornHttpConnection::startFileAnswer(const QString& absolute)
{
    // The names are in the form the headers are kept in: no case folding.
    const QMap<QString, QString>& headers = request().headers;
    return m_fileAnswer.start(absolute, headers.value(QStringLiteral("If-None-Match")), headers.value(QStringLiteral("Range")));
}

bool VornHttpConnection::respFile(const QString& absolute, bool saveToDisk, const QString& contentType)
{
    return sendStartedFile(startFileAnswer(absolute), absolute, saveToDisk, contentType);
}

bool VornHttpConnection::sendStartedFile(VornHttpFileAnswer::Start start, const QString& absolute, bool saveToDisk,
                                         const QString& contentType)
{
    switch (start) {
    case VornHttpFileAnswer::Start::Missing:
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден файл %1").arg(absolute), 0);
        return respError(404);
    case VornHttpFileAnswer::Start::NotModified:
        return respError(304);
    case VornHttpFileAnswer::Start::Unsatisfiable:
        return respError(416);
    case VornHttpFileAnswer::Start::NotAFile:
    case VornHttpFileAnswer::Start::CannotOpen:
        VORN_HTTP_LOG("respFile", QStringLiteral("не смог открыть файл %1").arg(absolute), 6);
        return respError(500);
    case VornHttpFileAnswer::Start::Sending:
        break;
    }
    VORN_HTTP_LOG("respFile", QStringLiteral("открыт файл %1").arg(absolute), 8);

    const QString fileName = fileNameOf(absolute);
    QString type = contentType;
    if (type.isEmpty()) {
        type = answerMimeType(absolute).name();
        VORN_HTTP_LOG("respFile", QStringLiteral("тип файла %1").arg(mimeText(m_mimeType)), 7);
        if (m_response.contentName().isEmpty())
            request().file = fileName;
    }
    if (VornMimeTypes::isTextType(m_mimeType))
        type += QStringLiteral("; charset=UTF-8");

    m_response.setFileHead(m_fileAnswer, type, saveToDisk, fileName, answerContext());
    applyClosing();
    const QByteArray& head = m_response.head();
    VORN_HTTP_LOG("respFile", QString::fromUtf8(head), 8);
    m_fileAnswer.sendPieces(head.size());
    m_socket->write(head);
    if (sendsFileDirect()) {
        m_socket->flush();
        if (m_socket->bytesToWrite() == 0)
            sendFileDirect();
        return true;
    }
    // The first piece goes with the head: a small file leaves in one write.
    if (readNextPiece())
        writePiece();
    return true;
}

// False when the transfer has ended: the range is sent, or reading failed.
bool VornHttpConnection::readNextPiece()
{
    const qint64 got = m_fileAnswer.readPiece();
    if (got < 0) {
        // The promised length can no longer be kept: the client must see the cut.
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("ошибка чтения файла %1").arg(m_fileAnswer.fileName()), -1);
        m_socket->abort();
        endFileTransfer();
        return false;
    }
    if (got == 0) {
        endFileTransfer();
        return false;
    }
    return true;
}

// The answer ends with its last piece handed to the socket; the socket sends
// what it holds in order, a next answer behind it.
void VornHttpConnection::writePiece()
{
    m_socket->write(m_fileAnswer.piece(), m_fileAnswer.inFlight());
    m_fileAnswer.pieceWritten();
    if (m_fileAnswer.atEnd()) {
        endFileTransfer();
        return;
    }
    m_socket->flush();
    noteWrittenAtOnce();
}

// A large file on a plain socket goes from the file to the socket in the
// system; a small one leaves with its head in one write.
bool VornHttpConnection::sendsFileDirect() const
{
    return m_fileAnswer.length() > VornHttpFileAnswer::s_directFrom && !tlsSocket() && m_socket->socketDescriptor() >= 0;
}

// Only while the socket holds nothing unwritten, or the file's bytes would
// overtake the socket's. When the system takes no more for now, one piece
// waits in the socket, and its written bytes continue the transfer.
void VornHttpConnection::sendFileDirect()
{
    switch (m_fileAnswer.sendDirect(int(m_socket->socketDescriptor()))) {
    case VornHttpFileAnswer::Direct::Sent:
        if (m_fileAnswer.atEnd()) {
            endFileTransfer();
            return;
        }
        break;
    case VornHttpFileAnswer::Direct::SocketFull:
        break;
    case VornHttpFileAnswer::Direct::PeerGone:
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("%1 закрыл соединение во время передачи файла").arg(peerAddress()), 0);
        m_socket->abort();
        endFileTransfer();
        return;
    case VornHttpFileAnswer::Direct::FileError:
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("ошибка чтения файла %1").arg(m_fileAnswer.fileName()), -1);
        m_socket->abort();
        endFileTransfer();
        return;
    }
    if (readNextPiece())
        writePiece();
}

void VornHttpConnection::slotBytesWritten(qint64 len)
{
    Q_UNUSED(len)
    if (m_closing) {
        if (socketAlive() && m_socket->bytesToWrite() == 0)
            halfClose();
        return;
    }
    if (!m_fileAnswer.isTransferring())
        return;
    // A file on its way counts as activity however long it takes.
    m_idleTimer.start(idleTimeoutMs());
    // The next piece follows once the socket has handed all it holds to the
    // system, so at most one piece waits in memory.
    if (m_fileAnswer.holdsUnwrittenPiece() || (socketAlive() && m_socket->bytesToWrite() > 0))
        return;
    if (!socketAlive()) {
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("%1 закрыл соединение во время передачи файла").arg(peerAddress()), 0);
        endFileTransfer();
        return;
    }
    if (!sendsFileDirect() && !readNextPiece())
        return;
    const int delay = settings().delayAnsMs;
    QTimer::singleShot(delay, this, &VornHttpConnection::slotWriteFileBuf);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, delay);
}

void VornHttpConnection::slotWriteFileBuf()
{
    if (!socketConnected() || m_fileAnswer.inFlight() <= 0)
        return;
    if (m_fileAnswer.holdsUnwrittenPiece())
        writePiece();
    else if (sendsFileDirect() && m_socket->bytesToWrite() == 0 && m_fileAnswer.isTransferring())
        sendFileDirect();
}

// The end of a file answer, whole or cut: like every answer it detaches the
// connection from its post, so a parked connection can be deleted later.
void VornHttpConnection::endFileTransfer()
{
    const QString name = m_fileAnswer.fileName();
    m_fileAnswer.finish();
    VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("закрыт файл %1").arg(name), 8);
    finishAnswer();
}

bool VornHttpConnection::existFile(const QString& sname)
{
    VORN_HTTP_LOG("existFile", QStringLiteral("проверить файл %1").arg(sname), 6);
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
    return QString::number(qint32(lastModified.toSecsSinceEpoch()), 16);
}

QString VornHttpConnection::noCacheName(const QString& sname)
{
    const QString stamp = noCacheId(sname);
    return stamp.isNull() ? sname : QStringLiteral("%1?%2").arg(sname, stamp);
}

bool VornHttpConnection::respTmplFile(const QString& sname, const QString& contentType)
{
    VornHttpHandler* answering = handler();
    if (!socketConnected() || !answering)
        return true;
    VORN_HTTP_LOG("respTmplFile", QStringLiteral("отдать шаблон %1").arg(sname), 6);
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
    m_response.setBody(answering->httpProcTmplFile(info.absoluteFilePath(), &ok).toUtf8());
    answering = handler();
    if (!answering)
        return true;
    if (!ok)
        return respError(404);
    if (m_cgi)
        return true;
    const bool dynamic = answering->httpTemplateDynamic();
    if (!contentType.isEmpty() && contentType.contains(QLatin1Char('/'))) {
        respContentType(contentType, dynamic, QDateTime());
        return true;
    }
    const QString type = answerMimeType(info.absoluteFilePath()).name();
    VORN_HTTP_LOG("respTmplFile", QStringLiteral("тип шаблона %1").arg(mimeText(m_mimeType)), 7);
    request().file = info.fileName();
    respContentType(type, dynamic, QDateTime());
    return true;
}
