/*
 * Runs the examples against a local slapd over TLS, on top of the network fixture. Certificates
 * are made first, then the server starts, and the host's environment is set before the base class
 * continues; the first failure ends the preparation with its error.
 */
#include "vorndocldapfixture.h"

#include <QFileInfo>

#include "scratchinstall.h"
#include "testcertificates.h"
#include "vorndocstagedhost.h"

namespace {

const char kSlapd[] = "/usr/sbin/slapd";

}  // namespace

QString VornDocLdapFixture::unavailable() const
{
    // The network fixture's reason goes first; an empty string means that the fixture can run.
    const QString network = VornDocNetworkFixture::unavailable();
    if (!network.isEmpty())
        return network;
    return QFileInfo::exists(QLatin1String(kSlapd)) ? QString() : QStringLiteral("no %1 here").arg(QLatin1String(kSlapd));
}

bool VornDocLdapFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    if (!TestCertificates::make()) {
        error = QStringLiteral("no certificates for the directory: ") + TestCertificates::error();
        return false;
    }
    if (!m_slapd.start(true)) {
        error = m_slapd.error();
        return false;
    }
    // The client library reads these once, at its first call.
    ScratchInstall& tree = host.install();
    tree.setEnv(QStringLiteral("LDAPTLS_CACERT"), TestCertificates::caCertificate());
    // With "demand", the OpenLDAP client refuses a server whose certificate does not verify
    // against the CA above.
    tree.setEnv(QStringLiteral("LDAPTLS_REQCERT"), QStringLiteral("demand"));
    return VornDocNetworkFixture::prepare(host, port, error);
}

// The certificate names 127.0.0.1: for "localhost" the library would check
// the machine's own name instead.
QList<VornDocExampleScript::Substitution> VornDocLdapFixture::substitutions() const
{
    QList<VornDocExampleScript::Substitution> list = VornDocNetworkFixture::substitutions();
    // dc1.example.org stands before example.org, which it contains: replaced the other way round,
    // it would become dc1.127.0.0.1.
    list << VornDocExampleScript::Substitution{QStringLiteral("dc=example,dc=org"), QLatin1String(SlapdServer::kSuffix)}
         << VornDocExampleScript::Substitution{QStringLiteral("dc1.example.org"), QStringLiteral("127.0.0.1")}
         << VornDocExampleScript::Substitution{QStringLiteral("example.org"), QStringLiteral("127.0.0.1")};
    return list;
}
