#ifndef VORNCOOKIESTORE_H
#define VORNCOOKIESTORE_H

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;

// The server's two stores of named script values: cookies (the server side
// of browser cookies, expired when unused) and variables shared by every
// post. One mutex guards both. Cookie changes reach the `cookieObj` of every
// live connection that belongs to the cookie.
//
// A save of the cookie files releases the cookies it wrote; the store keeps
// their names and last use ("parked"), so that a later save keeps their
// files and a deletion or expiry meanwhile still removes them. A name is
// parked or held, never both.
class VornCookieStore
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    struct Record
    {
        QVariant scriptData;
        qint64 timeLastUse = 0;
        qint64 timeCreate = 0;
        bool superseded = false;
    };
    using Records = QMap<QString, Record>;
    // Name to last use, of the cookies whose only copy is their file.
    using Parked = QMap<QString, qint64>;
    using Connections = std::function<QList<QObject*>()>;

    static constexpr int kMinLifeSec = 600;

    VornCookieStore(QObject* owner, Connections connections);

    int lifeSec() const { return m_lifeSec; }
    // Raised to at least kMinLifeSec.
    void setLifeSec(int seconds) { m_lifeSec = qMax(seconds, kMinLifeSec); }

    QString generateCookie();
    QVariant getCookie(const QString& key);
    QVariant getCookieObj(const QString& key);
    QVariant getCookieCreateTime(const QString& key);
    void setCookie(const QString& key, const QVariant& data);
    bool reNameCookie(const QString& key, const QString& newName);
    void deleteCookie(const QString& key);
    void clearLongNotUseCookies();

    bool isVarExist(const QString& key);
    QVariant getVar(const QString& key);
    QVariant getVarObj(const QString& key);
    QVariant getVarCreateTime(const QString& key);
    void setVar(const QString& key, const QVariant& data);
    bool reNameVar(const QString& key, const QString& newName);
    void deleteVar(const QString& key);
    void clearVars();

    // Copies for the information queries and the cookie files.
    Records cookies() const;
    Records vars() const;
    // What the files hand back; a record of the same name is replaced.
    void restoreCookie(const QString& name, const Record& record);
    // Releases the cookies written to their files, unless used since the
    // copy was taken; the others stay.
    void parkSaved(const Records& saved);
    QStringList parkedNames() const;
    bool hasCookies() const;

private:
    static QVariant objectOf(const QString& name, Record& record);
    QVariant valueOf(Records& records, const QString& key);
    QVariant objectFor(Records& records, const QString& key);
    QVariant createTimeOf(const Records& records, const QString& key) const;
    bool store(Records& records, Parked* parked, const QString& key, const QVariant& data);
    void updateConnections(const QString& key, const QVariant& object, const QString& newName = QString());

    QObject* m_owner;
    Connections m_connections;
    mutable QMutex m_mutex;
    Records m_cookies;
    Parked m_parked;
    Records m_vars;
    int m_lifeSec = kMinLifeSec;
};

#endif
