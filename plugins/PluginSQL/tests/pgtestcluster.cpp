/*
 * Creates, starts and stops a throw-away PostgreSQL server by running its command line tools.
 * start() finds the tools, hands the folder over when run as root, runs initdb once and then
 * pg_ctl; stop() keeps the data, so a later start() finds it again. Each tool goes through
 * runTool(), which leaves the output of a failed one in m_error.
 */
#include "pgtestcluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>
#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kServerUser = "postgres";
constexpr int kToolTimeoutMs = 60000;

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

PgTestCluster::~PgTestCluster()
{
    // Runs before the members are destroyed, so the server is down when m_dir removes its folder.
    stop();
}

QString PgTestCluster::binDir()
{
    // Debian keeps the server tools per major version, off the PATH.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString& entry : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        // Versions are compared as numbers, so 10 beats 9.6, which a text comparison would get
        // wrong. A folder whose name is no number gives a null version and is never chosen.
        if (QFileInfo::exists(versions.filePath(entry + QStringLiteral("/bin/initdb"))) && version > bestVersion) {
            bestVersion = version;
            best = versions.filePath(entry + QStringLiteral("/bin"));
        }
    }
    if (!best.isEmpty())
        return best;
    return QFileInfo(QStandardPaths::findExecutable(QStringLiteral("initdb"))).absolutePath();
}

bool PgTestCluster::runTool(const QString& tool, const QStringList& args)
{
    QProcess process;
    // The postgres user may have no access to the caller's current folder, but it owns this one.
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = m_bin + QLatin1Char('/') + tool;
    // initdb and pg_ctl refuse to run as root, so root switches to the server user first.
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"), QStringList {QStringLiteral("-u"), QLatin1String(kServerUser),
                                                              QStringLiteral("--"), program} + args);
    else
        process.start(program, args);
    const bool done = process.waitForFinished(kToolTimeoutMs);
    if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_error = tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
    return false;
}

bool PgTestCluster::start()
{
    if (m_running)
        return true;
    m_bin = binDir();
    if (!m_dir.isValid() || m_bin.isEmpty()) {
        m_error = QStringLiteral("no temporary folder or no initdb");
        return false;
    }
    if (runningAsRoot()) {
        const passwd* account = ::getpwnam(kServerUser);
        // A temporary folder is open to its owner only, so without the change of owner the
        // postgres user could not create the data folder in it.
        if (!account || ::chown(QFile::encodeName(m_dir.path()).constData(), account->pw_uid, account->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the cluster folder to the postgres user");
            return false;
        }
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    // initdb refuses a data folder that is already filled, so a restart skips it.
    if (!m_initialised
        && !runTool(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), user(),
                                               QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                                               QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                                               QStringLiteral("--no-sync")}))
        return false;
    m_initialised = true;
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c max_connections=40")
                                .arg(socketDir());
    // With -w pg_ctl returns once the server is ready, so tests can connect right after start().
    m_running = runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-l"),
                                                   m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
                                                   options, QStringLiteral("-w"), QStringLiteral("start")});
    return m_running;
}

void PgTestCluster::stop()
{
    if (!m_running)
        return;
    // Immediate mode skips the clean shutdown, so the next start goes through crash recovery.
    runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                                       QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                                       QStringLiteral("stop")});
    m_running = false;
}

QString PgTestCluster::socketDir() const
{
    return m_dir.path();
}
