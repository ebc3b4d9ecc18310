#include "servicesandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kMarker = "VORN_SERVICE_SANDBOX";
const char* const kUnitDir = "/usr/lib/systemd/system";
const char* const kInitDir = "/etc/init.d";
const char* const kSystemdDir = "/run/systemd/system";
const char* const kSystemctl = "/usr/bin/systemctl";
const char* const kRegistry = "/etc/VornService.conf";
const char* const kProbe = "unshare --mount --pid --fork --mount-proc --kill-child true >/dev/null 2>&1";
constexpr int kServiceUpMs = 20000;
constexpr int kConnectMs = 1000;

// The sandbox's own folder: a tmpfs on an empty folder of the temp dir.
QString& scratch()
{
    // Empty until prepare() has mounted the tmpfs, which leave() reads as nothing to remove.
    static QString dir;
    return dir;
}

QString realUnits()
{
    // A view of the unit folder taken before a test lays an empty tmpfs over it, so the real units
    // stay reachable by this path.
    return scratch() + QStringLiteral("/real-units");
}

QString& reason()
{
    // Starts with a text, so setUp() also refuses in a binary that never called enter(); only a
    // prepare() that went through empties it.
    static QString text = QStringLiteral("the sandbox was not entered");
    return text;
}

bool isInside()
{
    // Both halves are needed: child processes inherit the marker, and PID 1 alone is also true of
    // a container's first process.
    return qgetenv(kMarker) == "1" && ::getpid() == 1;
}

QString failure(const QString& what)
{
    // Reads errno, so call it right after the call that failed.
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Once per binary, as PID 1 of the new namespace: the kit takes a PID 1
// named "systemd" for systemd. What the sandbox keeps is in memory only.
QString prepare()
{
    if (::prctl(PR_SET_NAME, "systemd") != 0)
        return failure(QStringLiteral("cannot name PID 1"));
    // Ends propagation for the whole mount tree, so nothing mounted from here on reaches the
    // namespace the binary came from, even where / is shared.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure(QStringLiteral("cannot make the mounts private"));
    // mkdtemp() replaces the six X in place, so dir holds the real name afterwards.
    QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/vorn-sandbox-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return failure(QStringLiteral("cannot make the sandbox folder"));
    if (::mount("vorn-sandbox", dir.constData(), "tmpfs", 0, "mode=0700") != 0) {
        ::rmdir(dir.constData());
        return failure(QStringLiteral("cannot mount a tmpfs for the sandbox"));
    }
    scratch() = QFile::decodeName(dir);
    const QByteArray units = QFile::encodeName(realUnits());
    // The kernel ignores MS_RDONLY while a bind is being made, so read-only takes a second call
    // that remounts it.
    if (!QDir().mkpath(realUnits()) || ::mount(kUnitDir, units.constData(), nullptr, MS_BIND, nullptr) != 0
        || ::mount(nullptr, units.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return failure(QStringLiteral("cannot keep the real units in view"));
    // A bind needs an existing target, and setUp() later binds its script over this very file.
    if (!QFileInfo(QLatin1String(kSystemctl)).isFile())
        return QStringLiteral("%1 is missing, so no stand-in can take its place (scripts/deps.sh installs systemd)")
            .arg(QLatin1String(kSystemctl));
    return QString();
}

QString executablePath()
{
    char path[PATH_MAX];
    // Taken from /proc because argv[0] may be a bare or relative name. readlink() writes no
    // closing zero, so the length is passed on.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? QString::fromLocal8Bit(path, int(length)) : QString();
}

// The deepest existing folder on the way to the path.
QString existingAncestor(const QString& path)
{
    QString dir = path;
    // Where neither /run/systemd/system nor /run/systemd exists, this ends at /run; an absolute
    // path stops at / at the latest.
    while (!QFileInfo(dir).isDir())
        dir = QFileInfo(dir).path();
    return dir;
}

} // namespace

void ServiceSandbox::enter(char** argv)
{
    // A successful start passes through enter() twice: outside, where execvp() replaces the
    // process, and then here as PID 1.
    if (isInside()) {
        reason() = prepare();
        return;
    }
    // Stopping here keeps the binary from restarting itself without end when it did not become PID
    // 1.
    if (qEnvironmentVariableIsSet(kMarker)) {
        reason() = QStringLiteral("%1 is set but this is not PID 1 of a sandbox").arg(QLatin1String(kMarker));
        return;
    }
    // Tries the same options on a harmless command first: once execvp() has succeeded, a refusal
    // by unshare could no longer become a reason to skip.
    if (std::system(kProbe) != 0) {
        reason() = QStringLiteral("no mount and PID namespace can be made here (unshare needs root)");
        return;
    }
    // Has to outlive args, which holds a bare pointer into it.
    const QByteArray self = QFile::encodeName(executablePath());
    std::vector<char*> args;
    for (const char* arg : {"unshare", "--mount", "--pid", "--fork", "--mount-proc", "--kill-child"})
        args.push_back(const_cast<char*>(arg));
    args.push_back(const_cast<char*>(self.constData()));
    // The full path stands in for argv[0] and the test's own arguments follow, so "tst -v2"
    // becomes "unshare ... --kill-child /path/tst -v2". The closing null is required by execvp().
    for (char** arg = argv + 1; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    // The environment passes through unshare to the new copy, which is how isInside() knows it.
    qputenv(kMarker, "1");
    ::execvp("unshare", args.data());
    // Reached only when execvp() failed; processes started later must not inherit the marker.
    qunsetenv(kMarker);
    reason() = failure(QStringLiteral("cannot run unshare"));
}

void ServiceSandbox::leave()
{
    if (scratch().isEmpty())
        return;
    const QByteArray dir = QFile::encodeName(scratch());
    ::umount2(dir.constData(), MNT_DETACH);
    ::rmdir(dir.constData());
    scratch().clear();
}

QString ServiceSandbox::unavailable()
{
    return reason();
}

ServiceSandbox::ServiceSandbox()
{
    static int count = 0;
    // The counter gives t1, t2 and so on, so no object meets files an earlier one has written.
    m_root = QStringLiteral("%1/t%2").arg(scratch()).arg(++count);
}

ServiceSandbox::~ServiceSandbox()
{
    // Newest first, because a later mount may lie on an earlier one, as /etc/init.d does on the
    // /etc overlay. MNT_DETACH works even while a leftover process holds files there.
    for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
        ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
}

bool ServiceSandbox::mountOver(const QString& target, const char* type, const QString& source, unsigned long flags,
                               const QByteArray& options)
{
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), type, flags,
                options.isEmpty() ? nullptr : options.constData())
        != 0)
        return false;
    // Noted after success only, so the destructor also undoes a setUp() that gave up half way.
    m_mounts << target;
    return true;
}

QString ServiceSandbox::setUp()
{
    if (!unavailable().isEmpty())
        return unavailable();
    const QDir root(m_root);
    // An overlay wants its upper and work folders on one file system and the work folder empty; a
    // new folder on the scratch tmpfs gives both.
    for (const char* dir : {"etc-upper", "etc-work", "standin"})
        root.mkpath(QLatin1String(dir));
    const QByteArray layer = "lowerdir=/etc,upperdir=" + QFile::encodeName(root.filePath(QStringLiteral("etc-upper")))
        + ",workdir=" + QFile::encodeName(root.filePath(QStringLiteral("etc-work")));
    if (!mountOver(QStringLiteral("/etc"), "overlay", QStringLiteral("overlay"), 0, layer))
        return failure(QStringLiteral("cannot lay a writable layer over /etc"));
    // Removed in the upper layer only: the overlay hides the real file and leaves it in place.
    QFile::remove(QLatin1String(kRegistry));
    // The tmpfs below needs a folder to be mounted on, and not every system has this one.
    QDir().mkpath(QLatin1String(kInitDir));
    const QString systemdParent = existingAncestor(QLatin1String(kSystemdDir));
    const QList<QPair<QString, QByteArray>> folders = {{QLatin1String(kInitDir), "mode=0755"},
                                                       {QLatin1String(kUnitDir), "mode=0755"},
                                                       {systemdParent, "mode=0755"},
                                                       {QStringLiteral("/var/tmp"), "mode=1777"}};
    for (const auto& folder : folders) {
        if (!mountOver(folder.first, "tmpfs", QStringLiteral("tmpfs"), 0, folder.second))
            return failure(QStringLiteral("cannot mount a tmpfs on ") + folder.first);
    }
    QDir().mkpath(QLatin1String(kSystemdDir));

    QFile standIn(QStringLiteral(VORN_SYSTEMCTL_STANDIN));
    if (!standIn.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + standIn.fileName();
    // Puts the folder that stateFile() points into in the script, so the calls and answers of two
    // tests cannot mix.
    const QByteArray text = standIn.readAll().replace("@STATE@", QFile::encodeName(root.filePath(QStringLiteral("standin"))));
    const QString script = root.filePath(QStringLiteral("systemctl"));
    QFile out(script);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return QStringLiteral("cannot write ") + script;
    // Closing writes out what is still buffered, and a file open for writing could not be
    // executed.
    out.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther);
    if (!mountOver(QLatin1String(kSystemctl), nullptr, script, MS_BIND))
        return failure(QStringLiteral("cannot bind the stand-in over ") + QLatin1String(kSystemctl));
    m_ready = true;
    return QString();
}

void ServiceSandbox::setSystemd(bool running)
{
    if (!m_ready)
        return;
    if (running)
        QDir().mkpath(QLatin1String(kSystemdDir));
    else
        QDir().rmdir(QLatin1String(kSystemdDir));
}

QString ServiceSandbox::realUnitDir()
{
    return realUnits();
}

bool ServiceSandbox::makeUnitDirReadOnly()
{
    // Remounting the tmpfs makes writes fail for root too, which permission bits would not do.
    return m_ready && ::mount(nullptr, kUnitDir, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

QString ServiceSandbox::socketPath(const QString& name)
{
    QString reduced;
    // Keeps a to z and 0 to 9 of the lower-cased name: for root and "Kassa" the path is
    // /var/tmp/root.kassa. Names that differ only in case or punctuation share a path.
    for (const QChar c : name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            reduced += c;
    }
    const passwd* account = ::getpwuid(::getuid());
    return QStringLiteral("/var/tmp/%1.%2").arg(QString::fromLocal8Bit(account ? account->pw_name : ""), reduced);
}

bool ServiceSandbox::waitListening(const QString& name, bool listening)
{
    const QString path = socketPath(name);
    // Connects for real, since a socket file can exist with nobody listening; the connection ends
    // with the lambda.
    const auto accepts = [&path] {
        QLocalSocket socket;
        socket.connectToServer(path);
        return socket.waitForConnected(kConnectMs);
    };
    return QTest::qWaitFor([&] { return accepts() == listening; }, kServiceUpMs);
}

QString ServiceSandbox::stateFile(const QString& name) const
{
    return m_root + QStringLiteral("/standin/") + name;
}

QStringList ServiceSandbox::systemctlCalls() const
{
    QFile file(stateFile(QStringLiteral("calls")));
    // No file means no call since the start or since clearCalls(), hence an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ServiceSandbox::clearCalls()
{
    QFile::remove(stateFile(QStringLiteral("calls")));
}

void ServiceSandbox::failVerb(const QString& verb)
{
    // The file's presence is the whole message: an empty "fail-stop" marks the verb stop for the
    // rest of this object's life.
    QFile file(stateFile(QStringLiteral("fail-") + verb));
    file.open(QIODevice::WriteOnly);
}

void ServiceSandbox::setAnswer(const QString& query, const QString& unit, const QByteArray& answer)
{
    // For "is-active" and "Kassa" the file is "is-active-Kassa"; opening it for writing drops an
    // earlier answer.
    QFile file(stateFile(query + QLatin1Char('-') + unit));
    if (file.open(QIODevice::WriteOnly))
        file.write(answer);
}
