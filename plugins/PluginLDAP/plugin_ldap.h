#ifndef PLUGIN_LDAP_H
#define PLUGIN_LDAP_H

#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QScriptEngine;
class VornLdap;

// The LDAP plug-in's global object: installs the Ldap constructor, answers
// what the machine's account database knows of users and groups, and
// checks a user name and password against a domain's directory server.
class Plugin_ldap : public Plugin_base
{
    Q_OBJECT
    // Off by default: testAuth sends a password in plain only to a server on
    // this machine, else only over TLS.
    Q_PROPERTY(bool ldapAllowPlain READ ldapAllowPlain WRITE setLdapAllowPlain)
    // How long a directory that did not answer is left alone, for every
    // Ldap object and testAuth of the process.
    Q_PROPERTY(int ldapBackoffMs READ ldapBackoffMs WRITE setLdapBackoffMs)
public:
    Plugin_ldap(QObject* parent, QScriptEngine* engine);

    bool ldapAllowPlain() const { return m_allowPlain; }
    void setLdapAllowPlain(bool allow) { m_allowPlain = allow; }
    int ldapBackoffMs() const;
    void setLdapBackoffMs(int msecs);

public slots:
    QScriptValue install(const QScriptValue& obj);
    QString objects() const;
    QVariant loc_user_info(const QString& user, const QString& host = QString());
    QVariant loc_user_exist(const QString& user, const QString& host = QString());
    QVariant loc_groups_user(const QString& user, const QString& host = QString());
    QVariant loc_group_users(const QString& group, const QString& host = QString());
    bool testAuth(const QString& user, const QString& pasw, const QString& domain = QString());
    // The ms during which testAuth for this user and domain answers false
    // at once, its directory having not answered; 0 when it asks it.
    int testAuthBackoffMs(const QString& user, const QString& domain = QString());

private:
    static QString domainOf(const QString& user, const QString& domain);
    static void aimAtDomain(VornLdap& directory, const QString& dom);

    bool m_allowPlain = false;
};

#endif
