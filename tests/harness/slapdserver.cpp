/*
 * Runs slapd as a child process over a database that is built anew at each start. start() writes
 * the configuration and the data, lets slapadd fill the database, launches slapd and then holds
 * the caller until the ports answer. The collected output of slapd drives those waits: log() moves
 * whatever has arrived into one text, and the start and accept checks search it. Call stop()
 * before another start(), because start() deletes the database folder.
 */
#include "slapdserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include "testcertificates.h"

namespace {

// A blank line ends a record, and a parent entry stands before its children. Anna has two mail
// values and Boris none, so a lookup can meet both cases. The DN and password of Anna are repeated
// as constants in the class and must change together with this text.
const char kData[] = R"(dn: dc=localhost
objectClass: dcObject
objectClass: organization
dc: localhost
o: Vorn test directory

dn: ou=people,dc=localhost
objectClass: organizationalUnit
ou: people

dn: uid=anna,ou=people,dc=localhost
objectClass: inetOrgPerson
uid: anna
cn: Anna Petrova
sn: Petrova
mail: anna@localhost
mail: a.petrova@localhost
userPassword: Anna-pw-7g!x

dn: uid=boris,ou=people,dc=localhost
objectClass: inetOrgPerson
uid: boris
cn: Boris
sn: Orlov
userPassword: Boris-pw-2k#q
)";

// Starting a server with its schema and database takes well under this on
// a loaded machine.
const int kStartLimitMs = 60000;

} // namespace

bool SlapdServer::write(const QString& name, const QByteArray& content)
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// slapadd writes straight into the database folder, so it has to finish before slapd opens the
// same files.
bool SlapdServer::loadData()
{
    QProcess add;
    add.setProcessChannelMode(QProcess::MergedChannels);
    add.start(QStringLiteral("/usr/sbin/slapadd"),
              {QStringLiteral("-f"), m_dir.filePath(QStringLiteral("slapd.conf")), QStringLiteral("-l"),
               m_dir.filePath(QStringLiteral("data.ldif"))});
    if (!add.waitForFinished(kStartLimitMs) || add.exitCode() != 0) {
        m_error = QStringLiteral("slapadd: ") + QString::fromLocal8Bit(add.readAll());
        return false;
    }
    return true;
}

bool SlapdServer::start(bool tls)
{
    // A restart loads the data into a fresh database.
    QDir(m_dir.filePath(QStringLiteral("db"))).removeRecursively();
    // The mdb backend does not create its folder, so it must exist before slapadd runs.
    QDir(m_dir.path()).mkpath(QStringLiteral("db"));
    // Without this a restart would find the "slapd starting" of the run before and stop waiting
    // too early.
    m_log.clear();
    QByteArray config = "include /etc/ldap/schema/core.schema\n"
                        "include /etc/ldap/schema/cosine.schema\n"
                        "include /etc/ldap/schema/inetorgperson.schema\n"
                        "modulepath /usr/lib/ldap\n"
                        "moduleload back_mdb\n"
                        "pidfile " + m_dir.filePath(QStringLiteral("slapd.pid")).toLocal8Bit() + "\n";
    // These lines are global settings, so they stand before the `database` line, which opens the
    // section of one database.
    if (tls) {
        config += "TLSCACertificateFile " + TestCertificates::caCertificate().toLocal8Bit() + "\n"
                  "TLSCertificateFile " + TestCertificates::certificate(QStringLiteral("server")).toLocal8Bit() + "\n"
                  "TLSCertificateKeyFile " + TestCertificates::key(QStringLiteral("server")).toLocal8Bit() + "\n";
    }
    // The first access rule that fits an attribute decides. A password can therefore serve to log
    // in but is not given out by a search, while the other attributes can be read by everyone.
    config += "database mdb\n"
              "suffix \"dc=localhost\"\n"
              "rootdn \"cn=admin,dc=localhost\"\n"
              "directory " + m_dir.filePath(QStringLiteral("db")).toLocal8Bit() + "\n"
              "access to attrs=userPassword by anonymous auth by * none\n"
              "access to * by * read\n";
    if (!write(QStringLiteral("slapd.conf"), config) || !write(QStringLiteral("data.ldif"), kData) || !loadData())
        return false;
    // A URL without a host listens on every address at the scheme's default port: 389 here and 636
    // for ldaps, the two that acceptsOn() is asked about.
    QStringList urls{QStringLiteral("ldap:///")};
    if (tls)
        urls << QStringLiteral("ldaps:///");
    m_slapd.setProcessChannelMode(QProcess::MergedChannels);
    // -d 256: in the foreground, with the connection log on its output.
    m_slapd.start(QStringLiteral("/usr/sbin/slapd"),
                  {QStringLiteral("-d"), QStringLiteral("256"), QStringLiteral("-f"), m_dir.filePath(QStringLiteral("slapd.conf")),
                   QStringLiteral("-h"), urls.join(QLatin1Char(' '))});
    QElapsedTimer watch;
    watch.start();
    while (!log().contains("slapd starting")) {
        if (m_slapd.state() == QProcess::NotRunning || watch.elapsed() > kStartLimitMs) {
            m_error = QStringLiteral("slapd did not start: ") + QString::fromLocal8Bit(m_log);
            return false;
        }
        // Besides waiting, this call takes in the child's output and notices its exit; no event
        // loop does so here.
        m_slapd.waitForReadyRead(1000);
    }
    return acceptsOn(389) && (!tls || acceptsOn(636));
}

// The server says it is starting a moment before it takes connections: a
// connection of the test's own waits until its log shows it accepted.
bool SlapdServer::acceptsOn(quint16 port)
{
    // The count is taken before connecting, so that only a newer line ends the wait. If the probe
    // of 389 left one ACCEPT in the log, the probe of 636 starts from 1 and waits for 2.
    const int accepted = logCount("ACCEPT");
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < kStartLimitMs) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (!probe.waitForConnected(1000))
            continue;
        // The probe stays open during this wait and closes when it goes out of scope.
        while (logCount("ACCEPT") == accepted && watch.elapsed() < kStartLimitMs)
            m_slapd.waitForReadyRead(100);
        return logCount("ACCEPT") > accepted;
    }
    m_error = QStringLiteral("slapd took no connection on port %1: ").arg(port) + QString::fromLocal8Bit(m_log);
    return false;
}

QByteArray SlapdServer::log()
{
    m_log += m_slapd.readAll();
    return m_log;
}

void SlapdServer::stop()
{
    if (m_slapd.state() == QProcess::NotRunning)
        return;
    // terminate() asks slapd to shut down by itself; kill() follows only after 30 seconds. The
    // last wait returns at once if the process has already ended.
    m_slapd.terminate();
    if (!m_slapd.waitForFinished(30000))
        m_slapd.kill();
    m_slapd.waitForFinished();
}
