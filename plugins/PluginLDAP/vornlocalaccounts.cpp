/*
 * Answers questions about users and groups from the C library's account functions. Each lookup
 * refuses an empty text with false, has parse_user cut the text down to the bare name, and holds
 * accountLock() until the shared records have been copied into Qt values. An unknown account gives
 * false for a user's existence or details, but an empty list for groups and members.
 */
#include "vornlocalaccounts.h"

#include <QMutex>
#include <QSet>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

QMutex& accountLock()
{
    static QMutex lock;
    return lock;
}

// getgrouplist's first try holds this many ids.
const int kFirstGroupCount = 16;

// The account name part of an account text, as the account functions take it.
QByteArray accountName(const QString& text, const QString& host, QString* domain = nullptr)
{
    QString name, textDomain;
    VornLocalAccounts::parse_user(text, host, name, textDomain);
    if (domain)
        *domain = textDomain;
    return name.toLocal8Bit();
}

} // namespace

QString VornLocalAccounts::hostName()
{
    // The last byte stays zero, so a name cut to fit still ends in NUL.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(buffer);
}

void VornLocalAccounts::parse_user(const QString& text, const QString& host, QString& name, QString& domain)
{
    name = text;
    domain = host;
    // A backslash wins over "@": "DOM\a@b" gives domain "DOM" and name "a@b".
    const int backslash = text.indexOf(QLatin1Char('\\'));
    const int at = text.indexOf(QLatin1Char('@'));
    if (backslash >= 0) {
        domain = text.left(backslash);
        name = text.mid(backslash + 1);
    } else if (at >= 0) {
        name = text.left(at);
        domain = text.mid(at + 1);
    }
    // An empty domain in the text, as in "name@", falls back to the machine's name, not to `host`.
    if (domain.isEmpty())
        domain = hostName();
}

QVariant VornLocalAccounts::userExists(const QString& user, const QString& host)
{
    if (user.isEmpty())
        return false;
    QMutexLocker lock(&accountLock());
    return ::getpwnam(accountName(user, host).constData()) != nullptr;
}

QVariant VornLocalAccounts::userInfo(const QString& user, const QString& host)
{
    if (user.isEmpty())
        return false;
    QMutexLocker lock(&accountLock());
    const passwd* entry = ::getpwnam(accountName(user, host).constData());
    if (!entry)
        return false;
    const QString gecos = entry->pw_gecos ? QString::fromLocal8Bit(entry->pw_gecos) : QString();
    const QString fullName = gecos.section(QLatin1Char(','), 0, 0);
    return QVariantMap{{QStringLiteral("comment"), fullName},
                       {QStringLiteral("name"), QString::fromLocal8Bit(entry->pw_name)},
                       {QStringLiteral("full_name"), fullName}};
}

QVariant VornLocalAccounts::groupsOfUser(const QString& user, const QString& host)
{
    if (user.isEmpty())
        return false;
    QMutexLocker lock(&accountLock());
    const passwd* entry = ::getpwnam(accountName(user, host).constData());
    if (!entry)
        return QVariantList();
    // Name and id are copied now, since the calls below may reuse the record behind `entry`.
    const QByteArray login = entry->pw_name;
    const gid_t primary = entry->pw_gid;
    int count = kFirstGroupCount;
    std::vector<gid_t> ids(size_t(count), 0);
    // A list too short gives -1 and sets count to the size needed: with 20 groups, 16 becomes 20
    // and the second try fits. A second failure gives the empty list.
    if (::getgrouplist(login.constData(), primary, ids.data(), &count) < 0) {
        ids.assign(size_t(count), 0);
        if (::getgrouplist(login.constData(), primary, ids.data(), &count) < 0)
            return QVariantList();
    }
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // An id without a group entry is left out, so the list can be shorter than count.
        const group* found = ::getgrgid(ids[size_t(i)]);
        if (!found || !found->gr_name)
            continue;
        const QString groupName = QString::fromLocal8Bit(found->gr_name);
        if (!names.contains(groupName))
            names << groupName;
    }
    return names;
}

QVariant VornLocalAccounts::usersOfGroup(const QString& group, const QString& host)
{
    if (group.isEmpty())
        return false;
    QString domain;
    const QByteArray name = accountName(group, host, &domain);
    QMutexLocker lock(&accountLock());
    const struct group* found = ::getgrnam(name.constData());
    if (!found)
        return QVariantList();
    const gid_t id = found->gr_gid;
    QStringList members;
    // gr_mem lists only the explicit members; those who have the group as primary come from the
    // walk over the users below.
    for (char** member = found->gr_mem; member && *member; ++member)
        members << QString::fromLocal8Bit(*member);
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        if (entry->pw_gid == id)
            members << QString::fromLocal8Bit(entry->pw_name);
    }
    ::endpwent();
    QVariantList result;
    // A user found both ways is listed once; the set leaves the order of the result open.
    for (const QString& member : QSet<QString>(members.begin(), members.end())) {
        result << QVariantMap{{QStringLiteral("type"), QStringLiteral("User")},
                              {QStringLiteral("name"), member},
                              {QStringLiteral("name_domain"), domain + QLatin1Char('\\') + member}};
    }
    return result;
}
