/*
 * Serves one accepted local socket for scripts, with the thread object in the server's thread and
 * the socket worker in the new one. Settings are copied from the server at construction and wire()
 * connects the two sides. The worker's bytes gather in m_buffer, from which ReadyRead() cuts
 * messages: by stop mark in raw mode, by announced length otherwise. Sending goes the other way,
 * from sendMessage() through the framing to writeToSocket(). Oversized input or a damaged frame
 * ends in giveUp(), which has the socket closed; stop() ends the thread and then resets the
 * connection state.
 */
#include "vornlocalthread.h"

#include <QScriptEngine>

#include "vornlocalserver.h"
#include "vornlocalsocketworker.h"
#include "vornsocketshutdownhelper.h"

namespace {

constexpr int kStopWaitMs = 2000;
constexpr int kDefaultWaitMs = 5000;

} // namespace

VORNLocalThread::VORNLocalThread(QLocalSocket* socket, VORNLocalServer* server)
    : QThread(server), m_server(server)
{
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<quintptr>("quintptr");
    connect(this, &VORNLocalThread::s_msg, server, &VORNLocalServer::s_msg);
    // Read while the socket still exists; it identifies the client in signals and names the
    // object, so server "pipe" and descriptor 12 give "pipe_12".
    m_descriptor = quintptr(socket->socketDescriptor());
    setObjectName(QStringLiteral("%1_%2").arg(server->objectName()).arg(quint64(m_descriptor)));
    m_fullServerName = socket->fullServerName();
    m_serverName = socket->serverName();
    m_traceLog = server->traceLog();
    m_timeout = server->timeout();
    m_stopChar = qint8(server->stopChar());
    m_intrval = server->intrval();
    m_stopWord = server->stopWord();
    const VORNFraming& settings = server->framing();
    m_framing.setRaw(settings.raw());
    m_framing.setBin(settings.bin());
    m_framing.setCompressor(settings.compressor());
    m_framing.setProtoSelf(settings.protoSelf());
    m_framing.setPassword(settings.password());
    if (settings.crypt())
        m_framing.setCrypt(true);
    m_framing.setReport([this](const char* function, const QString& text, int level) { report(function, text, level); },
                        [this] { return m_server && m_server->traceLog(); });
    wire(socket);
}

VORNLocalThread::~VORNLocalThread()
{
    if (isRunning())
        stop();
    m_framing.wipePassword();
}

void VORNLocalThread::wire(QLocalSocket* socket)
{
    // Raw data without a stop mark has no message ends, so bytes arriving close together are taken
    // as one message. The interval is at least 1 ms because 0 turns gathering off in the worker.
    // This is settled once: a later change of raw mode or stop mark does not switch the gathering.
    const bool coalesce = raw() && m_stopChar == 0 && m_stopWord.isEmpty();
    auto* worker = new VORNLocalSocketWorker(socket, coalesce ? qMax(int(m_intrval), 1) : 0);
    m_worker = worker;
    auto* shutdown = new VORNSocketShutdownHelper(socket, worker);
    m_shutdown = shutdown;
    socket->setParent(worker);
    worker->moveToThread(this);
    shutdown->moveToThread(this);
    // Connected before the worker connects its own slot in initialize(), and Qt calls slots in the
    // order of connection, so the helper runs first.
    connect(socket, &QLocalSocket::disconnected, shutdown, &VORNSocketShutdownHelper::shutdown, Qt::DirectConnection);
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &VORNLocalThread::closeConnection,
            Qt::QueuedConnection);
    // Called directly in the emitting thread, since the server's thread may be blocked in stop()
    // and could not handle a queued quit().
    connect(shutdown, &VORNSocketShutdownHelper::shutdownFinished, this, &QThread::quit, Qt::DirectConnection);
    connect(this, &QThread::started, worker, &VORNLocalSocketWorker::initialize, Qt::QueuedConnection);
    connect(this, &VORNLocalThread::writeToSocket, worker, &VORNLocalSocketWorker::writeData, Qt::QueuedConnection);
    connect(this, &VORNLocalThread::closeSocket, worker, &VORNLocalSocketWorker::closeSocket, Qt::QueuedConnection);
    connect(worker, &VORNLocalSocketWorker::dataReady, this, &VORNLocalThread::ReadyRead, Qt::QueuedConnection);
    connect(worker, &VORNLocalSocketWorker::disconnected, this, &VORNLocalThread::closeConnection,
            Qt::QueuedConnection);
    connect(worker, &VORNLocalSocketWorker::error, this, &VORNLocalThread::workerError, Qt::QueuedConnection);
    connect(worker, &VORNLocalSocketWorker::finished, this, &VORNLocalThread::workerFinished, Qt::QueuedConnection);
    connect(this, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &QThread::finished, shutdown, &QObject::deleteLater);
    connect(worker, &VORNLocalSocketWorker::finished, this, &QThread::quit, Qt::DirectConnection);
    connect(this, &VORNLocalThread::inc_in, this, &VORNLocalThread::slt_in);
    connect(this, &VORNLocalThread::inc_out, this, &VORNLocalThread::slt_out);
}

void VORNLocalThread::run()
{
    if (m_traceLog)
        report("run", tr("запуск обслуживающего потока"), 1);
    exec();
    if (m_traceLog)
        report("run", tr("остановка обслуживающего потока"), 1);
}

void VORNLocalThread::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNLocalThread::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}

void VORNLocalThread::protoSelf(uchar version)
{
    m_framing.setProtoSelf(version);
    m_framing.setCompressor(m_server && m_server->compressor());
}

void VORNLocalThread::stop()
{
    if (!isRunning())
        return;
    m_stopped.testAndSetOrdered(0, 1);
    m_buffer.clear();
    m_pending = 0;
    if (QThread::currentThread() == this) {
        quit();
        return;
    }
    if (m_shutdown)
        QMetaObject::invokeMethod(m_shutdown, "shutdown", Qt::QueuedConnection);
    else
        quit();
    if (!wait(kStopWaitMs)) {
        report("stop", tr("worker-поток не завершился за отведенное время"), 0);
        return;
    }
    // Queued calls of closeConnection() may still be on their way; calling it here makes
    // disconnected() go out before stop() returns, and the late ones find m_open cleared.
    closeConnection();
    m_framing.setCrypt(false);
    m_framing.resetPeer();
    m_inCount = m_outCount = m_inCountBytes = m_outCountBytes = 0;
    protoSelf(protoSelf());
    if (m_traceLog)
        report("stop", tr("остановка обмена"), 1);
}

void VORNLocalThread::closeConnection()
{
    if (m_traceLog)
        report("closeConnection", tr("закрыто соединение"), 1);
    if (!m_open)
        return;
    m_open = false;
    emit disconnected();
}

QVariant VORNLocalThread::clientInfo()
{
    return m_framing.connectionInfo(m_fullServerName, m_serverName, quint64(m_descriptor),
                                    {m_inCount, m_outCount, m_inCountBytes, m_outCountBytes});
}

qlonglong VORNLocalThread::waitForReadyRead(int)
{
    return m_buffer.size();
}

qlonglong VORNLocalThread::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

bool VORNLocalThread::waitForReadyLine(int)
{
    return m_buffer.contains('\n');
}

bool VORNLocalThread::waitForReadyLine()
{
    return waitForReadyLine(kDefaultWaitMs);
}

qlonglong VORNLocalThread::sendMessage(const QVariant& message)
{
    if (!m_open)
        return 0;
    // Either way the result is the byte count queued for the worker, not a confirmed write; 0
    // means nothing was sent.
    return raw() ? sendMessage_raw(message) : sendMessage_var(message);
}

qint64 VORNLocalThread::sendMessage_var(const QVariant& message)
{
    const QByteArray frame = m_framing.frame(message);
    if (frame.isEmpty())
        return 0;
    if (m_traceLog)
        report("sendMessage_var", tr("отправить сообщение в pipe://%1: %2 b").arg(m_serverName).arg(frame.size()), 1);
    emit writeToSocket(frame);
    emit inc_out(frame.size());
    return frame.size();
}

qint64 VORNLocalThread::sendMessage_raw(const QVariant& message)
{
    bool ok = false;
    QByteArray bytes = m_framing.rawMessage(message, &ok);
    if (!ok)
        return 0;
    if (m_traceLog)
        report("sendMessage_raw", tr("отправить сообщение в pipe://%1: %2 b").arg(m_serverName).arg(bytes.size()), 1);
    if (crypt()) {
        bool encrypted = false;
        bytes = VORNFraming::encryptBytes(bytes, cryptPsw(), &encrypted);
    }
    if (bytes.isEmpty())
        return 0;
    emit writeToSocket(bytes);
    emit inc_out(bytes.size());
    return bytes.size();
}

void VORNLocalThread::giveUp(const QString& text)
{
    report("ReadyRead", text, 0);
    // The rejected input is discarded at once; the socket is closed later, in the worker's thread.
    m_buffer.clear();
    m_pending = 0;
    emit closeSocket();
}

void VORNLocalThread::ReadyRead(const QByteArray& data)
{
    if (data.isEmpty() || m_stopped.loadAcquire() != 0)
        return;
    m_buffer += data;
    const quint32 limit = m_server ? m_server->maxFrameSize() : VORNFraming::kDefaultMaxFrameSize;
    // Checked before decoding, over all that is buffered: with a limit of 1000, 900 bytes held and
    // 200 new ones give 1100 and end the connection.
    if (quint32(m_buffer.size()) > limit) {
        giveUp(tr("превышен максимальный размер входного буфера"));
        return;
    }
    m_framing.setMaxFrameSize(limit);
    QPointer<VORNLocalThread> self(this);
    // Receivers of readyRead() may delete this object or switch raw mode, so both are looked at
    // again before each message.
    while (self && !m_buffer.isEmpty() && (raw() ? decodeRaw() : decodeFrame())) {
    }
}

// One raw message from the front of the buffer; false when none is whole.
bool VORNLocalThread::decodeRaw()
{
    // Without a stop mark everything buffered is one message. A stop character takes precedence
    // over a stop word, and the mark stays in the message: with ';', "ab;cd" gives index 2, end 3
    // and message "ab;", and leaves "cd" waiting.
    int end = m_buffer.size();
    if (m_stopChar != 0) {
        end = m_buffer.indexOf(char(m_stopChar));
        if (end < 0)
            return false;
        ++end;
    } else if (!m_stopWord.isEmpty()) {
        const QByteArray word = m_stopWord.toLocal8Bit();
        end = m_buffer.indexOf(word);
        if (end < 0)
            return false;
        end += word.size();
    }
    QByteArray message = m_buffer.left(end);
    // Taken out before the signals, so a nested ReadyRead() cannot deliver it twice.
    m_buffer.remove(0, end);
    if (crypt()) {
        // A message that cannot be decrypted is reported and still delivered as received;
        // decodeFrame() asks the framing to drop such a frame.
        const QVariant plain = VORNFraming::decryptBytes(message, cryptPsw());
        if (plain.isValid())
            message = plain.toByteArray();
        else
            report("ReadyRead", tr("ошибка расшифровки сообщения"), 0);
    }
    emit inc_in(message.size());
    // As text the message ends at the first zero byte, so the bytes 'a', 'b', 0, 'c' arrive as
    // "ab"; as binary it is passed whole.
    emit readyRead(bin() ? QVariant(message)
                         : QVariant(QString::fromUtf8(message.constData(),
                                                      int(qstrnlen(message.constData(), uint(message.size()))))));
    return true;
}

bool VORNLocalThread::decodeFrame()
{
    // Zero means the length of the next frame is not yet known. It is read without being removed,
    // so it counts from the start of the buffer: if it is 100 and 60 bytes are there, m_pending
    // keeps the 100; 50 more make 110, the frame takes 100 and 10 stay for the next round.
    if (m_pending == 0) {
        qint64 length = 0;
        if (!VORNFraming::peekLength(m_buffer, &length))
            return false;
        if (!m_framing.lengthAcceptable(length)) {
            giveUp(tr("недопустимый размер входного кадра %1").arg(length));
            return false;
        }
        m_pending = length;
    }
    if (m_buffer.size() < m_pending)
        return false;
    const QByteArray frame = m_buffer.left(int(m_pending));
    m_buffer.remove(0, int(m_pending));
    m_pending = 0;
    const VORNFraming::Decoded decoded = m_framing.decode(frame, VORNFraming::DecryptFailure::Drop);
    if (decoded.outcome == VORNFraming::Decoded::BadHeader) {
        giveUp(tr("поврежден заголовок входного кадра"));
        return false;
    }
    if (decoded.versionChanged)
        emit protoSelfChange(m_descriptor, decoded.newVersion, decoded.oldVersion);
    // Other outcomes use up the frame without a delivery, and true lets the loop go on to the next
    // one.
    if (decoded.outcome == VORNFraming::Decoded::Message) {
        emit inc_in(frame.size());
        emit readyRead(decoded.value);
    }
    return true;
}

void VORNLocalThread::workerError(int code, const QString& message)
{
    m_lastError = message;
    emit error(QLocalSocket::LocalSocketError(code));
    emit error(m_descriptor, m_lastError);
}

void VORNLocalThread::workerFinished()
{
    m_worker = nullptr;
    m_open = false;
}

void VORNLocalThread::slt_in(qlonglong bytes)
{
    ++m_inCount;
    m_inCountBytes += bytes;
}

void VORNLocalThread::slt_out(qlonglong bytes)
{
    ++m_outCount;
    m_outCountBytes += bytes;
}

void VORNLocalThread::slError(QLocalSocket::LocalSocketError)
{
    emit error(m_descriptor, m_lastError);
}

QScriptValue VORNLocalThread::getScriptValueThis(QScriptEngine* engine)
{
    // Kept after the first wrapping; QtOwnership leaves deletion to Qt and not to the script's
    // garbage collector. Without an engine the value held so far is returned, which may be
    // invalid.
    if (engine && !m_scriptThis.isQObject())
        m_scriptThis = engine->newQObject(this, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
    return m_scriptThis;
}

#ifndef VORN_HOST_BUILD
bool VORNLocalThread::setScriptValueThis(const QScriptValue& scriptValue)
{
    if (!scriptValue.isQObject() || scriptValue.toQObject() != this)
        return false;
    m_scriptThis = scriptValue;
    return true;
}
#endif
