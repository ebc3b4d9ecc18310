/*
 * Registers a service with systemd and takes it out again. Installing collects the unit's values
 * from the running program, its arguments and the given account, refuses an account or arguments
 * with line breaks, writes the unit file, reloads systemd and then adds the init script and links.
 * Removing stops and disables the unit before its files go, then reloads. Both directions build
 * their paths from the service name and the folder above the program's, so a path changed in one
 * has to change in the other. When either returns false, the error text holds the reason.
 */
#include "qtserviceunitinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include "qtservicebaseprivate.h"
#include "qtserviceconsole.h"
#include "qtservicesystemd.h"
#include "qtserviceunit.h"

namespace {

const char* const kInitDir = "/etc/init.d/";
const char* const kSelinuxDir = "/sys/fs/selinux";
const char* const kChconCandidates[] = {"/usr/bin/chcon", "/bin/chcon"};
const char* const kDefaultUser = "vorn";

// Milliseconds: a chcon that hangs can hold up the installation for about 3000 + 5000 + 1000, nine
// seconds.
constexpr int kChconStartMs = 3000;
constexpr int kChconEndMs = 5000;
constexpr int kKillWaitMs = 1000;
// Mode 0755: the owner may change the script, everybody may read and run it.
constexpr QFile::Permissions kScriptPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

QString initScriptPath(const QString& name)
{
    return QLatin1String(kInitDir) + name;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// As "ln -sf" does: whatever holds the link's name gives way.
void replaceLink(const QString& target, const QString& link)
{
    const QByteArray name = QFile::encodeName(link);
    ::unlink(name.constData());
    (void)::symlink(QFile::encodeName(target).constData(), name.constData());
}

// On SELinux systems systemd runs only files labelled as programs.
bool labelForSelinux(const QString& executable)
{
    // Without the SELinux file system there is nothing to label, which counts as success.
    if (!QFileInfo(QLatin1String(kSelinuxDir)).isDir())
        return true;
    QString chcon;
    for (const char* candidate : kChconCandidates) {
        const QFileInfo info{QLatin1String(candidate)};
        if (chcon.isEmpty() && info.isFile() && info.isExecutable())
            chcon = info.filePath();
    }
    if (chcon.isEmpty()) {
        QtServiceConsole::err(QStringLiteral("SELinux: chcon not found; cannot prepare '%1' for systemd\n").arg(executable));
        return false;
    }
    QProcess process;
    process.start(chcon, {QStringLiteral("-t"), QStringLiteral("bin_t"), executable});
    // True once chcon has started and ended in time, whatever its result; the exit status and code
    // are judged separately.
    const bool done = process.waitForStarted(kChconStartMs) && process.waitForFinished(kChconEndMs);
    if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // A chcon that is still running is killed and given a second to end before its error output is
    // read.
    if (!done) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
    }
    const QString detail = QString::fromLocal8Bit(process.readAllStandardError().trimmed());
    QtServiceConsole::err(QStringLiteral("SELinux: cannot set bin_t for '%1'%2\n")
                              .arg(executable, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    return false;
}

} // namespace

QtServiceUnitInstaller::QtServiceUnitInstaller(const QString& name)
    : m_name(name)
{
}

// Example: for the program followed by "-i", "svc", "secret", "-n", "Kassa", "-a", "-p 8081", with
// the name "Kassa" and that account and password, "-i" skips two more words, the next three are
// dropped one by one, and the result is " -p 8081" with its leading blank.
QString QtServiceUnitInstaller::extraArguments(const QStringList& args, const QString& name, const QString& account,
                                               const QString& password)
{
    QStringList extra;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("-i")) {
            // Only an account that was really given is skipped, with its password if there is one.
            // In "-i -n Kassa" the account is empty, and the words after "-i" are looked at one by
            // one.
            if (!account.isEmpty())
                i += password.isEmpty() ? 1 : 2;
            continue;
        }
        if (arg != QLatin1String("-n") && arg != QLatin1String("-e") && arg != QLatin1String("-a") && arg != name)
            extra << arg;
    }
    return extra.isEmpty() ? QString() : QLatin1Char(' ') + extra.join(QLatin1Char(' '));
}

QtServiceUnit QtServiceUnitInstaller::describe(const QtServiceBasePrivate& state, const QString& account,
                                               const QString& password) const
{
    // The kernel's link names the running program in full, while the first argument may be
    // relative or a bare name.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QFileInfo programInfo(program);
    QtServiceUnit unit;
    unit.description = state.description;
    unit.name = m_name;
    unit.pidFile = QDir::tempPath() + QStringLiteral("/%1-%2.pid").arg(QStringLiteral("Vorn"), m_name);
    // A start script beside the program takes its place: if /opt/vorn/bin/VornService.sh exists,
    // the unit runs that and not /opt/vorn/bin/VornService.
    unit.executable = QFileInfo::exists(program + QStringLiteral(".sh")) ? program + QStringLiteral(".sh") : program;
    unit.extraArguments = extraArguments(state.args, m_name, account, password);
    // The folder above the program's own: /opt/vorn/bin/VornService gives /opt/vorn. removeFiles
    // has to arrive at the same folder.
    unit.installDir = QFileInfo(programInfo.absolutePath()).absolutePath();
    unit.user = account.trimmed().isEmpty() ? programInfo.owner() : account.trimmed();
    unit.group = programInfo.group();
    if (unit.user.isEmpty())
        unit.user = QLatin1String(kDefaultUser);
    // Has to follow the choice of the user, whose name an empty group takes over.
    if (unit.group.isEmpty())
        unit.group = unit.user;
    return unit;
}

bool QtServiceUnitInstaller::install(const QtServiceBasePrivate& state, const QString& account, const QString& password)
{
    const QtServiceUnit unit = describe(state, account, password);
    // A line break would end the line it is written into and start another
    // directive of the unit.
    if (hasLineBreak(unit.user) || hasLineBreak(unit.extraArguments)) {
        m_error = QStringLiteral("the account or the arguments hold a line break");
        return false;
    }
    if (!writeUnit(unit))
        return false;
    QtServiceConsole::out(QtServiceConsole::translated("Установка службы %1 для systemd").arg(m_name) + QLatin1Char('\n'));
    if (!QtServiceSystemd::run({QStringLiteral("daemon-reload")})) {
        QFile::remove(QtServiceSystemd::unitFilePath(m_name));
        m_error = QStringLiteral("systemctl daemon-reload failed");
        return false;
    }
    // From here on nothing makes the installation fail: the unit is in place and the script is an
    // addition to it.
    writeInitScript(unit.installDir);
    QtServiceConsole::out(QByteArray("\n"));
    return true;
}

bool QtServiceUnitInstaller::writeUnit(const QtServiceUnit& unit)
{
    QFile file(QtServiceSystemd::unitFilePath(m_name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = file.errorString();
        return false;
    }
    const QByteArray text = unit.text();
    if (!labelForSelinux(unit.executable)) {
        m_error = QStringLiteral("SELinux labelling failed");
        file.remove();
        return false;
    }
    // Writes are buffered, so a full disk may show only at the flush; both have to succeed.
    if (file.write(text) != text.size() || !file.flush()) {
        // Read before the removal, which resets the file's error.
        m_error = file.errorString();
        file.remove();
        return false;
    }
    file.close();
    return true;
}

void QtServiceUnitInstaller::writeInitScript(const QString& installDir)
{
    const QString script = initScriptPath(m_name);
    QFile file(script);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QtServiceUnit::initScript(m_name));
        file.close();
    }
    QtServiceConsole::out(QtServiceConsole::translated("Не забудьте включить службу %1 и запустить её").arg(m_name)
                          + QLatin1Char('\n'));
    QtServiceConsole::out(QtServiceConsole::translated("Пример") + QStringLiteral(":\n"));
    QtServiceConsole::out(QStringLiteral("systemctl enable  %1\nsystemctl start   %1\n").arg(m_name));
    // The links need a script to go with, whether it was written just now or was there before.
    if (!QFileInfo::exists(script))
        return;
    QtServiceConsole::out(QStringLiteral("  %1\n/etc/init.d/%2 start\n").arg(QtServiceConsole::translated("или"), m_name));
    const QString unitFile = QtServiceSystemd::unitFilePath(m_name);
    QFile::setPermissions(script, kScriptPermissions);
    // Relative to the link's own folder: two levels up from /etc/init.d is the root, so the link
    // leads into /usr/lib/systemd/system.
    replaceLink(QStringLiteral("../../usr/lib/systemd/system/%1.service").arg(m_name), script + QStringLiteral(".service"));
    replaceLink(unitFile, QStringLiteral("%1/%2.service").arg(installDir, m_name));
    replaceLink(script, QStringLiteral("%1/%2").arg(installDir, m_name));
}

bool QtServiceUnitInstaller::uninstall(const QString& registeredPath)
{
    QtServiceConsole::out(QtServiceConsole::translated("Удаление службы %1 из systemd").arg(m_name) + QLatin1Char('\n'));
    const bool stopped = QtServiceSystemd::run({QStringLiteral("stop"), m_name});
    // A failed stop matters only while the unit file exists. Without one there is no unit to keep,
    // and the remaining files are still removed.
    if (!stopped && QtServiceSystemd::unitFileExists(m_name)) {
        m_error = QStringLiteral("systemctl stop failed");
        return false;
    }
    if (stopped)
        QtServiceSystemd::run({QStringLiteral("disable"), m_name});
    removeFiles(registeredPath);
    QtServiceSystemd::run({QStringLiteral("daemon-reload")});
    return true;
}

void QtServiceUnitInstaller::removeFiles(const QString& registeredPath)
{
    const QString script = initScriptPath(m_name);
    QFile::remove(QtServiceSystemd::unitFilePath(m_name));
    QFile::remove(script);
    QFile::remove(script + QStringLiteral(".service"));
    // The links beside the installation are found from the registered
    // program; a path that is not absolute would point them at the folder
    // this command was started in.
    if (!QFileInfo(registeredPath).isAbsolute())
        return;
    const QString installDir = QFileInfo(QFileInfo(registeredPath).absolutePath()).absolutePath();
    QFile::remove(QStringLiteral("%1/%2").arg(installDir, m_name));
    QFile::remove(QStringLiteral("%1/%2.service").arg(installDir, m_name));
}
