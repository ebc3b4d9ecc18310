/*
 * Runs a server with its posts inside a test, with configuration, logs and scripts in one
 * temporary folder. The application object comes first, as its options name the configuration file
 * and the log folder; startServer then writes that configuration and startPost adds posts to the
 * running server. Tests read the log from a mark, which moves on each start.
 */
#include "posthost.h"

#include <QFile>
#include <QScriptEngine>

#include "vornhostconstructors.h"
#include "vornlog.h"

// One folder for the whole process, created on first use and removed when the process ends.
QTemporaryDir& PostHost::root()
{
    static QTemporaryDir dir;
    return dir;
}

void PostHost::writeFile(const QString& relative, const QByteArray& content)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // On failure this returns from writeFile only; the calling test goes on, already marked as
    // failed.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
}

QByteArrayList PostHost::programOptions(const char* program)
{
    // The folders are made here because the options are built before the application object.
    for (const char* dir : {"etc", "logs", "stuff", "stat", "data"})
        QDir().mkpath(path(QLatin1String(dir)));
    return {QByteArray(program), "-cfg", path(QStringLiteral("etc/vorn.xml")).toLocal8Bit(),
            "-ld", path(QStringLiteral("logs")).toLocal8Bit(), "-p", "1"};
}

PostHostApplication::PostHostApplication(const char* program)
    : m_options(PostHost::programOptions(program))
{
    // The argument pointers point into m_options, so its entries must stay unchanged while the
    // application lives. QCoreApplication also keeps a reference to m_count, which is why that is
    // a member.
    for (QByteArray& option : m_options)
        m_arguments.push_back(option.data());
    m_count = int(m_arguments.size());
    m_app = std::make_unique<QCoreApplication>(m_count, m_arguments.data());
}

VornServer* PostHost::startServer(const QByteArray& posts, const QByteArray& serverElements)
{
    const QByteArray folders = QStringLiteral("<folders stuff='%1/' stat='%2/' data='%3/'/>")
                                   .arg(path(QStringLiteral("stuff")), path(QStringLiteral("stat")),
                                        path(QStringLiteral("data")))
                                   .toUtf8();
    writeFile(QStringLiteral("etc/vorn.xml"), "<Vorn><server>" + folders + serverElements + "</server>" + posts + "</Vorn>");
    // Marked before the server exists, so logSince includes the lines of its start.
    markLog();
    VornHostConstructors::add();
    server = new VornServer(nullptr, VornServer::StartNow, VornServer::RunAsApplication);
    return server;
}

VornPost* PostHost::makePost(const QByteArray& element)
{
    m_document.setContent(QByteArray("<Vorn>") + element + "</Vorn>");
    const QDomElement post = m_document.documentElement().firstChildElement(QStringLiteral("post"));
    // The post's folder comes from defDirs through the server's own name lookup; without a server
    // the name is empty.
    const QString dir = server ? server->parseSpecialFileName(post.attribute(QStringLiteral("defDirs"))) : QString();
    return new VornPost(server, post, QDir(dir), path(QStringLiteral("etc/vorn.xml")));
}

// For the name "p" the script goes to stuff/p/init.js and defDirs is "stuff@p", so the relative
// "init.js" is looked up there.
VornPost* PostHost::startPost(const QString& name, const QByteArray& initScript)
{
    writeFile(QStringLiteral("stuff/%1/init.js").arg(name), initScript);
    VornPost* post = makePost(QStringLiteral("<post objectName='%1' defDirs='stuff@%1'><handlers init='init.js'/></post>")
                                  .arg(name)
                                  .toUtf8());
    post->init();
    // Moves the mark past the lines of init, so a test sees only what comes later.
    markLog();
    return post;
}

void PostHost::stop()
{
    delete server.data();
    // Comes after the delete, so repeats counted during the shutdown are dropped too and do not
    // reach the next test.
    logClearSeries();
}

QObject* PostHost::plugin(const QString& name) const
{
    return server ? server->loadPlugin(name) : nullptr;
}

QScriptValue PostHost::installPlugin(const QString& name, QScriptEngine* engine, const QScriptValue& argument,
                                     const QString& globalName) const
{
    // With QtOwnership the script engine does not delete the plugin when the wrapper is collected.
    QScriptValue wrapper = engine->newQObject(plugin(name), QScriptEngine::QtOwnership);
    const QScriptValue result = wrapper.property(QStringLiteral("install")).call(wrapper, QScriptValueList {argument});
    engine->globalObject().setProperty(globalName, wrapper);
    return result;
}

void PostHost::markLog()
{
    // Without this, a message repeated from before the mark would only be counted, and the test
    // would not find it in the log.
    logClearSeries();
    // A log file that does not exist yet has size 0, so the mark is then its start.
    m_logMark = QFileInfo(logFilePath()).size();
}

QString PostHost::logSince() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(m_logMark);
    return QString::fromUtf8(file.readAll());
}
