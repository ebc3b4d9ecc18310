/*
 * Runs a server with a single post inside the generator's process, so that the post's script
 * engine can be examined. start() lays out the installation tree, fills the constructor tables,
 * creates the server and waits in a local event loop; until the post is up, postEngine() returns
 * null. The globals of script threads come from a separate short-lived engine that needs no
 * server.
 */
#include "vorndochost.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScriptEngine>
#include <QTimer>

#include "vornconstructortable.h"
#include "vorndocsurvey.h"
#include "vornpost.h"
#include "vornserver.h"
#include "vornversion.h"

namespace {

// Used both as the object name in the written configuration and in the search for the post, so the
// two cannot drift apart.
const char kPostName[] = "reference";
// Loading every staged plug-in takes a few seconds on a loaded machine.
const int kStartLimitMs = 120000;

// Resolves against the parent of the program's folder: for a program in /x/bin, "etc" becomes
// /x/etc.
QString treePath(const QString& relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + relative);
}

void writeFile(const QString& relative, const QByteArray& content)
{
    const QString path = treePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

}  // namespace

VornDocHost::VornDocHost(const QString& stagedPluginDir, AddConstructors addConstructors)
    : m_pluginDir(QDir(stagedPluginDir).absolutePath())
    , m_addConstructors(addConstructors)
{
}

QStringList VornDocHost::threadGlobals()
{
    QScriptEngine engine;
    VornConstructorTable::installAll(&engine, VornConstructorTable::Engines::Thread);
    return VornDocSurvey::globalNames(&engine);
}

VornDocHost::~VornDocHost()
{
    // Still null when start() was never called, which delete accepts.
    delete m_server;
}

void VornDocHost::writeTree()
{
    for (const char* dir : {"etc", "logs", "stat", "data", "stuff", "temp"}) {
        // Emptied on each start so that logs and data of an earlier run have no effect; whatever
        // else lies in these folders beside bin/ is lost.
        QDir(treePath(QLatin1String(dir))).removeRecursively();
        QDir().mkpath(treePath(QLatin1String(dir)));
    }
    writeFile(QStringLiteral("etc/vorn.xml"),
              QByteArray("<Vorn><server port='0' logTrsh='1'/><post objectName='") + kPostName
                  + "' defDirs='stuff@reference'><handlers init='init.js' end='end.js'/></post></Vorn>");
    writeFile(QStringLiteral("stuff/reference/init.js"), "// the reference is read from this post's engine\n");
    writeFile(QStringLiteral("stuff/reference/end.js"), "post.finished();\n");
    // The script of the Thread the survey makes.
    writeFile(QStringLiteral("stuff/reference/docgen.js"), "// a thread that does nothing\n");
    // The loader looks for plug-ins beside the program, as in an installation.
    const QString link = treePath(QLatin1String(VORN_PLUGIN_SUBDIR));
    QDir().mkpath(QFileInfo(link).absolutePath());
    // QFile::link does not replace an existing name, so the old link has to go first. The target
    // was made absolute in the constructor, because a relative one would be resolved from the
    // link's own folder.
    QFile::remove(link);
    QFile::link(m_pluginDir, link);
}

bool VornDocHost::start()
{
    writeTree();
    // Set before the server exists, so that temporary files Qt places by TMPDIR land in the tree's
    // temp folder.
    qputenv("TMPDIR", treePath(QStringLiteral("temp")).toLocal8Bit());
    m_addConstructors();
    m_server = new VornServer(nullptr, VornServer::StartNow, VornServer::RunAsService, QStringLiteral("Docgen"));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(m_server, &VornServer::initialized, &loop, &QEventLoop::quit);
    limit.start(kStartLimitMs);
    loop.exec();
    // The loop ends on the server's signal or on the time limit; whether the post has an engine
    // decides the result, not which of them came first.
    if (!postEngine()) {
        m_error = QStringLiteral("the post of the generator's own host did not start (see %1)").arg(treePath("logs"));
        return false;
    }
    return true;
}

QScriptEngine* VornDocHost::postEngine() const
{
    const VornPost* post = m_server ? m_server->findChild<VornPost*>(QLatin1String(kPostName)) : nullptr;
    return post ? post->scriptEngine() : nullptr;
}

QStringList VornDocHost::stagedPlugins() const
{
    QStringList names;
    const QStringList files = QDir(m_pluginDir).entryList({QStringLiteral("libVorn*.so")}, QDir::Files, QDir::Name);
    // Cuts the 7 characters of "libVorn" and the 3 of ".so": libVornFoo.so has 13, so 13 - 10 = 3
    // are kept, "Foo".
    for (const QString& file : files)
        names << file.mid(7, file.size() - 10);
    return names;
}
