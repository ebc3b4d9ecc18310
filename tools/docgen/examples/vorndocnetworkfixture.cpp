#include "vorndocnetworkfixture.h"

#include <QDir>

#include "scratchinstall.h"
#include "vorndocstagedhost.h"

namespace {

// The local socket names the pages show.
const char* const kSocketNames[] = {"vorn-control", "vorn-status"};

}  // namespace

VornDocNetworkFixture::VornDocNetworkFixture()
    : VornDocSampleFixture(Edition::Service)
{
}

bool VornDocNetworkFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    m_port = port;
    m_socketFolder = host.install().path(QStringLiteral("temp"));
    if (!QDir().mkpath(m_socketFolder)) {
        error = QStringLiteral("no folder %1 for the local sockets").arg(m_socketFolder);
        return false;
    }
    return VornDocSampleFixture::prepare(host, port, error);
}

// The host's own port as the clients' arguments name it; a socket name
// with a slash is the socket's path, so two runs side by side use sockets
// of their own.
QList<VornDocExampleScript::Substitution> VornDocNetworkFixture::substitutions() const
{
    QList<VornDocExampleScript::Substitution> list = VornDocSampleFixture::substitutions();
    list << VornDocExampleScript::Substitution{QStringLiteral("'127.0.0.1', 8080"), QStringLiteral("'127.0.0.1', %1").arg(m_port)};
    for (const char* name : kSocketNames) {
        const QString shown = QStringLiteral("'%1'").arg(QLatin1String(name));
        list << VornDocExampleScript::Substitution{shown, QStringLiteral("'%1/%2'").arg(m_socketFolder, QLatin1String(name))};
    }
    return list;
}
