#ifndef VORNCOOKIEFILES_H
#define VORNCOOKIEFILES_H

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QString>

#include "vorncookiestore.h"

class QObject;
class QScriptEngine;

// The cookie store across restarts: one file per cookie in
// "<home>/Vorn/cookies/<port>", named by the MD5 of the cookie's name. A
// file is a data stream (two CRC-16 fields, the JSON of the value, the
// times, the name), compressed and encrypted with a password made from a
// prefix setting and the file's own path, so it loads only where it was
// written. A damaged or foreign file is logged and deleted, never loaded.
class VornCookieFiles
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    static constexpr qint64 kMaxFileSize = 2048;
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

    // The stream of one record and its reading; socket- and file-free.
    QByteArray encodeRecord(const QString& name, const QString& json, qint64 lastUse, qint64 created,
                            const QString& password) const;
    enum class Check { Ok, Crc1, Crc2, Truncated };
    static Check decodeRecord(const QByteArray& stream, const QString& password, QString* name, QString* json,
                              qint64* lastUse, qint64* created);
    static quint16 crc16(const QByteArray& bytes);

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
