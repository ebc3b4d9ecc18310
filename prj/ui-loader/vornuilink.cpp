/*
 * Ties the loader to its driver through one local client: received values are passed on as
 * readyRead, and outgoing ones must pass the level filter in send(). The client's trace and error
 * signals become text lines in sendDiagnostic() and leave through that same filter. Nothing is
 * sent until open() has connected.
 */
#include "vornuilink.h"

#include <QDateTime>
#include <QFileInfo>

#include <unistd.h>

#include "vornlocalclient.h"
#include "vornpeercredentials.h"

namespace {

// The client's own errors travel as level 0, whatever level it gave them.
int diagnosticLevel(int clientLevel)
{
    return clientLevel <= 0 ? 0 : clientLevel;
}

} // namespace

VornUiLink::VornUiLink(QObject* parent)
    : QObject(parent)
    , m_client(new VORNLocalClient(this, nullptr))
{
    m_client->setTraceLog(false);
    connect(m_client, &VORNLocalClient::readyRead, this, &VornUiLink::readyRead);
    connect(m_client, &VORNLocalClient::disconnected, this, &VornUiLink::disconnected);
    connect(m_client, &Plugin_base::s_msg, this, &VornUiLink::sendDiagnostic);
    connect(m_client, &VORNLocalClient::error, this,
            [this](const QString& text) { sendDiagnostic(__FILE__, __LINE__, "slError", text, 0); });
}

bool VornUiLink::open(const QString& serverName, int timeoutMs)
{
    // Set before connecting, so that diagnostics from the attempt itself already bear the link's
    // name as their owner.
    m_client->setObjectName(objectName());
    if (!m_client->connectToServer(serverName, timeoutMs))
        return false;
    if (serverIsParent())
        return true;
    m_client->closeConnection();
    return false;
}

bool VornUiLink::serverIsParent() const
{
    const qintptr descriptor = qintptr(m_client->socketDescriptor().toLongLong());
    // The parent id is read at the time of the call, and it changes once the parent has exited.
    return VornPeerCredentials::of(descriptor).is(::getppid(), uint(::getuid()));
}

bool VornUiLink::isConnected() const
{
    return m_client->isConnected();
}

void VornUiLink::send(const QVariant& message, int level)
{
    // The comparison is strict: at the initial threshold of 0, level -1 passes and level 0 is
    // dropped without notice.
    if (level < m_threshold && isConnected())
        m_client->sendValue(message);
}

void VornUiLink::close()
{
    m_client->closeConnection();
}

void VornUiLink::silence()
{
    m_client->setTraceLog(false);
    // At -2 even messages of level -1 are held back, and so are the diagnostics, which start at 0.
    m_threshold = -2;
}

void VornUiLink::sendDiagnostic(const char* file, int line, const char* function, const QString& text, int level)
{
    // Both tests come before the text is built, so a dropped line costs no formatting.
    const int diagnostic = diagnosticLevel(level);
    if (diagnostic > 0 && !m_client->traceLog())
        return;
    if (diagnostic >= m_threshold)
        return;
    const QString owner = m_client->objectName().isEmpty() ? QLatin1String(m_client->metaObject()->className())
                                                           : m_client->objectName();
    // The six texts are filled in by one arg() call, so a "%1" inside the client's text stays as
    // it is.
    send(QStringLiteral("|\n%1 %2 %3 %4 %5: %6")
             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz")),
                  QStringLiteral("+%1").arg(diagnostic),
                  QStringLiteral("%1:%2").arg(QFileInfo(QString::fromLocal8Bit(file)).fileName()).arg(line),
                  QLatin1String(function) + QLatin1String("()"), owner, text),
         diagnostic);
}
