/*
 * Builds a server and its posts inside the test's process, on files in a temporary directory, and
 * evaluates script code in a post's engine. The application object comes first, because its
 * options name the configuration file and log directory under that root. startServer then writes
 * the configuration and creates the server, and startScriptPost adds a post whose engine the
 * script methods use. Log checks read the file from a remembered offset.
 */
#include "posthost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScriptEngine>
#include <QThread>

#include "vornhostconstructors.h"

// Helpers for the scripts of tests: they turn results into short texts that can be compared. For
// example, bytes('0aff') gives [10, 255], and error(f) gives the name and message of what f threw,
// or 'no error'.
const char PostHost::kScriptHelpers[] =
    "var events = [];\n"
    "function list(a) {\n"
    "    var texts = [];\n"
    "    for (var i = 0; i < a.length; ++i)\n"
    "        texts.push(String(a[i]));\n"
    "    return texts.join(',');\n"
    "}\n"
    "function error(f) {\n"
    "    try { f(); } catch (e) { return e.name + ': ' + e.message; }\n"
    "    return 'no error';\n"
    "}\n"
    "function bytes(hex) {\n"
    "    var list = [];\n"
    "    for (var i = 0; i < hex.length; i += 2)\n"
    "        list.push(parseInt(hex.substr(i, 2), 16));\n"
    "    return list;\n"
    "}\n"
    "function hexOf(b) { return b.toHex().replace(/0x| /g, '').toLowerCase(); }\n";

const char PostHost::kStarted[] = "var started = true;\n";

QTemporaryDir& PostHost::root()
{
    // One directory for the whole process, made on first use and removed at exit; servers started
    // one after the other share its files.
    static QTemporaryDir dir;
    return dir;
}

void PostHost::writeFile(const QString& relative, const QByteArray& content)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // On failure QVERIFY records it and leaves only this method, so the caller goes on.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
}

// The folders are made here, before the program object exists. The -cfg path is the file that
// startServer writes.
QByteArrayList PostHost::programOptions(const char* program)
{
    for (const char* dir : {"etc", "logs", "stuff", "stat", "data"})
        QDir().mkpath(path(QLatin1String(dir)));
    return {QByteArray(program), "-cfg", path(QStringLiteral("etc/vorn.xml")).toLocal8Bit(),
            "-ld", path(QStringLiteral("logs")).toLocal8Bit(), "-p", "1"};
}

PostHostApplication::PostHostApplication(const char* program)
    : m_options(PostHost::programOptions(program))
{
    // The arguments point into the arrays of m_options, so those must stay unchanged while the
    // application lives. QCoreApplication also keeps a reference to the count, which is why it is
    // a member and not a local.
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
    // The file has to be complete before the server is created below. serverElements go inside the
    // server element, posts beside it.
    writeFile(QStringLiteral("etc/vorn.xml"), "<Vorn><server>" + folders + serverElements + "</server>" + posts + "</Vorn>");
    // Marked before the server exists, so logSince includes the lines of its start.
    markLog();
    VornHostConstructors::add();
    server = new VornServer(nullptr, VornServer::StartNow, VornServer::RunAsApplication);
    return server;
}

VornPost* PostHost::makePost(const QByteArray& element)
{
    // The document is a member and each call replaces its content, so only the first post element
    // of the latest text is at hand.
    m_document.setContent(QByteArray("<Vorn>") + element + "</Vorn>");
    const QDomElement post = m_document.documentElement().firstChildElement(QStringLiteral("post"));
    const QString dir = server ? server->parseSpecialFileName(post.attribute(QStringLiteral("defDirs"))) : QString();
    return new VornPost(server, post, QDir(dir), path(QStringLiteral("etc/vorn.xml")));
}

VornPost* PostHost::startPost(const QString& name, const QByteArray& initScript)
{
    // The script is in place before init runs. The mark after init leaves the post's own start out
    // of logSince, unlike in startServer.
    writeFile(QStringLiteral("stuff/%1/init.js").arg(name), initScript);
    VornPost* post = makePost(QStringLiteral("<post objectName='%1' defDirs='stuff@%1'><handlers init='init.js'/></post>")
                                  .arg(name)
                                  .toUtf8());
    post->init();
    markLog();
    return post;
}

void PostHost::stop()
{
    // Without a server this deletes a null pointer, which does nothing.
    delete server.data();
    m_scriptPost = nullptr;
    logClearSeries();
}

bool PostHost::startScriptPost(const QString& name, const QByteArray& initScript, const QByteArray& serverElements,
                               const QByteArray& posts)
{
    if (!startServer(posts, serverElements))
        return false;
    m_scriptPost = startPost(name, initScript);
    return m_scriptPost->scriptEngine() != nullptr;
}

QScriptEngine* PostHost::engine() const
{
    // Needs a successful startScriptPost before it; there is no check for a missing post.
    return m_scriptPost->scriptEngine();
}

// An exception stays pending in the engine, where text looks for it.
QScriptValue PostHost::run(const QString& code)
{
    return engine()->evaluate(code);
}

QString PostHost::text(const QString& code)
{
    const QScriptValue result = run(code);
    if (!engine()->hasUncaughtException())
        return result.toString();
    const QScriptValue thrown = engine()->uncaughtException();
    // Cleared so that the next evaluation is not taken for a failed one; the thrown value was
    // fetched before that.
    engine()->clearExceptions();
    return thrown.property(QStringLiteral("name")).toString() + QStringLiteral(": ")
           + thrown.property(QStringLiteral("message")).toString();
}

QString PostHost::attempt(const QString& code)
{
    // The code travels as a global string, so its quotes need no escaping. As eval parses it
    // inside the try, even a syntax error comes back as text.
    engine()->globalObject().setProperty(QStringLiteral("__attempted"), code);
    return run(QStringLiteral("try { String(eval(__attempted)) } catch (e) { e.name + ': ' + e.message }")).toString();
}

bool PostHost::waitFor(const QString& code, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // The code runs again on every round, so it should only look at state and not change it.
        // Events are handled in between, and a last evaluation after the time is up catches a
        // change made in the final round.
        if (run(code).toBool())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return run(code).toBool();
}

void PostHost::addColumns()
{
    // The order of the columns is the order in which both addRow overloads stream their values.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
}

void PostHost::addRow(const char* tag, const char* code, const char* text)
{
    QTest::newRow(tag) << QString::fromUtf8(code) << QString::fromUtf8(text);
}

void PostHost::addRow(const char* setUp, const char* tag, const char* code, const char* text)
{
    // The two parts are joined with nothing between them, so setUp has to end its last statement
    // itself.
    QTest::newRow(tag) << QString::fromUtf8(setUp) + QString::fromUtf8(code) << QString::fromUtf8(text);
}

void PostHost::compareRow()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    // The local variable from QFETCH hides the method of the same name, hence this->.
    QCOMPARE(this->text(code), text);
}

QObject* PostHost::plugin(const QString& name) const
{
    return server ? server->loadPlugin(name) : nullptr;
}

QScriptValue PostHost::installPlugin(const QString& name, QScriptEngine* engine, const QScriptValue& argument,
                                     const QString& globalName) const
{
    // With QtOwnership the script engine never deletes the plugin when the wrapper is collected.
    QScriptValue wrapper = engine->newQObject(plugin(name), QScriptEngine::QtOwnership);
    // The wrapper is passed as the script's this. It gets its global name only afterwards, so
    // install can't rely on that name.
    const QScriptValue result = wrapper.property(QStringLiteral("install")).call(wrapper, QScriptValueList {argument});
    engine->globalObject().setProperty(globalName, wrapper);
    return result;
}

void PostHost::markLog()
{
    logClearSeries();
    // The mark is a byte offset: the present size of the log file, or 0 when there is none yet.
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
