/*
 * Turns the text that names a server into a host and port, and these into the URI to connect to;
 * it also builds search bases and recognises this machine. Nothing is kept between calls. isUri()
 * is the test the others share: a whole URI passes through parseHost() and uri() unchanged.
 */
#include "vornldapaddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QStringList>
#include <QUrl>

namespace {

// The port an LDAP server answers on when a text names none or an
// unreadable one.
const int kDefaultPort = 389;

// An empty or unreadable port, as in "dc1:", gives 389. A written 0 stays 0, which reads as no
// port named.
int portOf(const QString& text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    return ok ? int(quint16(port)) : kDefaultPort;
}

} // namespace

bool VornLdapAddress::isUri(const QString& host)
{
    return host.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive)
        || host.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive);
}

VornLdapAddress::Host VornLdapAddress::parseHost(const QString& text)
{
    if (text.isEmpty() || isUri(text))
        return {text, 0};
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        // Without a closing bracket the text falls through to the plain split at the first colon.
        if (close > 0) {
            const QString rest = text.mid(close + 1);
            const int port = rest.startsWith(QLatin1Char(':')) ? portOf(rest.mid(1).section(QLatin1Char(':'), 0, 0)) : 0;
            return {text.left(close + 1), port};
        }
    }
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {text, 0};
    // Only the part between the first and second colon is read: "dc1:636:x" gives 636.
    return {text.left(colon), portOf(text.section(QLatin1Char(':'), 1, 1))};
}

QString VornLdapAddress::uri(const QString& host, quint16 port)
{
    if (isUri(host))
        return host;
    QString name = host;
    if (name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('[')))
        name = QStringLiteral("[%1]").arg(name);
    const bool tls = port == 636 || port == 3269;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("ldaps") : QStringLiteral("ldap"), name).arg(port);
}

QString VornLdapAddress::baseDn(const QString& domain)
{
    return QStringLiteral("DC=") + domain.toUpper().split(QLatin1Char('.')).join(QStringLiteral(",DC="));
}

bool VornLdapAddress::isLoopback(const QString& host)
{
    QString name = isUri(host) ? QUrl(host).host() : host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return false;
    // An address literal is judged directly, without a name lookup.
    const QHostAddress literal(name);
    if (!literal.isNull())
        return literal.isLoopback();
    // This lookup blocks the calling thread. A name that does not resolve counts as not loopback.
    const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
    if (addresses.isEmpty())
        return false;
    for (const QHostAddress& address : addresses) {
        if (!address.isLoopback())
            return false;
    }
    return true;
}
