/*
 * Gives scripts three services: the Ldap constructor, questions about local accounts passed on to
 * VornLocalAccounts, and a password check by a bind to a domain's directory. The check works out
 * the domain from its arguments or the environment, aims a temporary VornLdap at it and reduces
 * the bind's outcome to true or false. The back-off interval lives in a shared object, while the
 * permission for plain links belongs to each plug-in object.
 */
#include "plugin_ldap.h"

#include <QScriptEngine>

#include "vorn_ldap_unix.h"
#include "vornldapbackoff.h"
#include "vornlocalaccounts.h"

namespace {

// The directory's plain port: StartTLS carries the password over it.
const quint16 kAuthPort = 389;

// An unset or blank variable gives an empty text, so domainOf goes on to its next source.
QString environmentText(const char* name)
{
    const QByteArray value = qgetenv(name);
    const int end = value.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? value : value.left(end)).trimmed();
}

} // namespace

Plugin_ldap::Plugin_ldap(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_ldap"));
    const QString className = QStringLiteral("Ldap");
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
}

int Plugin_ldap::ldapBackoffMs() const
{
    return VornLdapBackoff::shared().intervalMs();
}

void Plugin_ldap::setLdapBackoffMs(int msecs)
{
    VornLdapBackoff::shared().setIntervalMs(msecs);
}

QScriptValue Plugin_ldap::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    if (!engine)
        return QScriptValue(false);
    VornLdapWrapper::registerWrapper(engine);
    return engine->currentContext()->thisObject();
}

QString Plugin_ldap::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

QVariant Plugin_ldap::loc_user_info(const QString& user, const QString& host)
{
    return VornLocalAccounts::userInfo(user, host);
}

QVariant Plugin_ldap::loc_user_exist(const QString& user, const QString& host)
{
    return VornLocalAccounts::userExists(user, host);
}

QVariant Plugin_ldap::loc_groups_user(const QString& user, const QString& host)
{
    return VornLocalAccounts::groupsOfUser(user, host);
}

QVariant Plugin_ldap::loc_group_users(const QString& group, const QString& host)
{
    return VornLocalAccounts::usersOfGroup(group, host);
}

QString Plugin_ldap::domainOf(const QString& user, const QString& domain)
{
    QString dom = domain.trimmed();
    if (dom.isEmpty() && user.contains(QLatin1Char('@')))
        dom = user.section(QLatin1Char('@'), -1).trimmed();
    if (dom.isEmpty() && user.contains(QLatin1Char('\\')))
        dom = user.section(QLatin1Char('\\'), 0, 0).trimmed();
    if (dom.isEmpty())
        dom = environmentText("USERDNSDOMAIN");
    if (dom.isEmpty())
        dom = environmentText("LOCALDOMAIN");
    return dom;
}

bool Plugin_ldap::testAuth(const QString& user, const QString& pasw, const QString& domain)
{
    // In LDAP a simple bind with a name but no password can succeed as an anonymous one, so an
    // empty password must not reach the server.
    if (user.trimmed().isEmpty() || pasw.isEmpty())
        return false;
    const QString dom = domainOf(user, domain);
    if (dom.isEmpty())
        return false;
    VornLdap directory(nullptr, engine());
    aimAtDomain(directory, dom);
    directory.setPasswordLink(m_allowPlain ? VornLdap::PasswordLink::TlsOrPlain : VornLdap::PasswordLink::TlsOrLoopback);
    const QVariant result = directory.bind(user, pasw);
    // bind answers an error object instead of a bool when the login could not be decided; only a
    // real true counts.
    return result.type() == QVariant::Bool && result.toBool();
}

int Plugin_ldap::testAuthBackoffMs(const QString& user, const QString& domain)
{
    const QString dom = domainOf(user, domain);
    if (dom.isEmpty())
        return 0;
    VornLdap directory(nullptr, engine());
    // Aimed exactly as in testAuth, so that the time read belongs to the directory testAuth would
    // ask.
    aimAtDomain(directory, dom);
    return directory.backoffRemainingMs();
}

// The domain's own DNS name serves as the server's.
void Plugin_ldap::aimAtDomain(VornLdap& directory, const QString& dom)
{
    directory.setDomain(dom);
    directory.setLdapHost(dom);
    directory.setLdapPort(kAuthPort);
    directory.setLdapAuth(QStringLiteral("simple"));
}
