#include "vorntcpscaner.h"

#include "vorntrace.h"

namespace {

constexpr int kDefaultWaitMs = 5000;
constexpr int kWaitStepMs = 10;

} // namespace

VORNTcpScaner::VORNTcpScaner(QObject* parent, QScriptEngine* engine)
    : VORNTcpSocketObject(parent, engine)
{
    m_waitDiagnostics = false;
}

bool VORNTcpScaner::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

bool VORNTcpScaner::waitForReadyRead(int ms)
{
    return m_reader.arrivedWithin(qMax(ms, 2), kWaitStepMs) > 0;
}

// Port 0 is tried like any other and fails.
bool VORNTcpScaner::connectHost(const QString& serverName, quint16 port, int timeOut)
{
    if (!beginConnect(serverName, port))
        return false;
    const bool ok = waitForConnection(timeOut);
    if (!ok)
        vornTraceStream(__FILE__, __LINE__, "connectToServer", true) << QStringLiteral("%1: %2").arg(m_lastErr).arg(errorString());
    reportAttempt(ok, serverName, port);
    return ok;
}
