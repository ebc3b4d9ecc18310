/*
 * Carries the cookies of a VornCookieStore to encrypted files and back. save() drops expired
 * cookies, turns each value into JSON with a script engine, packs and encrypts it, and has the
 * store park what reached the disk. load() filters the files by size and age, then decrypts,
 * unpacks and revives each one into the store. Both sides must arrive at the same prefix and the
 * same absolute path, since the password is made from them. The store is not locked between these
 * steps, so its contents can change while files are written.
 */
#include "vorncookiefiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QScriptEngine>

#include "vorn_sslcrypt.h"
#include "vornserverlog.h"
#include "vornvaluenesting.h"

namespace {

// Lengths that go on to decryption: 48 bytes do, while 40 (no multiple of 16) and 16 (below 32) do
// not.
constexpr int kBlockSize = 16;
constexpr int kMinBlock = 32;
// The names the log gives the two directions, as the script calls them.
constexpr char kSaving[] = "_saveCookies";
constexpr char kLoading[] = "_loadCookies";

// Turns the "...Z" texts that JSON gives for dates back into Dates, in the
// top level of an object or for a text alone.
const char kDateReviver[] =
    "String.prototype.dateReviver=function(ms){ var a = "
    "/^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2}(?:\\.\\d*)?)Z$/.exec(this); if(!a) return false; "
    "a.push(ms?a[6].split('.')[1]:0); return new "
    "Date(Date.UTC(+a[1],+a[2]-1,+a[3],+a[4],+a[5],+a[6],+a[7]));};Object.prototype.dateReviver=function(ms){ for(var "
    "k in this){  if(typeof this[k] !== 'string') continue;  var d=this[k].dateReviver(ms); if(!d) continue;  this[k] = "
    "d; } return this;}";
// Needs the revivers and the global property "cookie" in the same engine. A text that is no date
// comes back as it was. In a time ending in "05.678Z" the group "05.678" counts as 5 seconds, and
// its part after the point as 678 milliseconds.
const char kRevive[] =
    "(function(){ var v = JSON.parse(cookie); if (typeof v === 'string') { var d = v.dateReviver(1); return d ? d : v; }"
    " if (v !== null && typeof v === 'object') return v.dateReviver(1); return v; })()";

} // namespace

const char* const VornCookieFiles::kDefaultPrefix = "v29";

VornCookieFiles::VornCookieFiles(QObject* owner, VornCookieStore& store)
    : m_owner(owner), m_store(store), m_prefix(QLatin1String(kDefaultPrefix))
{
}

QString VornCookieFiles::folder(quint16 port)
{
    return QDir::homePath() + QStringLiteral("/Vorn/cookies/") + QString::number(port);
}

QString VornCookieFiles::fileName(const QString& cookieName)
{
    // A name with a slash still gives one plain file name. The hash cannot be turned back, so the
    // record carries the name itself.
    return QString::fromLatin1(QCryptographicHash::hash(cookieName.toUtf8(), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".vorn");
}

QString VornCookieFiles::password(const QString& filePath) const
{
    // Lower-cased, then hex, so the result is plain ASCII: prefix "v29" and path "/A" make "v29/a"
    // and so "7632392f61". A prefix that differs in more than case no longer opens the files
    // already written.
    return QString::fromLatin1((m_prefix + filePath).toLower().toLocal8Bit().toHex());
}

// Made for the host's user alone: the password of a file follows from its
// path, so whoever reads a file reads the cookie.
bool VornCookieFiles::makeFolder(const QString& dir)
{
    // mkpath() also succeeds for a folder that exists, so its permissions are set anew each time.
    return QDir().mkpath(dir)
        && QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Files of other names belong to cookies deleted or expired since they
// were written, or to a record that could not be written now.
void VornCookieFiles::removeFilesBut(const QString& dir, const QSet<QString>& kept)
{
    QDir folder(dir);
    for (const QString& file : folder.entryList({QStringLiteral("*.vorn")}, QDir::Files)) {
        if (!kept.contains(file))
            folder.remove(file);
    }
}

// A JSON text is never empty: empty tells the failure, logged.
QString VornCookieFiles::jsonOf(QScriptEngine& engine, const QString& name, const QVariant& data)
{
    // The value goes in as a property, not as script text, so nothing in it needs quoting.
    engine.globalObject().setProperty(QStringLiteral("cookie"), engine.toScriptValue(data));
    const QScriptValue json = engine.evaluate(QStringLiteral("JSON.stringify(cookie)"));
    // JSON.stringify() can return undefined without an exception, as it does for a function, so
    // the type is tested too.
    if (!engine.hasUncaughtException() && json.isString())
        return json.toString();
    VLOG_FROM(m_owner, __FILE__, kSaving, tr("ошибка: %1").arg(json.toString()) + QStringLiteral(" (%1)").arg(name),
              LogError);
    engine.clearExceptions();
    return QString();
}

// The file is replaced whole or not at all.
bool VornCookieFiles::writeFile(const QString& path, const QString& name, const VornCookieStore::Record& record,
                                const QString& json) const
{
    QSaveFile file(path);
    // The permissions are set before the first byte is written. Leaving without commit() discards
    // the temporary file and does not touch an older one.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QString key = password(path);
    const QByteArray packed = VornCookieRecord::pack({name, json, record.timeLastUse, record.timeCreate}, key);
    const QVariant block = VORN_SSLCrypt::encrypt(packed, key);
    file.write(block.userType() == QMetaType::QByteArray ? block.toByteArray() : packed);
    // A failed write() shows up here: commit() then returns false.
    return file.commit();
}

void VornCookieFiles::save(quint16 port)
{
    // Comes first, so that expired cookies are not written and expired parked names no longer
    // protect their files.
    m_store.clearLongNotUseCookies();
    const QString dir = folder(port);
    // A copy, so the store stays usable while the files are written.
    const VornCookieStore::Records records = m_store.cookies();
    // The files of cookies released by an earlier save stay: they are the
    // only copy.
    QSet<QString> kept;
    for (const QString& name : m_store.parkedNames())
        kept << fileName(name);
    if (records.isEmpty()) {
        removeFilesBut(dir, kept);
        // rmdir() removes only an empty folder, so one with parked files stays.
        QDir().rmdir(dir);
        return;
    }
    if (!makeFolder(dir))
        return;
    VLOG_FROM(m_owner, __FILE__, kSaving, tr("сохранить кукие"), LogWarning);
    QScriptEngine engine;
    VornCookieStore::Records saved;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QString json = jsonOf(engine, it.key(), it->scriptData);
        const QString file = fileName(it.key());
        // A failed cookie enters neither set: it is not parked, and its older file, now out of
        // date, goes with the rest.
        if (json.isEmpty() || !writeFile(dir + QLatin1Char('/') + file, it.key(), *it, json))
            continue;
        saved.insert(it.key(), *it);
        kept << file;
    }
    removeFilesBut(dir, kept);
    // Parking drops the value from memory, so it must come after the commit of its file.
    m_store.parkSaved(saved);
    if (!saved.isEmpty())
        VLOG_FROM(m_owner, __FILE__, kSaving, tr("сохранено кукие: %1").arg(saved.size()), LogWarning);
}

// The log shows the hash, since the cookie's name is known only from a record that unpacks.
// Deleting the file keeps it from failing again at the next load.
void VornCookieFiles::reject(const QString& path, const QString& reason)
{
    VLOG_FROM(m_owner, __FILE__, kLoading, QStringLiteral("%1: %2").arg(QFileInfo(path).baseName(), reason), LogError);
    QFile::remove(path);
}

bool VornCookieFiles::loadFile(const QString& path, QScriptEngine& engine)
{
    QFile file(path);
    // A file that cannot be opened is left in place; one that fails further on is deleted.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Must equal, but for case, the path that save() gave to writeFile().
    const QString key = password(QFileInfo(path).absoluteFilePath());
    const QByteArray content = file.readAll();
    file.close();
    const QVariant plain = content.size() >= kMinBlock && content.size() % kBlockSize == 0
        ? VORN_SSLCrypt::decrypt(content, key)
        : QVariant();
    // Catches a wrong length, which gave an invalid QVariant above, as well as any answer of
    // decrypt() that is no byte array.
    if (plain.userType() != QMetaType::QByteArray) {
        reject(path, tr("ошибка расшифровки"));
        return false;
    }
    VornCookieRecord::Fields fields;
    const VornCookieRecord::Check check = VornCookieRecord::unpack(plain.toByteArray(), key, &fields);
    if (check != VornCookieRecord::Check::Ok) {
        reject(path, VornCookieRecord::checkText(check));
        return false;
    }
    // The value is converted as setCookie converts it: no deeper.
    if (!VornValueNesting::jsonWithinLimit(fields.json)) {
        reject(path, VornValueNesting::refusalText());
        return false;
    }
    engine.globalObject().setProperty(QStringLiteral("cookie"), fields.json);
    const QScriptValue value = engine.evaluate(QLatin1String(kRevive));
    // JSON.parse() throws on a text that is not JSON. The script's own message is logged, then the
    // file goes as in reject().
    if (engine.hasUncaughtException()) {
        VLOG_FROM(m_owner, __FILE__, kLoading, tr("ошибка: %1").arg(value.toString()), LogError);
        engine.clearExceptions();
        QFile::remove(path);
        return false;
    }
    // The saved last use is kept, so a restart does not lengthen the life of a cookie. The
    // superseded flag is not in the file and starts false.
    VornCookieStore::Record record;
    record.timeLastUse = fields.lastUse;
    record.timeCreate = fields.created;
    record.scriptData = value.toVariant();
    m_store.restoreCookie(fields.name, record);
    return true;
}

void VornCookieFiles::load(quint16 port)
{
    const QDir dir(folder(port));
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.vorn")}, QDir::AllEntries | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    if (entries.isEmpty())
        return;
    VLOG_FROM(m_owner, __FILE__, kLoading, tr("восстановить кукие"), LogWarning);
    QScriptEngine engine;
    // Once for the engine: the revivers land on the prototypes and serve every file below.
    engine.evaluate(QLatin1String(kDateReviver));
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-kMaxAgeDays);
    int restored = 0;
    for (const QFileInfo& entry : entries) {
        // The listing asks for folders as well; one named like a cookie file is passed over, not
        // deleted.
        if (entry.isDir())
            continue;
        // Tested before the file is opened: 2048 bytes pass, 2049 are rejected.
        if (entry.size() > kMaxFileSize) {
            reject(entry.absoluteFilePath(), tr("размер файла больше %1 байт").arg(kMaxFileSize));
            continue;
        }
        // Goes by the file's modification time, not the cookie's last use. Age is no damage, so no
        // error is logged.
        if (entry.lastModified() < oldest) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        if (loadFile(entry.absoluteFilePath(), engine))
            ++restored;
    }
    if (restored > 0)
        VLOG_FROM(m_owner, __FILE__, kLoading, tr("восстановлено кукие: %1").arg(restored), LogWarning);
}
