/*
 * Builds a temporary install tree, copies staged binaries into it and runs a program there as a
 * child process. Files and settings come first: start() hands the child the environment and
 * launcher as they stand at that moment, so later changes count for the next start only. The
 * child's output gathers in one text, which the wait calls fill and search themselves, without an
 * event loop. A child still running at the end is killed before the tree is removed.
 */
#include "scratchinstall.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <csignal>

namespace {

const char* const kFolders[] = {"bin", "etc", "logs", "stat", "stuff", "data", "temp", "home", VORN_PLUGIN_SUBDIR};

// QFile::copy does not overwrite, so an older copy is removed first. The owner's execute bit is
// added in case the source lacks it.
bool copyExecutable(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFileInfo(from).permissions() | QFileDevice::ExeOwner);
}

} // namespace

ScratchInstall::ScratchInstall()
    : m_env(QProcessEnvironment::systemEnvironment())
{
    QDir root(m_dir.path());
    for (const char* folder : kFolders)
        root.mkpath(QLatin1String(folder));
    m_env.insert(QStringLiteral("USER"), QStringLiteral("vorntest"));
    m_env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    m_env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("temp")));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ScratchInstall::~ScratchInstall()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ScratchInstall::copyProgram(const QString& name, const QString& sourceDir)
{
    const QString dir = sourceDir.isEmpty() ? QStringLiteral(VORN_STAGE_DIR "/bin") : sourceDir;
    const bool copied = copyExecutable(dir + QLatin1Char('/') + name, path(QStringLiteral("bin/") + name));
    // The modules are copied even when the program's own copy failed; either failure gives false.
    return sourceDir.isEmpty() ? copyStagedModules() && copied : copied;
}

// The host's own modules that its programs open from lib64.
bool ScratchInstall::copyStagedModules()
{
    const QDir staged(QStringLiteral(VORN_STAGE_DIR "/lib64"));
    QDir(root()).mkpath(QStringLiteral("lib64"));
    bool ok = true;
    // The copy stands before `&& ok`, so one failure does not keep the later files from being
    // copied. No matching file at all still gives true.
    for (const QString& file : staged.entryList({QStringLiteral("libVorn*.so")}, QDir::Files))
        ok = copyExecutable(staged.filePath(file), path(QStringLiteral("lib64/") + file)) && ok;
    return ok;
}

bool ScratchInstall::copyPlugins(const QStringList& names)
{
    const QDir staged(QStringLiteral(VORN_STAGE_DIR "/" VORN_PLUGIN_SUBDIR));
    const QStringList files = names.isEmpty() ? staged.entryList({QStringLiteral("*.so")}, QDir::Files) : names;
    bool ok = true;
    for (const QString& file : files)
        ok = copyExecutable(staged.filePath(file), path(QStringLiteral(VORN_PLUGIN_SUBDIR "/") + file)) && ok;
    return ok;
}

bool ScratchInstall::writeFile(const QString& relative, const QByteArray& content)
{
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// A missing file and an empty one give the same empty result.
QByteArray ScratchInstall::readFile(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ScratchInstall::todayLog() const
{
    return QString::fromUtf8(readFile(QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                      + QStringLiteral(".txt")));
}

bool ScratchInstall::start(const QString& program, const QStringList& args)
{
    m_output.clear();
    m_process.setProcessEnvironment(m_env);
    m_process.setWorkingDirectory(path(QStringLiteral("bin")));
    const QString programPath = path(QStringLiteral("bin/") + program);
    // With the launcher {prlimit, --nofile=64} and args {-x}, the child is prlimit, given
    // --nofile=64, the program's path and -x. A true result then tells only that the launcher
    // started.
    if (m_launcher.isEmpty())
        m_process.start(programPath, args);
    else
        m_process.start(m_launcher.first(), m_launcher.mid(1) + QStringList{programPath} + args);
    return m_process.waitForStarted(10000);
}

void ScratchInstall::collect()
{
    m_output += QString::fromUtf8(m_process.readAll());
}

QString ScratchInstall::output()
{
    collect();
    return m_output;
}

bool ScratchInstall::waitForOutput(const QRegularExpression& pattern, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // Reading before the exit test lets the last output of a program that has ended still
        // match.
        collect();
        if (pattern.match(m_output).hasMatch())
            return true;
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return false;
        // Silence is waited out in slices: a limit of 500 ms gives waits of 200, 200 and about
        // 100.
        m_process.waitForReadyRead(qMin(left, 200));
    }
}

bool ScratchInstall::waitForOutput(const QString& text, int timeoutMs)
{
    return waitForOutput(QRegularExpression(QRegularExpression::escape(text)), timeoutMs);
}

bool ScratchInstall::waitForExit(int timeoutMs)
{
    // waitForFinished gives false for a process that has already ended, so the state is asked
    // first.
    const bool done = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    return done;
}

// True means the program ended within the limit, whatever its exit code, or was not running at
// all.
bool ScratchInstall::stop(int signal, int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(m_process.processId()), signal);
    if (waitForExit(timeoutMs))
        return true;
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}
