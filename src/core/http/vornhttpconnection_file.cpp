#include "vornhttpconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSslSocket>
#include <QTimer>

#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"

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

QMimeDatabase& mimeDatabase()
{
    static QMimeDatabase database;
    return database;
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
const QMimeType& VornHttpConnection::answerMimeType(const QFileInfo& info)
{
    if (!m_mimeType.isValid())
        m_mimeType = mimeDatabase().mimeTypeForFile(info);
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
    if (!info.exists() || !info.isFile()) {
        VORN_HTTP_LOG("respFileRaw", QStringLiteral("не найден файл %1").arg(fileName), 0);
        return respError(404);
    }
    const FileOptions options = fileOptions(contentType, saveToDisk, true);
    return respFile(info, options.saveToDisk, options.contentType);
}

bool VornHttpConnection::respFile(const QFileInfo& info, bool saveToDisk, const QString& contentType)
{
    const QString absolute = info.absoluteFilePath();
    if (!info.exists()) {
        VORN_HTTP_LOG("respFile", QStringLiteral("не найден файл %1").arg(absolute), 0);
        return respError(404);
    }
    switch (m_fileAnswer.start(info, headerValue(QStringLiteral("If-None-Match")), headerValue(QStringLiteral("Range")))) {
    case VornHttpFileAnswer::Start::NotModified:
        return respError(304);
    case VornHttpFileAnswer::Start::Unsatisfiable:
        return respError(416);
    case VornHttpFileAnswer::Start::CannotOpen:
        VORN_HTTP_LOG("respFile", QStringLiteral("не смог открыть файл %1").arg(absolute), 6);
        return respError(500);
    case VornHttpFileAnswer::Start::Sending:
        break;
    }
    VORN_HTTP_LOG("respFile", QStringLiteral("открыт файл %1").arg(absolute), 8);

    QString type = contentType;
    if (type.isEmpty()) {
        type = answerMimeType(info).name();
        VORN_HTTP_LOG("respFile", QStringLiteral("тип файла %1").arg(mimeText(m_mimeType)), 7);
        if (m_response.contentName().isEmpty())
            request().file = info.fileName();
    }
    if (m_mimeType.isValid() && m_mimeType.inherits(QStringLiteral("text/plain")))
        type += QStringLiteral("; charset=UTF-8");

    m_response.setFileHead(m_fileAnswer, type, saveToDisk, info, answerContext());
    applyClosing();
    const QByteArray& head = m_response.head();
    m_socket->write(head);
    VORN_HTTP_LOG("respFile", QString::fromUtf8(head), 8);
    m_fileAnswer.sendPieces(head.size());
    return true;
}

void VornHttpConnection::slotBytesWritten(qint64 len)
{
    if (m_closing) {
        if (socketAlive() && m_socket->bytesToWrite() == 0)
            halfClose();
        return;
    }
    if (!m_fileAnswer.awaits(len))
        return;
    // A file on its way counts as activity however long it takes.
    m_idleTimer->start(idleTimeoutMs());
    if (!socketAlive()) {
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("%1 закрыл соединение во время передачи файла").arg(peerAddress()), 0);
        endFileTransfer();
        return;
    }
    const qint64 got = m_fileAnswer.readPiece();
    if (got < 0) {
        // The promised length can no longer be kept: the client must see the cut.
        VORN_HTTP_LOG("slotBytesWritten", QStringLiteral("ошибка чтения файла %1").arg(m_fileAnswer.fileName()), -1);
        m_socket->abort();
        endFileTransfer();
        return;
    }
    if (got == 0) {
        endFileTransfer();
        return;
    }
    const int delay = settings().delayAnsMs;
    QTimer::singleShot(delay, this, &VornHttpConnection::slotWriteFileBuf);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, delay);
}

void VornHttpConnection::slotWriteFileBuf()
{
    if (!socketConnected() || m_fileAnswer.inFlight() <= 0)
        return;
    m_socket->write(m_fileAnswer.piece(), m_fileAnswer.inFlight());
    m_socket->waitForBytesWritten(1);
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
    const QString type = answerMimeType(info).name();
    VORN_HTTP_LOG("respTmplFile", QStringLiteral("тип шаблона %1").arg(mimeText(m_mimeType)), 7);
    request().file = info.fileName();
    respContentType(type, dynamic, QDateTime());
    return true;
}
