#ifndef VORN_LDAP_UNIX_H
#define VORN_LDAP_UNIX_H

#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>

#include "plugin_base.h"
#include "vornsecretstring.h"

class QScriptContext;
class QScriptEngine;
class VornLdapDeadline;
struct ldap;
struct ldap_conncb;

// One connection to one directory server over OpenLDAP's synchronous
// calls, each held to `timeout` as a whole (a bind with its connect and
// TLS, a search). The calls hold the engine's thread, for a post every
// post; a directory that did not answer is therefore left alone for the
// back-off interval (VornLdapBackoff). It closes by itself after an idle
// period, a failed bind or search and a search that finds nothing; every
// close erases the stored user name and password.
class VornLdap : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString domain READ domain WRITE setDomain)
    Q_PROPERTY(QString ldap_host READ ldap_host WRITE setLdapHost)
    Q_PROPERTY(quint16 ldap_port READ ldap_port WRITE setLdapPort)
    Q_PROPERTY(QString ldap_auth READ ldapAuthName WRITE setLdapAuth)
    Q_PROPERTY(quint16 ldap_ver READ ldap_ver WRITE setLdapVer)
    Q_PROPERTY(QString ldap_dn READ ldap_dn WRITE setLdapDn)
    Q_PROPERTY(QString ldap_filter READ ldap_filter WRITE setLdapFilter)
    Q_PROPERTY(QString ldap_user READ ldap_user WRITE setLdapUser)
    Q_PROPERTY(QString ldap_pass READ ldap_pass WRITE setLdapPass)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
    Q_PROPERTY(QString last_error READ last_error)
    Q_PROPERTY(int last_err READ last_err)
    Q_PROPERTY(bool isBind READ isBind)
public:
    // What a bind with a password needs of the link. Scripts' objects send
    // it as the server's URI says; the authentication test only over TLS,
    // in plain only to this machine or when allowed.
    enum class PasswordLink { AsConfigured, TlsOrLoopback, TlsOrPlain };

    VornLdap(QObject* parent, QScriptEngine* engine);
    ~VornLdap() override;

    QString domain(const QString& text);
    QString domain() const { return m_domain; }
    void setDomain(const QString& text) { domain(text); }
    QString ldap_host(const QString& text);
    QString ldap_host() const { return m_host; }
    void setLdapHost(const QString& text) { ldap_host(text); }
    quint16 ldap_port() const { return m_port; }
    void setLdapPort(quint16 port);
    bool ldap_auth(const QString& name);
    QString ldapAuthName() const;
    void setLdapAuth(const QString& name) { ldap_auth(name); }
    quint16 ldap_ver() const { return m_version; }
    void setLdapVer(quint16 version);
    QString ldap_dn() const { return m_baseDn; }
    void setLdapDn(const QString& dn);
    QString ldap_filter() const { return m_filter; }
    void setLdapFilter(const QString& filter);
    QString ldap_user() const { return m_user.text(); }
    void setLdapUser(const QString& user) { m_user.set(user); }
    QString ldap_pass() const { return m_pass.text(); }
    void setLdapPass(const QString& pass) { m_pass.set(pass); }
    int timeout() const { return m_timeout; }
    void setTimeout(int msecs);
    QString last_error() const { return m_lastError; }
    int last_err() const { return m_lastErr; }
    bool isBind() const { return m_ld != nullptr; }

    void setPasswordLink(PasswordLink link) { m_passwordLink = link; }
    // The URI of the server the properties name.
    QString serverUri() const;
    // The ms until a call to that server tries it again (0: the next does).
    int backoffRemainingMs() const;

public slots:
    QVariant bind(const QString& user = QString(), const QString& pass = QString(), const QString& host = QString());
    void unbind();
    QVariant search(const QStringList& attr, const QString& filter = QString());

private:
    int _bind();
    int openHandle(const QString& uri);
    int secureForPassword(const QString& uri);
    int bindOnHandle(bool anonymous);
    bool refusedForNoAnswer(const QString& uri);
    void noteOutcome(const QString& uri, int code, bool opening);
    QByteArray bindName() const;
    void fail(int code, const QString& text);
    static QString ldap_last_error(ldap* handle, int code);
    static QVariantMap errorRecord(const QString& text);
    QVariantMap readEntries(void* message);
    void restartIdleTimer();

    QString m_domain;
    QString m_host;
    quint16 m_port = 3269;
    int m_auth = 3;
    quint16 m_version = 3;
    QString m_baseDn;
    QString m_filter;
    VornSecretString m_user;
    VornSecretString m_pass;
    quint16 m_timeout = 1000;
    QString m_lastError;
    int m_lastErr = 0;
    QTimer m_idle;
    ldap* m_ld = nullptr;
    // The server the open connection was made to.
    QString m_linkUri;
    PasswordLink m_passwordLink = PasswordLink::AsConfigured;
    // The library's connect callback hands each new socket to the deadline
    // of the call under way.
    std::unique_ptr<ldap_conncb> m_connectHook;
    VornLdapDeadline* m_callDeadline = nullptr;
};

// The script constructor Ldap.
class VornLdapWrapper
{
public:
    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
