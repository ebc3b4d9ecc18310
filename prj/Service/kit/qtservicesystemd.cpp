/*
 * Finds systemctl, runs it with a time limit and turns its answers into yes or no, a status line
 * or a listing entry. isRunning() is the gate: isActive() passes through it, while run(), output()
 * and query() go straight to systemctl and leave that check to their callers. run() reports to the
 * console and judges the exit code, whereas output() hands back only the text, because the
 * is-active family of commands also exits with an error code for ordinary answers such as
 * "inactive".
 */
#include "qtservicesystemd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "qtserviceconsole.h"

namespace {

const char* const kUnitFile = "/usr/lib/systemd/system/%1.service";
// The directory of kUnitFile has to be among these, or unitFileExists() would miss a unit stored
// at unitFilePath().
const char* const kUnitDirs[] = {"/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"};
const char* const kSystemctlCandidates[] = {"/usr/bin/systemctl", "/bin/systemctl"};

constexpr int kVersionWaitMs = 3000;
constexpr int kKillWaitMs = 1000;
constexpr int kRunWaitMs = 30000;
constexpr int kStatusWidth = 70;
constexpr int kStatePadding = 8;
// The listing's numbers for a unit.
constexpr int kStateUnknown = 0;
constexpr int kStateFailed = 1;
constexpr int kStateRunning = 4;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool answersAsSystemd(const QString& systemctl)
{
    QProcess process;
    process.start(systemctl, {QStringLiteral("--version")});
    // Both waits have their own limit, so a hanging program costs at most about 3 + 3 seconds,
    // plus 1 after the kill.
    if (!process.waitForStarted(kVersionWaitMs) || !process.waitForFinished(kVersionWaitMs)) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        return false;
    }
    // The text is checked as well as the exit code, so another program that happens to be called
    // systemctl does not pass.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && process.readAllStandardOutput().trimmed().startsWith("systemd ");
}

bool systemdIsPidOne()
{
    // The kernel ends this name with a line break, hence the trimming. The directory exists only
    // where systemd was booted as the init system.
    QFile comm(QStringLiteral("/proc/1/comm"));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "systemd"
        && QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

QString orFailed(const QString& answer)
{
    return answer.isEmpty() ? QStringLiteral("failed") : answer;
}

} // namespace

bool QtServiceSystemd::isRunning()
{
    // The lambda runs on the first call only; later calls reuse the result, so a change of
    // systemctl during the process is not noticed.
    static const bool running = [] {
        if (!systemdIsPidOne())
            return false;
        const QString systemctl = findSystemctl();
        return !systemctl.isEmpty() && answersAsSystemd(systemctl);
    }();
    return running;
}

QString QtServiceSystemd::findSystemctl()
{
    // The fixed places come before those in PATH, so PATH matters only when neither holds an
    // executable systemctl.
    QStringList candidates;
    for (const char* candidate : kSystemctlCandidates)
        candidates << QLatin1String(candidate);
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
        candidates << QDir(dir).absoluteFilePath(QStringLiteral("systemctl"));
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}

QString QtServiceSystemd::unitFilePath(const QString& name)
{
    return QLatin1String(kUnitFile).arg(name);
}

bool QtServiceSystemd::unitFileExists(const QString& name)
{
    for (const char* dir : kUnitDirs) {
        if (QFileInfo::exists(QStringLiteral("%1/%2.service").arg(QLatin1String(dir), name)))
            return true;
    }
    return false;
}

bool QtServiceSystemd::isActive(const QString& name)
{
    if (!isRunning() || !unitFileExists(name))
        return false;
    const QString answer = output({QStringLiteral("is-active"), name});
    // Whole words are compared, so "inactive" or "deactivating" does not count as active.
    for (const char* active : {"active", "activating", "reloading"}) {
        if (answer.compare(QLatin1String(active), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool QtServiceSystemd::run(const QStringList& arguments)
{
    const QString systemctl = findSystemctl();
    if (systemctl.isEmpty())
        return false;
    const QByteArray word = statusWord(arguments);
    QProcess process;
    process.start(systemctl, arguments);
    if (!process.waitForStarted(kRunWaitMs)) {
        QtServiceConsole::out("Run: systemctl " + word + " [ER]\n");
        return false;
    }
    // A systemctl that is still busy after the limit counts as failed, even if its job may yet
    // succeed.
    const bool ok = process.waitForFinished(kRunWaitMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (ok) {
        QtServiceConsole::out("Run: systemctl " + word + " [OK]\n");
        return true;
    }
    QtServiceConsole::out("Run: systemctl " + word + " [ER]\n");
    const QByteArray out = process.readAllStandardOutput().trimmed();
    if (!out.isEmpty())
        QtServiceConsole::out("Std: systemctl " + word + '\n' + out + '\n');
    const QByteArray err = process.readAllStandardError().trimmed();
    if (!err.isEmpty())
        QtServiceConsole::out("Err: systemctl " + word + '\n' + err + '\n');
    return false;
}

QString QtServiceSystemd::output(const QStringList& arguments)
{
    const QString systemctl = findSystemctl();
    if (systemctl.isEmpty())
        return QString();
    QProcess process;
    process.start(systemctl, arguments);
    // On a timeout or a failed start, whatever was printed so far is returned, possibly nothing.
    if (process.waitForStarted(kRunWaitMs))
        process.waitForFinished(kRunWaitMs);
    return QString::fromUtf8(process.readAllStandardOutput().trimmed());
}

QtServiceSystemd::UnitState QtServiceSystemd::query(const QString& name)
{
    return unitState(output({QStringLiteral("is-enabled"), name}), output({QStringLiteral("is-active"), name}),
                     output({QStringLiteral("is-failed"), name}));
}

QByteArray QtServiceSystemd::statusWord(const QStringList& arguments)
{
    QByteArray word = arguments.join(QLatin1Char(' ')).toLocal8Bit().left(kStatusWidth);
    // "start foo" has 9 bytes, so it gets one blank and then a dot at indexes 10, 20 and so on up
    // to 60; longer text is cut at 70 bytes.
    while (word.size() < kStatusWidth)
        word.append(word.size() % 10 == 0 ? '.' : ' ');
    return word;
}

QtServiceSystemd::UnitState QtServiceSystemd::unitState(const QString& enabled, const QString& active,
                                                        const QString& failed)
{
    // An empty answer reads as "failed", so a unit about which systemctl says nothing is listed as
    // failed, not as unknown.
    const QString e = orFailed(enabled);
    const QString a = orFailed(active);
    const QString f = orFailed(failed);
    UnitState unit;
    // is-failed prints the unit's state too, so a running unit answers "active" to both. The order
    // matters: a masked unit is unknown even if it failed. "activating" matches no branch and
    // keeps the default 0.
    if (a.startsWith(QLatin1String("active")) && f.startsWith(QLatin1String("active")))
        unit.state = kStateRunning;
    else if (a.startsWith(QLatin1String("inactive")) || e.startsWith(QLatin1String("masked")))
        unit.state = kStateUnknown;
    else if (a.startsWith(QLatin1String("failed")) || f.startsWith(QLatin1String("failed")))
        unit.state = kStateFailed;
    // "enabled" and "active" give "enabled |active  "; longer words are not cut and widen the
    // column.
    unit.text = e.leftJustified(kStatePadding) + QLatin1Char('|') + a.leftJustified(kStatePadding);
    return unit;
}
