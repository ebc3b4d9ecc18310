/*
 * Starts a post on a test server and runs script code in its engine, giving results or thrown
 * errors back as text. start() must succeed before any code runs, since engine() goes through the
 * post it creates. In table tests, addColumns and addRow fill the data, and compareRow evaluates
 * the current row and compares the texts.
 */
#include "scriptpost.h"

#include <QScriptEngine>
#include <QtTest>

#include "vornlog.h"

namespace {

const char kInitScript[] =
    "function list(a) {\n"
    "    var texts = [];\n"
    "    for (var i = 0; i < a.length; ++i)\n"
    "        texts.push(String(a[i]));\n"
    "    return texts.join(',');\n"
    "}\n"
    "function error(f) {\n"
    "    try { f(); } catch (e) { return e.name + ': ' + e.message; }\n"
    "    return 'no error';\n"
    "}\n";

} // namespace

void ScriptPost::start()
{
    setLogThreshold(0);
    QVERIFY(m_host.startServer());
    // Written before the post is made and initialised, because the post names this file as its
    // init handler.
    PostHost::writeFile(QStringLiteral("stuff/typed/init.js"), kInitScript);
    m_post = m_host.makePost("<post objectName='typed' defDirs='stuff@typed'><handlers init='init.js'/></post>");
    m_post->init();
    QVERIFY(m_post->scriptEngine());
}

void ScriptPost::stop()
{
    m_host.stop();
    m_post = nullptr;
}

QScriptEngine* ScriptPost::engine() const
{
    return m_post->scriptEngine();
}

QScriptValue ScriptPost::run(const QString& code)
{
    return engine()->evaluate(code);
}

// An uncaught exception is cleared after it is fetched, so it does not carry over into the next
// call.
QString ScriptPost::text(const QString& code)
{
    const QScriptValue result = run(code);
    if (!engine()->hasUncaughtException())
        return result.toString();
    const QScriptValue thrown = engine()->uncaughtException();
    engine()->clearExceptions();
    return thrown.property(QStringLiteral("name")).toString() + QStringLiteral(": ")
           + thrown.property(QStringLiteral("message")).toString();
}

void ScriptPost::addColumns()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
}

void ScriptPost::addRow(const char* tag, const char* code, const char* text)
{
    QTest::newRow(tag) << QString::fromUtf8(code) << QString::fromUtf8(text);
}

// The two pieces of code are joined with nothing between them, so the set-up must end in a
// complete statement.
void ScriptPost::addRow(const char* setUp, const char* tag, const char* code, const char* text)
{
    QTest::newRow(tag) << QString::fromUtf8(setUp) + QString::fromUtf8(code) << QString::fromUtf8(text);
}

void ScriptPost::compareRow()
{
    // The local text hides the method of the same name, hence the this-> in the comparison.
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(this->text(code), text);
}
