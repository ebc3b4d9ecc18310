#include "vornhttpfilesender.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include "vornhttpanswerwriter.h"
#include "vornhttpdeadline.h"
#include "vornhttpexchange.h"
#include "vornhttphandler.h"
#include "vornhttplog.h"
#include "vornmimetypes.h"

using Start = VornHttpFileAnswer::Start;

VornHttpFileSender::VornHttpFileSender(VornHttpExchange& exchange, VornHttpAnswerWriter& writer)
    : m_exchange(exchange), m_writer(writer)
{
}

Start VornHttpFileSender::start(const QString& absolute, qint64 askedNs)
{
    // The names are in the form the headers are kept in: no case folding.
    const VornHttpHead& head = m_exchange.request().head;
    return m_exchange.fileAnswer.start(absolute, head.value(QLatin1String("If-None-Match")),
                                       head.value(QLatin1String("Range")), askedNs);
}

// The lookup made no stat: what a stat would have called no file leaves
// the request to the posts.
bool VornHttpFileSender::names(Start start, const QString& absolute)
{
    switch (start) {
    case Start::Missing:
    case Start::NotAFile:
        return false;
    case Start::CannotOpen: {
        struct stat status;
        return ::stat(QFile::encodeName(absolute).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
    }
    default:
        return true;
    }
}

int VornHttpFileSender::refusalStatus(Start start, const QString& absolute) const
{
    switch (start) {
    case Start::Missing:
        VORN_EXCHANGE_LOG("respFile", QStringLiteral("не найден файл %1").arg(absolute), LogError);
        return 404;
    case Start::NotModified:
        return 304;
    case Start::Unsatisfiable:
        return 416;
    case Start::NotAFile:
    case Start::CannotOpen:
        VORN_EXCHANGE_LOG("respFile", QStringLiteral("не смог открыть файл %1").arg(absolute), LogDump);
        return 500;
    case Start::Sending:
        break;
    }
    return 0;
}

VornHttpFileSender::Progress VornHttpFileSender::send(const QString& absolute, bool saveToDisk,
                                                      const QString& contentType)
{
    VORN_EXCHANGE_LOG("respFile", QStringLiteral("открыт файл %1").arg(absolute), 8);
    // Mostly the name the request asked for: shared, not copied.
    const QStringView name = QStringView(absolute).mid(absolute.lastIndexOf(QLatin1Char('/')) + 1);
    const QString& asked = m_exchange.request().file;
    const QString fileName = name == asked ? asked : name.toString();
    VornHttpResponse& response = m_exchange.response;
    VornHttpResponse::FileType type{contentType};
    if (type.name.isEmpty()) {
        type.name = m_exchange.answerMimeType(absolute).name();
        VORN_EXCHANGE_LOG("respFile", QStringLiteral("тип файла %1").arg(VornMimeTypes::describe(m_exchange.mimeType)), 7);
        if (response.contentName().isEmpty())
            m_exchange.request().file = fileName;
    }
    type.text = VornMimeTypes::isTextType(m_exchange.mimeType);

    response.setFileHead(m_exchange.fileAnswer, type, saveToDisk, fileName, m_exchange.answerContext());
    m_exchange.markClosing();
    const QByteArray& head = response.head();
    VORN_EXCHANGE_LOG("respFile", QString::fromUtf8(head), 8);
    m_exchange.fileAnswer.sendPieces(head.size());
    if (sendsFileDirect()) {
        m_writer.writeHeadOfFileDirect(head);
        return m_exchange.socket->bytesToWrite() == 0 ? sendFileDirect() : Progress::Waiting;
    }
    // An empty range: the head alone.
    if (m_exchange.fileAnswer.atEnd()) {
        m_writer.writeBytes(head, QByteArray());
        return endTransfer();
    }
    // The first piece goes with the head: a small file leaves in one call
    // to the system, two would cost it twice and the client a second packet.
    return readNextPiece() ? writePiece(head) : Progress::Ended;
}

// False when the transfer has ended: the range is sent, or reading failed.
bool VornHttpFileSender::readNextPiece()
{
    const qint64 got = m_exchange.fileAnswer.readPiece(sendsFileDirect() ? VornHttpFileAnswer::s_wakePieceSize
                                                                          : VornHttpFileAnswer::s_pieceSize);
    if (got < 0) {
        // The promised length can no longer be kept: the client must see the cut.
        cut(QStringLiteral("ошибка чтения файла %1").arg(m_exchange.fileAnswer.fileName()), -1);
        return false;
    }
    if (got == 0) {
        endTransfer();
        return false;
    }
    return true;
}

// The answer ends with its last piece handed to the socket; the socket sends
// what it holds in order, a next answer behind it. `head` goes before the piece.
VornHttpFileSender::Progress VornHttpFileSender::writePiece(const QByteArray& head)
{
    VornHttpFileAnswer& file = m_exchange.fileAnswer;
    m_writer.writeBytes(head, QByteArray::fromRawData(file.piece(), int(file.inFlight())));
    file.pieceWritten();
    if (file.atEnd())
        return endTransfer();
    m_exchange.socket->flush();
    return Progress::Written;
}

// A large file on a plain socket goes from the file to the socket in the
// system; a small one leaves with its head in one write.
bool VornHttpFileSender::sendsFileDirect() const
{
    return m_exchange.fileAnswer.length() > VornHttpFileAnswer::s_directFrom && !m_exchange.tlsSocket()
        && m_exchange.openDescriptor() >= 0;
}

// Only while the socket holds nothing unwritten, or the file's bytes would
// overtake the socket's. When the system takes no more for now, one piece
// waits in the socket, and its written bytes continue the transfer.
VornHttpFileSender::Progress VornHttpFileSender::sendFileDirect()
{
    VornHttpFileAnswer& file = m_exchange.fileAnswer;
    const int descriptor = m_exchange.openDescriptor();
    switch (descriptor >= 0 ? file.sendDirect(descriptor) : VornHttpFileAnswer::Direct::PeerGone) {
    case VornHttpFileAnswer::Direct::Sent:
        if (file.atEnd())
            return endTransfer();
        break;
    case VornHttpFileAnswer::Direct::SocketFull:
        break;
    case VornHttpFileAnswer::Direct::PeerGone:
        return cut(QStringLiteral("%1 закрыл соединение во время передачи файла").arg(m_exchange.peerAddress()), 0);
    case VornHttpFileAnswer::Direct::FileError:
        return cut(QStringLiteral("ошибка чтения файла %1").arg(file.fileName()), -1);
    }
    return readNextPiece() ? writePiece(QByteArray()) : Progress::Ended;
}

VornHttpFileSender::Progress VornHttpFileSender::continueAfterWritten()
{
    if (!m_exchange.fileAnswer.isTransferring())
        return Progress::Waiting;
    // A file on its way counts as activity however long it takes.
    m_exchange.idleTimer.start(VornHttpDeadline::idleTimeoutMs());
    // The next piece follows once the socket has handed all it holds to the
    // system, so at most one piece waits in memory.
    if (m_exchange.fileAnswer.holdsUnwrittenPiece() || (m_exchange.socketAlive() && m_exchange.socket->bytesToWrite() > 0))
        return Progress::Waiting;
    if (!m_exchange.socketAlive()) {
        VORN_EXCHANGE_LOG("slotBytesWritten",
                          QStringLiteral("%1 закрыл соединение во время передачи файла").arg(m_exchange.peerAddress()), LogError);
        return endTransfer();
    }
    if (!sendsFileDirect() && !readNextPiece())
        return Progress::Ended;
    return Progress::Due;
}

VornHttpFileSender::Progress VornHttpFileSender::sendDue()
{
    VornHttpFileAnswer& file = m_exchange.fileAnswer;
    if (!m_exchange.socketConnected() || file.inFlight() <= 0)
        return Progress::Waiting;
    if (file.holdsUnwrittenPiece())
        return writePiece(QByteArray());
    if (sendsFileDirect() && m_exchange.socket->bytesToWrite() == 0 && file.isTransferring())
        return sendFileDirect();
    return Progress::Waiting;
}

VornHttpFileSender::Progress VornHttpFileSender::cut(const QString& text, int level)
{
    VORN_EXCHANGE_LOG("slotBytesWritten", text, level);
    m_exchange.socket->abort();
    return endTransfer();
}

// Like every answer, the end of a file answer detaches the connection from
// its post, so a parked connection can be deleted later.
VornHttpFileSender::Progress VornHttpFileSender::endTransfer()
{
    const QString name = m_exchange.fileAnswer.fileName();
    m_exchange.fileAnswer.finish();
    VORN_EXCHANGE_LOG("slotBytesWritten", QStringLiteral("закрыт файл %1").arg(name), 8);
    return Progress::Ended;
}

bool VornHttpFileSender::findDefaultFile(const QString& folder, QFileInfo* found) const
{
    const QDir dir(folder);
    const QStringList names = m_exchange.settings().defFiles;
    for (const QString& name : names) {
        const QFileInfo candidate(dir.filePath(name));
        if (candidate.isFile()) {
            *found = candidate;
            return true;
        }
    }
    return false;
}

// A folder answers with its first default file.
QString VornHttpFileSender::fileOrDefault(const char* function, const QString& name, QFileInfo info) const
{
    if (info.isDir() && !findDefaultFile(info.absoluteFilePath(), &info)) {
        VORN_EXCHANGE_LOG(function, QStringLiteral("не найден дефолтный файл в каталоге %1")
                                        .arg(name.isEmpty() ? m_exchange.request().pathFrom(0) : name), LogError);
        return QString();
    }
    return info.absoluteFilePath();
}

QString VornHttpFileSender::findAnswerFile(const QString& name, VornHttpHandler* answering) const
{
    VORN_EXCHANGE_LOG("respFile", QStringLiteral("отдать файл '%1'").arg(name), LogVerbose);
    bool found = false;
    QString path;
    if (answering)
        path = answering->httpFindSpecialFileName(name, &found, nullptr);
    else if (m_exchange.host)
        path = m_exchange.host->httpFindSpecialFileName(name, &found);
    if (!found || path.isEmpty()) {
        VORN_EXCHANGE_LOG("respFile", QStringLiteral("не найден файл %1").arg(name), LogError);
        return QString();
    }
    return fileOrDefault("respFile", name, QFileInfo(path));
}

QString VornHttpFileSender::findRawFile(const QString& fileName) const
{
    if (fileName.isEmpty()) {
        VORN_EXCHANGE_LOG("respFileRaw", QStringLiteral("не указано имя файла"), LogError);
        return QString();
    }
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) {
        VORN_EXCHANGE_LOG("respFileRaw", QStringLiteral("не найден файл %1").arg(fileName), LogError);
        return QString();
    }
    return info.absoluteFilePath();
}

QString VornHttpFileSender::findTemplate(const QString& name, VornHttpHandler& answering) const
{
    VORN_EXCHANGE_LOG("respTmplFile", QStringLiteral("отдать шаблон %1").arg(name), LogDump);
    QFileInfo info(name);
    if (!info.exists()) {
        bool found = false;
        const QString path = answering.httpFindSpecialFileName(name, &found, nullptr);
        if (!found || path.isEmpty()) {
            VORN_EXCHANGE_LOG("respTmplFile", QStringLiteral("не найден файл %1").arg(name), LogError);
            return QString();
        }
        info = QFileInfo(path);
    }
    return fileOrDefault("respTmplFile", name, info);
}

QString VornHttpFileSender::templateType(const QString& absolute, const QString& asked)
{
    if (!asked.isEmpty() && asked.contains(QLatin1Char('/')))
        return asked;
    const QString type = m_exchange.answerMimeType(absolute).name();
    VORN_EXCHANGE_LOG("respTmplFile", QStringLiteral("тип шаблона %1").arg(VornMimeTypes::describe(m_exchange.mimeType)), 7);
    m_exchange.request().file = QFileInfo(absolute).fileName();
    return type;
}
