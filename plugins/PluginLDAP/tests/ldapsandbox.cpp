#include "ldapsandbox.h"

#include <QDir>
#include <QFile>

#include "privatenetwork.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

const char* const LdapSandbox::kPasswdLines =
    "vornanna:x:7101:7201:Anna Petrova,Room 5,555-0101,,:/nonexistent:/usr/sbin/nologin\n"
    "vornboris:x:7102:7202::/nonexistent:/usr/sbin/nologin\n"
    "vornvera:x:7103:7202:Vera:/nonexistent:/usr/sbin/nologin\n";

// vornkassa twice under two ids reaches Anna twice; vornstaff is Boris's
// primary group and names him as well.
const char* const LdapSandbox::kGroupLines =
    "vornanna:x:7201:\n"
    "vornstaff:x:7202:vornboris,vornanna\n"
    "vornkassa:x:7203:vornanna\n"
    "vornkassa:x:7204:vornanna\n"
    "vornempty:x:7205:\n";

namespace {

QString s_reason = QStringLiteral("the sandbox was not entered");

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A copy of the machine's file with the test's lines added, bound over it.
bool bindAccountFile(const QString& dir, const char* file, const char* lines)
{
    QFile real{QString::fromLatin1(file)};
    QFile own(QDir(dir).filePath(QFileInfo(real).fileName()));
    if (!real.open(QIODevice::ReadOnly) || !own.open(QIODevice::WriteOnly))
        return false;
    own.write(real.readAll());
    own.write(lines);
    own.close();
    return ::mount(own.fileName().toLocal8Bit().constData(), file, nullptr, MS_BIND, nullptr) == 0;
}

QString enterNamespaces()
{
    if (::geteuid() != 0)
        return QStringLiteral("namespaces of its own need root");
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return systemError("unshare");
    // What is bound here stays here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("private mounts");
    const QString loopback = PrivateNetwork::bringLoopbackUp();
    if (!loopback.isEmpty())
        return loopback;
    static const QString dir = QDir::temp().filePath(QStringLiteral("vorn-ldap-accounts-%1").arg(::getpid()));
    QDir().mkpath(dir);
    if (!bindAccountFile(dir, "/etc/passwd", LdapSandbox::kPasswdLines)
        || !bindAccountFile(dir, "/etc/group", LdapSandbox::kGroupLines))
        return systemError("binding the account files");
    // The mounts hold the files; nothing is left behind on disk.
    QDir(dir).removeRecursively();
    return QString();
}

} // namespace

void LdapSandbox::enter()
{
    s_reason = enterNamespaces();
}

QString LdapSandbox::unavailable()
{
    return s_reason;
}
