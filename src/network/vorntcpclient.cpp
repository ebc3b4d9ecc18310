/*
 * Gives scripts a blocking TCP client on top of the base socket object: connecting, waiting for
 * data or a line, and socket options. A connect passes beginConnect and then takes either one
 * undivided wait or a sliced one whose failure is traced. Option values rest in m_options until
 * socketConnected writes them to the socket; from then on each entry holds what the socket
 * reported. The waits go through m_reader in short steps.
 */
#include "vorntcpclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornaddresstext.h"
#include "vorntrace.h"

namespace {

constexpr int kDefaultWaitMs = 5000;
constexpr int kWaitStepMs = 3;
constexpr int kLongestWaitStepMs = 10;
constexpr int kShortWaitMs = 5;

// What each socket option keeps of a written value.
constexpr quint32 kOptionLimits[] = {1, 0xFF, 0xFF, 0xFF, 0xFF, 1048576, 1048576, 16384};
// Applied to the value read back, in the same Option order as the limits above.
constexpr quint32 kOptionMasks[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF};

// Half the wait, at most 10 ms, so a close request is noticed soon: 5000 gives 10, 12 gives 6.
// Waits of 5 ms or less, zero and negative ones too, give 3.
int waitStep(int ms)
{
    return ms > kShortWaitMs ? qMin(ms / 2, kLongestWaitStepMs) : kWaitStepMs;
}

} // namespace

VORNTcpClient::VORNTcpClient(QObject* parent, QScriptEngine* engine)
    : VORNTcpSocketObject(parent, engine)
{
}

// The answer is kept once a socket has given one; without a socket it is false and not kept, so
// the next call looks again.
bool VORNTcpClient::isLocal()
{
    if (m_local >= 0)
        return m_local == 1;
    if (!m_link.socket)
        return false;
    m_local = VornAddressText::isLocal(m_link.socket->peerAddress()) ? 1 : 0;
    return m_local == 1;
}

// Too large a value is clamped, not refused: a send buffer of 2000000 is kept as 1048576. Before
// the link is up it is only stored.
void VORNTcpClient::setOption(Option option, quint32 value)
{
    m_options[option] = qMin(value, kOptionLimits[option]);
    if (isConnected())
        applyOption(option);
}

// Sets the option on the socket and keeps what the socket reports back.
void VORNTcpClient::applyOption(Option option)
{
    // The cast holds only while Option numbers its entries as Qt does.
    const auto socketOption = QAbstractSocket::SocketOption(option);
    if (m_options[option] != 0)
        m_link.socket->setSocketOption(socketOption, int(m_options[option]));
    // A zero was not written above, so an option nobody set takes over the socket's own value
    // here.
    m_options[option] = m_link.socket->socketOption(socketOption).toUInt() & kOptionMasks[option];
}

void VORNTcpClient::socketConnected()
{
    for (int option = 0; option < OptionCount && m_link.socket; ++option)
        applyOption(Option(option));
    // Emitted last, so handlers find the options already applied.
    emit connected();
}

void VORNTcpClient::wireSocket()
{
    // Without a socket the flag stays down, so a later call can still wire one.
    if (!m_link.socket || m_wired)
        return;
    m_wired = true;
    VORNTcpSocketObject::wireSocket();
}

// Frees the listed signals from all their receivers, then cuts the socket's connections to this
// object and makes the internal ones anew, so the client goes on working without its old handlers.
void VORNTcpClient::disconnectAll()
{
    for (const char* signal : {SIGNAL(readyRead(QVariant)), SIGNAL(connected()), SIGNAL(disconnected()),
                               SIGNAL(error(QString)), SIGNAL(error2(QAbstractSocket::SocketError)),
                               SIGNAL(stateChanged(QString)), SIGNAL(protoSelfChange(uchar,uchar))})
        disconnect(signal);
    // Must come before wireSocket, which would otherwise return at once and leave the socket
    // unconnected to this object.
    m_wired = false;
    if (!m_link.socket)
        return;
    m_link.socket->disconnect(this);
    wireSocket();
}

// Switching on twice keeps the existing packet object; switching off drops it.
void VORNTcpClient::enable_proto(bool on)
{
    if (!on)
        m_reader.proto.reset();
    else if (!m_reader.proto)
        m_reader.proto.reset(new VornTcpPacketProto);
}

qlonglong VORNTcpClient::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

qlonglong VORNTcpClient::waitForReadyRead(int ms)
{
    return m_reader.arrivedWithin(ms, waitStep(ms));
}

bool VORNTcpClient::waitForReadyLine()
{
    return waitForReadyLine(kDefaultWaitMs);
}

// Lines the reader takes in during the wait count as well as a line the
// socket still holds.
bool VORNTcpClient::waitForReadyLine(int ms)
{
    if (!m_link.socket)
        return false;
    // The client may be deleted during a step; after that no member may be touched, watchLines
    // included.
    QPointer<VORNTcpClient> self(this);
    const qint64 linesBefore = m_reader.linesTaken();
    m_reader.watchLines = true;
    QElapsedTimer clock;
    clock.start();
    bool line = m_link.socket->canReadLine();
    // A time of 0 or less counts as 1 ms, so such a call can still make a step.
    while (!line && isConnected() && clock.elapsed() < qMax(ms, 1)) {
        m_reader.waitStep(waitStep(ms));
        if (!self)
            return false;
        line = (m_link.socket && m_link.socket->canReadLine()) || m_reader.linesTaken() > linesBefore;
    }
    m_reader.watchLines = false;
    return line;
}

// One wait of the whole time, with no slices and no diagnostics.
bool VORNTcpClient::connectOnce(int timeOut)
{
    if (waitOnce(qMax(timeOut, 0)))
        return true;
    // Only an attempt still pending has run out of time; one that has already ended gets no
    // timeout error.
    if (isConnectionPending())
        setConnectionTimeoutError();
    return false;
}

bool VORNTcpClient::connectHost(const QString& serverName, quint16 port, int timeOut)
{
    if (port == 0) {
        report("connectToServer", tr("порт не определен"), -1);
        return false;
    }
    if (!beginConnect(serverName, port))
        return false;
    if (m_forceConnect)
        return connectOnce(timeOut);
    const bool ok = waitForConnection(timeOut);
    if (!ok)
        traceFailure(timeOut);
    reportAttempt(ok, serverName, port);
    // Bytes the peer sent at once belong to the script as well.
    if (ok && m_link.socket && m_link.socket->bytesAvailable() > 0)
        ReadyRead();
    return ok;
}

// Outside a running script a trace line is written; inside one the message goes to qCritical with
// the script's place and the calling function.
void VORNTcpClient::traceFailure(int timeOut)
{
    const QString failure = QStringLiteral("%1 (%2)").arg(errorString()).arg(m_lastErr);
    QScriptEngine* scriptEngine = engine();
    if (!scriptEngine || !scriptEngine->isEvaluating()) {
        // The two-text arg fills %1 and %2 in one pass, then the port takes %3 and the code %4:
        // host:port (code) error.
        vornTraceStream(__FILE__, __LINE__, "connectToServer", true) << QStringLiteral("%1:%3 (%4) %2").arg(m_host, errorString()).arg(m_port).arg(m_lastErr) << timeOut
                   << "ms";
        return;
    }
    int line = -1;
    const QStringList where = FuncWrapper::infoDebugJs(scriptEngine->currentContext(), scriptEngine, line);
    // The current context is the native call itself, so the script function that made it is one
    // level up.
    const QScriptValue caller = scriptEngine->currentContext()->parentContext()
        ? scriptEngine->currentContext()->parentContext()->argumentsObject().property(QStringLiteral("callee"))
        : QScriptValue();
    QString function = caller.property(QStringLiteral("name")).toString();
    // An anonymous function has an empty name.
    if (function.isEmpty())
        function = QStringLiteral("connectToServer");
    qCritical().noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"))
                          << QStringLiteral("%1: %2(): %3: %4")
                                 .arg(where.value(0) + QLatin1Char(':') + QString::number(line), function,
                                      m_host + QStringLiteral(":%1").arg(m_port), failure)
                          << timeOut << "ms";
}
