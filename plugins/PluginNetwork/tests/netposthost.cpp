#include "netposthost.h"

#include <QScriptEngine>

#include "vornlog.h"

namespace {

const char kPluginName[] = "PluginNetwork";

} // namespace

QObject* NetPostHost::pluginObject() const
{
    return host.plugin(QLatin1String(kPluginName));
}

QScriptValue NetPostHost::install(QScriptEngine* engine, const QScriptValue& argument) const
{
    return host.installPlugin(QLatin1String(kPluginName), engine, argument, QStringLiteral("netPlugin"));
}

bool NetPostHost::start()
{
    setLogThreshold(2);
    if (!host.startServer() || !pluginObject())
        return false;
    PostHost::writeFile(QStringLiteral("stuff/net/init.js"), "var started = true;\n");
    m_post = host.makePost("<post objectName='net' defDirs='stuff@net'><handlers init='init.js'/></post>");
    m_post->init();
    QScriptEngine* scriptEngine = m_post->scriptEngine();
    install(scriptEngine, scriptEngine->globalObject().property(QStringLiteral("scriptEngine")));
    host.markLog();
    return true;
}

void NetPostHost::stop()
{
    host.stop();
    m_post = nullptr;
}

QScriptValue NetPostHost::run(const QString& code)
{
    QScriptEngine* scriptEngine = m_post->scriptEngine();
    const QScriptValue result = scriptEngine->evaluate(code);
    scriptEngine->clearExceptions();
    return result;
}

QScriptValue NetPostHost::eval(const QString& code)
{
    QScriptEngine* scriptEngine = m_post->scriptEngine();
    const QScriptValue result = scriptEngine->evaluate(code);
    if (scriptEngine->hasUncaughtException()) {
        const QString text = result.toString();
        scriptEngine->clearExceptions();
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    }
    return result;
}

QScriptEngine* NetPostHost::engine() const
{
    return m_post ? m_post->scriptEngine() : nullptr;
}

void NetPostHost::addFramingRows()
{
    QTest::addColumn<int>("extension");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<bool>("encrypt");
    for (int extension : {0, 1}) {
        for (bool compress : {false, true}) {
            for (bool encrypt : {false, true}) {
                const QByteArray tag = QByteArray("v") + QByteArray::number(extension) + (compress ? " zip" : "")
                    + (encrypt ? " aes" : "");
                QTest::newRow(tag.constData()) << extension << compress << encrypt;
            }
        }
    }
}
