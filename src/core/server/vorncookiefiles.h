#ifndef VORNCOOKIEFILES_H
#define VORNCOOKIEFILES_H

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QString>

#include "vorncookierecord.h"
#include "vorncookiestore.h"

class QObject;
class QScriptEngine;

// The cookie store across restarts: one file per cookie in
// "<home>/Vorn/cookies/<port>", named by the MD5 of the cookie's name. A
// file is a record (VornCookieRecord) encrypted with a password made from a
// prefix setting and the file's own path, so it loads only where it was
// written. A damaged or foreign file is logged and deleted, never loaded.
class VornCookieFiles
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    static constexpr qint64 kMaxFileSize = VornCookieRecord::kMaxPacked;
    static constexpr int kMaxAgeDays = 2;
    static const char* const kDefaultPrefix;

    VornCookieFiles(QObject* owner, VornCookieStore& store);

    void setPasswordPrefix(const QString& prefix) { m_prefix = prefix; }
    static QString folder(quint16 port);
    static QString fileName(const QString& cookieName);
    QString password(const QString& filePath) const;

    // Writes every cookie and releases those written. Afterwards the folder
    // holds their files and those of the cookies an earlier save released
    // that were neither deleted nor expired since; a record that cannot be
    // written stays in memory.
    void save(quint16 port);
    void load(quint16 port);

private:
    static bool makeFolder(const QString& dir);
    static void removeFilesBut(const QString& dir, const QSet<QString>& kept);
    QString jsonOf(QScriptEngine& engine, const QString& name, const QVariant& data);
    bool writeFile(const QString& path, const QString& name, const VornCookieStore::Record& record,
                   const QString& json) const;
    bool loadFile(const QString& path, QScriptEngine& engine);
    void reject(const QString& path, const QString& reason);

    QObject* m_owner;
    VornCookieStore& m_store;
    QString m_prefix;
};

#endif
