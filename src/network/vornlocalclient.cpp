/*
 * Drives one QLocalSocket for scripts and turns its events into signals. connectToServer makes the
 * socket on first use and blocks until it is up, has failed or the time is over. Outgoing values
 * run from sendMessage through sendValue to the endpoint, whose bytes go out through write.
 * Incoming bytes gather in m_buffer, from which ReadyRead cuts frames, stop-character lines or raw
 * chunks. m_closing is the shared stop flag: once set, it ends waits and blocks sending until the
 * next connectToServer clears it.
 */
#include "vornlocalclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>

#include <utility>

#include "vornconnectionwait.h"
#include "vornscriptmessage.h"
#include "vornsleeper.h"

namespace {

constexpr int kDefaultConnectMs = 2000;
constexpr int kDefaultWaitMs = 5000;
constexpr int kWrittenWaitMs = 10;

QString fileTrace(const char* function, const QString& text)
{
    return QStringLiteral("%1 %2:~~~~ %3\t%4")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz")),
             QStringLiteral("vornlocalclient.cpp"), QLatin1String(function), text);
}

} // namespace

VORNLocalClient::VORNLocalClient(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , VORNFramedSettings(333, 1)
    , m_endpoint(m_framing, *this,
                 [this](const char* function, const QString& text, int level) { report(function, text, level); },
                 [this] { return traceLog(); })
{
    if (parent)
        Plugin_base::connect_msg(this);
}

VORNLocalClient::~VORNLocalClient()
{
    if (isOpen())
        closeConnection();
    if (m_socket)
        m_socket->deleteLater();
}

void VORNLocalClient::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNLocalClient::createSocket()
{
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &VORNLocalClient::connected);
    connect(m_socket, &QLocalSocket::disconnected, this, &VORNLocalClient::disconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &VORNLocalClient::ReadyRead);
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            &VORNLocalClient::slError);
}

// Counts a connection still being made as open, so that closeConnection and connectToServer also
// break off an unfinished attempt. A close request does not change the result, unlike in
// isConnected.
bool VORNLocalClient::isOpen() const
{
    return m_socket
        && (m_socket->state() == QLocalSocket::ConnectedState || m_socket->state() == QLocalSocket::ConnectingState);
}

bool VORNLocalClient::isConnected() const
{
    return !closing() && m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

bool VORNLocalClient::isConnectionPending() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectingState;
}

QVariant VORNLocalClient::socketDescriptor() const
{
    return QVariant(quint64(m_socket ? m_socket->socketDescriptor() : 0));
}

QString VORNLocalClient::errorString() const
{
    if (m_timedOut)
        return tr("таймаут соединения");
    return m_socket ? m_socket->errorString() : QString();
}

bool VORNLocalClient::connectToServer(const QString& serverName)
{
    return connectToServer(serverName, kDefaultConnectMs);
}

bool VORNLocalClient::connectToServer(const QString& serverName, int timeOut)
{
    // Takes back an earlier close request; left set, it would make closing() true and end the wait
    // below without a connection.
    m_closing.storeRelease(0);
    if (!m_socket)
        createSocket();
    if (isOpen()) {
        m_socket->disconnectFromServer();
        m_socket->close();
    }
    m_timedOut = false;
    m_socket->connectToServer(serverName, QIODevice::ReadWrite);
    const bool ok = waitForConnection(timeOut);
    if (traceLog()) {
        if (ok)
            report("connectToServer", tr("%1 к pipe://%2").arg(tr("подсоединился"), m_socket->serverName()), 1);
        else
            report("connectToServer", tr("%1 к pipe://%2").arg(tr("не подсоединился"), serverName), -1);
    }
    return ok;
}

bool VORNLocalClient::waitForConnection()
{
    return waitForConnection(kDefaultWaitMs);
}

bool VORNLocalClient::waitForConnection(int ms)
{
    if (!m_socket)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto connectedNow = [this] { return m_socket && m_socket->state() == QLocalSocket::ConnectedState; };
    // The wait sees the client only through these callables: close requested, connected, still
    // connecting, and the signals that wake its event loop. An error quits the loop as well, so a
    // refused connection need not sit out the full time.
    const VornConnectionWait::Link link {
        [this] { return closing(); }, connectedNow, [this] { return isConnectionPending(); },
        [this](QEventLoop& loop) {
            connect(m_socket, &QLocalSocket::connected, &loop, &QEventLoop::quit);
            connect(m_socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
        }};
    const VornConnectionWait::Outcome outcome = VornConnectionWait::run(ms, VornConnectionWait::kClientSlices, link);
    if (outcome != VornConnectionWait::Outcome::TimedOut)
        return outcome == VornConnectionWait::Outcome::Up;
    if (isConnectionPending())
        setConnectionTimeoutError();
    qCritical("%s", qPrintable(fileTrace("waitForConnection",
                                         QStringLiteral("%1: %2 (%3) %4 ms")
                                             .arg(m_socket ? m_socket->serverName() : QString(), errorString())
                                             .arg(m_socket ? int(m_socket->state()) : 0)
                                             .arg(clock.elapsed()))));
    return false;
}

void VORNLocalClient::setConnectionTimeoutError()
{
    if (!m_socket)
        return;
    m_socket->abort();
    // Set after the abort, since an error signalled by the abort would pass through slError, which
    // clears the flag; set before the signals, so that their slots already read the timeout from
    // errorString.
    m_timedOut = true;
    emit error2(QLocalSocket::SocketTimeoutError);
    emit error(QStringLiteral("%1: %2").arg(int(QLocalSocket::SocketTimeoutError)).arg(tr("таймаут соединения")));
}

void VORNLocalClient::slError(QLocalSocket::LocalSocketError code)
{
    // The short waits of m_waitStep may run out while a message is being gathered; such a timeout
    // is part of the waiting and no failure of the connection, so no signal goes out.
    if (code == QLocalSocket::SocketTimeoutError && m_waitStep.running())
        return;
    m_timedOut = false;
    emit error2(code);
    if (!m_socket)
        return;
    const QString text = QStringLiteral("%1: %2").arg(int(code)).arg(m_socket->errorString());
    if (traceLog())
        report("slError", text, -1);
    emit error(text);
}

void VORNLocalClient::slDisconnected()
{
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
    emit disconnected();
}

// Only raises the flag and leaves the socket open: sending stops, and a wait in progress ends when
// it next looks. The flag is atomic, so another thread may raise it.
void VORNLocalClient::markCloseConnection()
{
    m_closing.testAndSetOrdered(0, 1);
}

void VORNLocalClient::closeConnection()
{
    m_closing.testAndSetOrdered(0, 1);
    if (!isOpen())
        return;
    if (traceLog())
        report("closeConnection", tr("закрыть соединение с pipe://%1").arg(m_socket->serverName()), 1);
    m_socket->disconnectFromServer();
    // disconnectFromServer lets unsent bytes go out first and may leave the socket closing; abort
    // ends it at once and drops what is left. The pointer is tested again since slots of
    // disconnected may have run.
    if (m_socket)
        m_socket->abort();
    m_endpoint.counters = VornTrafficCounters();
}

QVariant VORNLocalClient::clientInfo()
{
    if (!m_socket)
        return QVariant(false);
    return m_framing.connectionInfo(m_socket->fullServerName(), m_socket->serverName(), quint64(m_socket->socketDescriptor()),
                                    m_endpoint.counters);
}

qlonglong VORNLocalClient::sendMessage(const QScriptValue& message)
{
    return sendValue(VornScriptMessage::variant(message));
}

qlonglong VORNLocalClient::sendValue(const QVariant& message)
{
    return isConnected() ? m_endpoint.send(message) : 0;
}

QString VORNLocalClient::sendLine(bool, qint64 size) const
{
    return tr("отправить сообщение в pipe://%1: %2 b").arg(m_socket->serverName()).arg(size);
}

qint64 VORNLocalClient::write(const QByteArray& bytes)
{
    const qint64 written = m_socket->write(bytes);
    // Pushes the bytes out without the event loop, for 10 ms at most. The result is not used: the
    // method returns what the socket took over, which does not prove that the peer got it.
    if (written > 0)
        m_socket->waitForBytesWritten(kWrittenWaitMs);
    return written;
}

bool VORNLocalClient::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

bool VORNLocalClient::waitForReadyRead(int ms)
{
    return waitForData(ms, false);
}

bool VORNLocalClient::waitForReadyLine()
{
    return waitForReadyLine(kDefaultWaitMs);
}

bool VORNLocalClient::waitForReadyLine(int ms)
{
    return waitForData(ms, true);
}

bool VORNLocalClient::waitForData(int ms, bool line)
{
    if (!m_socket)
        return false;
    // The pause between looks follows the limit: 5000 ms gives 10, 12 ms gives 6, and 5 ms or less
    // gives a fixed 3. A limit of 0 or below returns false without a look at the data.
    const int step = ms > 5 ? qMin(ms / 2, 10) : 3;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (closing() || !m_socket || m_socket->state() != QLocalSocket::ConnectedState)
            return false;
        if (line ? m_socket->canReadLine() : m_socket->bytesAvailable() > 0)
            return true;
        Sleeper::msleep(step, &m_closing);
    }
    return false;
}

void VORNLocalClient::ReadyRead()
{
    if (!m_socket)
        return;
    if (raw())
        readRaw();
    else
        readFrames();
}

void VORNLocalClient::dropInput(bool abortSocket)
{
    m_buffer.clear();
    m_pending = 0;
    m_lines.clear();
    if (abortSocket && m_socket)
        m_socket->abort();
}

// Blocks until the pending frame is whole or no byte came for `timeout` ms.
bool VORNLocalClient::collectFrame()
{
    QElapsedTimer clock;
    clock.start();
    while (m_buffer.size() < m_pending) {
        if (!m_socket)
            return false;
        // Bytes are looked at before time and state, so what a peer sent before it went away is
        // still taken in.
        if (m_socket->bytesAvailable() > 0) {
            VornFraming::appendAvailable(m_socket, &m_buffer);
            // The limit is on silence, not on the whole frame: with m_timeout at 3000, pieces that
            // come every 2000 ms are gathered to the end.
            clock.restart();
            continue;
        }
        if (clock.elapsed() > m_timeout || m_socket->state() != QLocalSocket::ConnectedState) {
            report("ReadyRead", tr("таймаут принятия сообщения"), 0);
            dropInput(false);
            return false;
        }
        m_waitStep.run(m_socket, m_intrval);
    }
    return true;
}

void VORNLocalClient::readFrames()
{
    // A slot of readyRead may delete this client; the loop tests the guard first, before it
    // touches a member.
    QPointer<VORNLocalClient> self(this);
    VornFraming::appendAvailable(m_socket, &m_buffer);
    while (self && m_socket && !m_buffer.isEmpty()) {
        // m_pending is 0 between frames. The length is read without taking it from the buffer, so
        // it counts from the buffer's front: with 140 bytes there and a length of 100, the first
        // 100 are the frame and 40 begin the next one.
        if (m_pending == 0) {
            qint64 length = 0;
            if (!VornFraming::peekLength(m_buffer, &length))
                return;
            // After a wrong length there is no telling where the next frame starts, so the input
            // is dropped and the connection with it.
            if (!m_framing.lengthAcceptable(length)) {
                report("ReadyRead", tr("недопустимый размер входного кадра %1").arg(length), 0);
                dropInput(true);
                return;
            }
            m_pending = length;
        }
        if (!collectFrame())
            return;
        m_endpoint.counters.countIn(m_pending);
        const QByteArray frame = VornFraming::takeFront(&m_buffer, int(m_pending));
        // Cleared before the signals below: a slot that leads back into reading must begin with a
        // new length, not wait for this frame again.
        m_pending = 0;
        const VornFraming::Decoded decoded = m_framing.decode(frame, VornFraming::DecryptFailure::ReadUndecrypted);
        if (decoded.outcome == VornFraming::Decoded::BadHeader) {
            report("ReadyRead", tr("поврежден заголовок входного кадра"), 0);
            dropInput(true);
            return;
        }
        if (decoded.versionChanged)
            emit protoSelfChange(decoded.newVersion, decoded.oldVersion);
        if (traceLog())
            report("ReadyRead", tr("пришло сообщение из pipe://%1: %2 b").arg(m_socket->serverName()).arg(frame.size())
                                    + QStringLiteral(": p %1").arg(protoDest()), 1);
        if (decoded.outcome == VornFraming::Decoded::Message)
            emit readyRead(decoded.value);
    }
}

void VORNLocalClient::readRaw()
{
    if (m_stopChar != 0) {
        readLines();
        return;
    }
    // Raw input has no length, so a pause marks its end: bytes are joined until a wait step brings
    // nothing more or the buffer reaches maxFrameSize.
    do {
        VornFraming::appendAvailable(m_socket, &m_buffer);
    } while (quint32(m_buffer.size()) < maxFrameSize() && m_waitStep.run(m_socket, m_intrval)
             && m_socket->bytesAvailable() > 0);
    m_lines.clear();
    deliverRaw(std::exchange(m_buffer, QByteArray()));
}

// A line waits in the buffer for its end, however long the peer takes: the
// post's thread goes on meanwhile, and the next data signal goes on with it.
void VORNLocalClient::readLines()
{
    QPointer<VORNLocalClient> self(this);
    VornFraming::appendAvailable(m_socket, &m_buffer);
    // The settings are tested again each round, since a slot of readyRead may switch off raw mode
    // or the stop character between two lines.
    while (self && m_socket && raw() && m_stopChar != 0) {
        const VornRawLineCutter::Cut cut = m_lines.byStopChar(&m_buffer, char(m_stopChar), maxFrameSize());
        if (cut.outcome == VornRawLineCutter::Outcome::Waiting)
            return;
        if (cut.outcome == VornRawLineCutter::Outcome::Refused)
            report("ReadyRead", VornRawLineCutter::refusalText(), 0);
        else
            deliverRaw(VornFraming::takeFront(&m_buffer, cut.length));
    }
}

void VORNLocalClient::deliverRaw(const QByteArray& received)
{
    QByteArray message = received;
    // When decryption fails, the message still goes out as the bytes that were received; the
    // report is the only sign of it.
    if (crypt()) {
        const QVariant plain = VornFraming::decryptBytes(message, cryptPsw());
        if (plain.isValid())
            message = plain.toByteArray();
        else
            report("ReadyRead", tr("ошибка расшифровки сообщения"), 0);
    }
    m_endpoint.counters.countIn(received.size());
    if (traceLog())
        report("ReadyRead", tr("пришло сообщение из pipe://%1: %2 b").arg(m_socket->serverName()).arg(received.size()), 1);
    // Text mode reads the bytes as UTF-8, which replaces invalid sequences, so binary data comes
    // through unchanged only with bin() set. The signal is last because its slot may delete the
    // client.
    emit readyRead(bin() ? QVariant(message) : QVariant(QString::fromUtf8(message)));
}
