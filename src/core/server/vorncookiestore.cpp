/*
 * Keeps cookies and variables in two maps of the same record type, so both go through the same
 * private helpers for lookup and storing. Reading a value or an object counts as use and renews
 * the time that clearLongNotUseCookies() compares; cookies and parked names expire there,
 * variables do not. The mutex is not recursive: a method must let it go before it calls another
 * that locks, which is why a change and the update of the connections are separate steps.
 */
#include "vorncookiestore.h"

#include <QDateTime>
#include <QMutexLocker>

#include "vorn_sslcrypt.h"
#include "vornserverlog.h"

namespace {

constexpr int kExpiryLogLevel = 4;
// A renamed cookie lives on this long for requests still under way.
constexpr qint64 kRenameGraceSec = 10;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

VornCookieStore::VornCookieStore(QObject* owner, Connections connections)
    : m_owner(owner), m_connections(std::move(connections))
{
}

// The id is checked against the cookies held but not reserved; it is taken once setCookie() stores
// it.
QString VornCookieStore::generateCookie()
{
    QMutexLocker lock(&m_mutex);
    QString id;
    do {
        const quint32 first = VORN_SSLCrypt::random_uint32(0xFFFFFFFFU);
        const quint32 second = VORN_SSLCrypt::random_uint32(0xFFFFFFFFU);
        const quint32 third = VORN_SSLCrypt::random_uint32(0xFFFFFFFFU);
        // Only the low 16, 24 and 24 bits are used: a third number of 0x12345678 prints as 5678.
        id = QString::asprintf("%04X-%06X-%06X", third & 0xFFFF, second & 0xFFFFFF, first & 0xFFFFFF);
    } while (m_cookies.contains(id));
    return id;
}

// The caller holds the mutex. The object shows the use before this one: with a last use of 1000
// and the time now 4000, elapsed is 3000, and the record moves on to 4000.
QVariant VornCookieStore::objectOf(const QString& name, Record& record)
{
    const qint64 time = now();
    QVariantMap object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("elapsed"), time - record.timeLastUse);
    object.insert(QStringLiteral("scriptData"), record.scriptData);
    object.insert(QStringLiteral("timeCreate"), QDateTime::fromMSecsSinceEpoch(record.timeCreate));
    object.insert(QStringLiteral("timeLastUse"), QDateTime::fromMSecsSinceEpoch(record.timeLastUse));
    record.timeLastUse = time;
    return object;
}

QVariant VornCookieStore::valueOf(Records& records, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    auto it = records.find(key);
    if (key.isEmpty() || it == records.end())
        return QVariant();
    it->timeLastUse = now();
    return it->scriptData;
}

QVariant VornCookieStore::objectFor(Records& records, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    auto it = records.find(key);
    return key.isEmpty() || it == records.end() ? QVariant() : objectOf(key, *it);
}

// Not a use: the last use stays as it is. A missing name gives false, where the lookups of value
// and object give an invalid QVariant.
QVariant VornCookieStore::createTimeOf(const Records& records, const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = records.constFind(key);
    if (key.isEmpty() || it == records.constEnd())
        return QVariant(false);
    return QDateTime::fromMSecsSinceEpoch(it->timeCreate);
}

QVariant VornCookieStore::getCookie(const QString& key)
{
    return valueOf(m_cookies, key);
}

QVariant VornCookieStore::getCookieObj(const QString& key)
{
    return objectFor(m_cookies, key);
}

QVariant VornCookieStore::getCookieCreateTime(const QString& key)
{
    return createTimeOf(m_cookies, key);
}

// An existing record keeps its creation time; only its value and last use change. The parked map
// is null for variables, which have no files.
bool VornCookieStore::store(Records& records, Parked* parked, const QString& key, const QVariant& data)
{
    if (key.isEmpty()) {
        VLOG_OWNER(tr("имя куки не может быть пустым!"), 0);
        return false;
    }
    QMutexLocker lock(&m_mutex);
    const qint64 time = now();
    auto it = records.find(key);
    if (it == records.end()) {
        Record record;
        record.timeCreate = time;
        it = records.insert(key, record);
        // The name may be parked from an earlier save. It is held from now on, so the parked entry
        // goes.
        if (parked)
            parked->remove(key);
    }
    it->scriptData = data;
    it->timeLastUse = time;
    return true;
}

// Connections whose cookie object names the cookie get the new object (and,
// for a rename, the new name to send with the answer).
void VornCookieStore::updateConnections(const QString& key, const QVariant& object, const QString& newName)
{
    if (!m_connections)
        return;
    QMutexLocker lock(&m_mutex);
    // The callback and the property changes run under the mutex, so neither may call back into the
    // store.
    for (QObject* connection : m_connections()) {
        // A connection whose cookie was deleted holds false here, not a map, and is passed over.
        const QVariant current = connection->property("cookieObjValue");
        if (current.userType() != QMetaType::QVariantMap
            || current.toMap().value(QStringLiteral("name")).toString() != key)
            continue;
        if (!newName.isEmpty())
            connection->setProperty("cookieForSend", newName);
        connection->setProperty("cookieObjValue", object);
    }
}

void VornCookieStore::setCookie(const QString& key, const QVariant& data)
{
    if (store(m_cookies, &m_parked, key, data))
        updateConnections(key, getCookieObj(key));
}

bool VornCookieStore::reNameCookie(const QString& key, const QString& newName)
{
    {
        QMutexLocker lock(&m_mutex);
        // A name already renamed is refused, so late requests that still send it cannot split one
        // cookie into several.
        auto it = m_cookies.find(key);
        if (key.isEmpty() || newName.isEmpty() || it == m_cookies.end() || m_cookies.contains(newName)
            || it->superseded)
            return false;
        const qint64 time = now();
        it->superseded = true;
        // Backdated so that only the grace time is left: with a life of 600 s the last use lies
        // 590 s back, and the old name is due 10 s later unless something uses it.
        it->timeLastUse = time - (qint64(m_lifeSec) - kRenameGraceSec) * 1000;
        // The copy starts with superseded false, so it can be renamed in its turn.
        Record copy;
        copy.scriptData = it->scriptData;
        copy.timeCreate = copy.timeLastUse = time;
        m_cookies.insert(newName, copy);
        m_parked.remove(newName);
    }
    updateConnections(key, getCookieObj(newName), newName);
    return true;
}

void VornCookieStore::deleteCookie(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        // Done even when the cookie is not held: its file then goes at the next save.
        m_parked.remove(key);
        if (!m_cookies.remove(key))
            return;
    }
    updateConnections(key, QVariant(false));
}

void VornCookieStore::clearLongNotUseCookies()
{
    QMutexLocker lock(&m_mutex);
    // A last use exactly at the limit expires: with a life of 600 s and the time now 1000000 ms,
    // 400000 goes and 400001 stays.
    const qint64 limit = now() - qint64(m_lifeSec) * 1000;
    const auto expire = [&](auto& map, auto lastUse) {
        for (auto it = map.begin(); it != map.end();) {
            if (lastUse(*it) > limit) {
                ++it;
                continue;
            }
            // Logged before erase(), which makes the iterator and its key invalid.
            VLOG_OWNER(tr("время жизни куки %1 истекло").arg(it.key()), kExpiryLogLevel);
            it = map.erase(it);
        }
    };
    expire(m_cookies, [](const Record& record) { return record.timeLastUse; });
    expire(m_parked, [](qint64 lastUse) { return lastUse; });
}

// Does not count as use, unlike getVar().
bool VornCookieStore::isVarExist(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    return !key.isEmpty() && m_vars.contains(key);
}

QVariant VornCookieStore::getVar(const QString& key)
{
    return valueOf(m_vars, key);
}

QVariant VornCookieStore::getVarObj(const QString& key)
{
    return objectFor(m_vars, key);
}

QVariant VornCookieStore::getVarCreateTime(const QString& key)
{
    return createTimeOf(m_vars, key);
}

void VornCookieStore::setVar(const QString& key, const QVariant& data)
{
    store(m_vars, nullptr, key, data);
}

bool VornCookieStore::reNameVar(const QString& key, const QString& newName)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_vars.constFind(key);
    if (key.isEmpty() || newName.isEmpty() || it == m_vars.constEnd() || m_vars.contains(newName))
        return false;
    // Filled before remove() below, which makes the iterator invalid. Unlike a renamed cookie, the
    // old name is gone at once.
    Record record;
    record.scriptData = it->scriptData;
    record.timeCreate = record.timeLastUse = now();
    m_vars.remove(key);
    m_vars.insert(newName, record);
    return true;
}

void VornCookieStore::deleteVar(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_vars.remove(key);
}

void VornCookieStore::clearVars()
{
    QMutexLocker lock(&m_mutex);
    m_vars.clear();
}

VornCookieStore::Records VornCookieStore::cookies() const
{
    QMutexLocker lock(&m_mutex);
    // Maps are implicitly shared, so the copy is cheap under the lock, and later changes to the
    // store do not reach it.
    return m_cookies;
}

VornCookieStore::Records VornCookieStore::vars() const
{
    QMutexLocker lock(&m_mutex);
    return m_vars;
}

void VornCookieStore::restoreCookie(const QString& name, const Record& record)
{
    QMutexLocker lock(&m_mutex);
    m_cookies.insert(name, record);
    m_parked.remove(name);
}

void VornCookieStore::parkSaved(const Records& saved)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const auto held = m_cookies.find(it.key());
        // A cookie read at 5200 when the copy says 5000 stays held, as its file is behind. The
        // data is compared too, since a change within the same millisecond leaves the time equal.
        // A cookie deleted meanwhile is not parked either, so the next save removes its file.
        if (held == m_cookies.end() || held->timeLastUse != it->timeLastUse || held->scriptData != it->scriptData)
            continue;
        m_parked.insert(it.key(), it->timeLastUse);
        m_cookies.erase(held);
    }
}

QStringList VornCookieStore::parkedNames() const
{
    QMutexLocker lock(&m_mutex);
    return m_parked.keys();
}

// Parked cookies do not count.
bool VornCookieStore::hasCookies() const
{
    QMutexLocker lock(&m_mutex);
    return !m_cookies.isEmpty();
}
