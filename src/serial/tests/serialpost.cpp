/*
 * Runs test scripts in the engine of a real post and turns their results into text that a test can
 * compare. start() has to succeed before the other calls, as they go through m_post, which stop()
 * sets back to null. Scripts share one global object, so variables and the `events` list last from
 * one call to the next.
 */
#include "serialpost.h"

#include <QScriptEngine>

#include "vornlog.h"

namespace {

const char kInitScript[] =
    "var events = [];\n"
    "function bytes(hex) {\n"
    "    var list = [];\n"
    "    for (var i = 0; i < hex.length; i += 2)\n"
    "        list.push(parseInt(hex.substr(i, 2), 16));\n"
    "    return list;\n"
    "}\n"
    "function hexOf(b) { return b.toHex().replace(/0x| /g, '').toLowerCase(); }\n"
    "function error(f) {\n"
    "    try { f(); } catch (e) { return e.name + ': ' + e.message; }\n"
    "    return 'no error';\n"
    "}\n";

} // namespace

bool SerialPost::start()
{
    setLogThreshold(0);
    if (!m_host.startServer())
        return false;
    // The init script has to be on disk before the post that names it is made and initialised.
    PostHost::writeFile(QStringLiteral("stuff/serial/init.js"), kInitScript);
    m_post = m_host.makePost("<post objectName='serial' defDirs='stuff@serial'><handlers init='init.js'/></post>");
    m_post->init();
    m_host.markLog();
    return m_post->scriptEngine() != nullptr;
}

void SerialPost::stop()
{
    m_host.stop();
    m_post = nullptr;
}

QScriptValue SerialPost::run(const QString& code)
{
    return m_post->scriptEngine()->evaluate(code);
}

QString SerialPost::text(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QScriptValue result = run(code);
    if (!engine->hasUncaughtException())
        return result.toString();
    const QScriptValue thrown = engine->uncaughtException();
    // Cleared so that the exception is not taken for the result of a later call.
    engine->clearExceptions();
    return thrown.property(QStringLiteral("name")).toString() + QStringLiteral(": ")
           + thrown.property(QStringLiteral("message")).toString();
}

QString SerialPost::attempt(const QString& code)
{
    // Passing the code as a property spares quoting it inside the wrapper script.
    m_post->scriptEngine()->globalObject().setProperty(QStringLiteral("__attempted"), code);
    return text(QStringLiteral("(function () { try { return String(eval(__attempted)); }"
                               " catch (e) { return e.name + ': ' + e.message; } })()"));
}

// The code is evaluated on every round, so it should only look and not change anything. A last
// look after the timeout catches what became true during the final sleep.
bool SerialPost::waitFor(const QString& code, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (run(code).toBool())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return run(code).toBool();
}
