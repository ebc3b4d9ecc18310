/*
 * Runs one connect, send and close sequence on a thread of the lowest priority. go_start leads to
 * run, which calls rfunc; that makes the client inside the new thread, and connected sends through
 * it. Success, failure and a later error all end in dropClient, whose clearing of m_client lets
 * run skip its event loop. The pinger object itself stays in its creator's thread.
 */
#include "vornpinger.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtNetwork/QSslSocket>

#include "vorntcpclient.h"
#include "vorntrace.h"

namespace {

constexpr int kStartDelayMs = 10;
constexpr int kStopWaitMs = 2999;
constexpr int kStopPollMs = 10;
constexpr int kCloseWaitMs = 1000;

} // namespace

VornPinger::VornPinger(QObject* parent, const QVariant& message)
    : QThread(parent), m_message(message)
{
    // Queued signals can carry these enums between threads only once they are registered.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    progress("VornPinger", QStringLiteral("construct"));
}

VornPinger::~VornPinger()
{
    progress("~VornPinger", isRunning() ? QStringLiteral("destruct isWork") : QStringLiteral("destruct"));
    // Destroying a QThread that still runs aborts the process; after finished this is already
    // false.
    if (isRunning())
        stop();
}

void VornPinger::progress(const char* function, const QString& text)
{
    vornTraceStream(__FILE__, __LINE__, function, false) << text;
}

void VornPinger::go_start()
{
    if (!isRunning())
        start(QThread::LowestPriority);
}

void VornPinger::initialized()
{
    QTimer::singleShot(kStartDelayMs, this, &VornPinger::go_start);
}

void VornPinger::run()
{
    progress("run", QStringLiteral("run"));
    const bool ok = rfunc();
    progress("run", ok ? QStringLiteral("true") : QStringLiteral("false"));
    // A link still open waits for its end in the thread's event loop.
    if (m_client)
        exec();
    progress("run", QStringLiteral("exit"));
}

// One attempt, in the pinger's thread. The message goes once the link is
// up, with TLS once the handshake is done, so it never leaves in the clear.
bool VornPinger::rfunc()
{
    m_client = new VORNTcpClient(nullptr, nullptr);
    m_client->setObjectName(objectName() + QStringLiteral("_tcp"));
    m_client->setRaw(false);
    m_client->setBin(false);
    m_client->setCompressor(false);
    m_client->setSsl(QSslSocket::supportsSsl());
    m_client->setHostTrace(m_trace);
    m_client->setIgnoreSelfSignSsl(m_ignoreSelfSignSsl);
    // The port follows the client's own flag: 205 with TLS, else 208.
    const bool ssl = m_client->ssl();
    const bool ok = m_client->connectToServer(m_host, ssl ? kTlsPort : kPlainPort, kConnectMs);
    progress("rfunc", ok ? QStringLiteral("true") : QStringLiteral("false"));
    if (ok) {
        // Direct, because the pinger lives in another thread: a queued call would touch the client
        // outside its own.
        connect(m_client, &VORNTcpClient::error2, this, &VornPinger::error2, Qt::DirectConnection);
        connected();
    } else {
        dropClient();
    }
    return ok;
}

void VornPinger::connected()
{
    if (m_client) {
        m_client->sendValue(m_message);
        m_client->disconnectGracefully(kCloseWaitMs);
    }
    dropClient();
}

void VornPinger::error2(QAbstractSocket::SocketError)
{
    dropClient();
}

void VornPinger::dropClient()
{
    if (m_client) {
        // Cut first, so that no late error comes back here. With no event loop running, the
        // deferred delete happens as the thread finishes.
        m_client->disconnect(this);
        m_client->deleteLater();
    }
    m_client = nullptr;
    if (isRunning())
        quit();
}

void VornPinger::stop()
{
    if (!isRunning())
        return;
    // The thread cannot wait for its own end, so it only drops the client and asks its loop to
    // quit.
    if (QThread::currentThread() == this) {
        dropClient();
        return;
    }
    quit();
    QElapsedTimer clock;
    clock.start();
    // Polls every 10 ms for up to 2999 ms before the thread is ended by force.
    while (isRunning() && clock.elapsed() <= kStopWaitMs)
        QThread::msleep(kStopPollMs);
    if (isRunning()) {
        terminate();
        // terminate may return before the thread has ended.
        wait();
        progress("stop", QStringLiteral("terminate"));
    }
}
