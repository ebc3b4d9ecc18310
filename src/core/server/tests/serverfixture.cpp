/*
 * Builds the folder tree that the server's tests run in and starts a server on it for one test.
 * prepare() makes the tree and points the environment into it, and resetProcess() puts back the
 * process-wide log settings and working directory. ServerFixture writes the configuration, marks
 * the log and then makes the server.
 */
#include "serverfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vornlog.h"
#include "vornprocess.h"
#include "vornserver.h"

namespace ServerTree {

const char* const kConfig =
    "<Vorn><server logTrsh='2' port='0'>"
    "<folders rel='some/relative' inc='../stuff/include/ ../stat/js/'/>"
    "</server></Vorn>";

QString root()
{
    // The tests run from bin/, so "/t/bin/.." is folded to "/t".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
}

QString path(const QString& relative)
{
    return QDir::cleanPath(root() + QLatin1Char('/') + relative);
}

void writeFile(const QString& relative, const QByteArray& content)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    out.write(content);
}

void writeConfig(const QByteArray& xml)
{
    writeFile(QStringLiteral("etc/vorn.xml"), xml);
}

void prepare()
{
    for (const char* dir : {"etc", "logs", "stat", "data", "stuff", "home", "tmp", "base", "cur"}) {
        QDir(path(QLatin1String(dir))).removeRecursively();
        if (!QDir().mkpath(path(QLatin1String(dir))))
            qFatal("cannot make %s", qPrintable(path(QLatin1String(dir))));
    }
    qputenv("HOME", path(QStringLiteral("home")).toLocal8Bit());
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", path(QStringLiteral("home/.local/share")).toLocal8Bit());
    writeFile(QStringLiteral("stat/css/a.css"), "a{}");
    writeFile(QStringLiteral("stat/index.html"), "<html/>");
    writeFile(QStringLiteral("stat/index.htm"), "<html/>");
    writeFile(QStringLiteral("stat/js/lib.js"), "var inStat;");
    writeFile(QStringLiteral("stuff/include/lib.js"), "var inInclude;");
    // The length is given because the text holds a zero byte, where a plain literal would end: 6 +
    // 1 + 5 = 12 bytes.
    writeFile(QStringLiteral("data/zero.txt"), QByteArray("before\0after", 12));
    writeFile(QStringLiteral("data/archive"), "x");
    writeFile(QStringLiteral("home/x"), "h");
    writeFile(QStringLiteral("stuff/p/init.js"), "var started = true;");
    writeFile(QStringLiteral("stuff/p/end.js"), "post.finished();");
    writeFile(QStringLiteral("stuff/p/lazy.js"), "var never = 1;");
}

void resetProcess()
{
    logClearSeries();
    setLogThreshold(2);
    QDir::setCurrent(VornProcess::programDirPath());
}

}  // namespace ServerTree

ServerFixture::ServerFixture(const QByteArray& config)
{
    // The order matters: the server starts in its constructor, so its configuration has to be on
    // disk by then, and the mark is taken before it so that newLog() includes the messages of the
    // start.
    ServerTree::writeConfig(config);
    markLog();
    server = new VornServer(nullptr, VornServer::StartNow, VornServer::RunAsService, QStringLiteral("Test/Svc"));
}

ServerFixture::~ServerFixture()
{
    delete server;
}

void ServerFixture::markLog()
{
    // A log file that does not exist yet has size 0, so newLog() then reads from its beginning.
    m_logMark = QFileInfo(logFilePath()).size();
}

QString ServerFixture::newLog() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(m_logMark);
    return QString::fromUtf8(file.readAll());
}
