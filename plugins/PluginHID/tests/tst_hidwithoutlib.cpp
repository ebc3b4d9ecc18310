#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

namespace {

QStringList g_critical;

void collectCritical(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg)
        g_critical << text;
}

} // namespace

// HID objects on a host where no hidapi library loads (run in a mount
// namespace that hides them all): the objects exist, say what is missing
// and refuse to open.
class tst_HidWithoutLib : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void objectReportsTheMissingLibrary();

private:
    QString run(const QString& code);

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_HidWithoutLib::initTestCase()
{
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"), "var plugin = post.loadPlugin('PluginHID');\n");
    QVERIFY(m_post);
}

void tst_HidWithoutLib::cleanupTestCase()
{
    m_host.stop();
}

QString tst_HidWithoutLib::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    engine->clearExceptions();
    return result;
}

void tst_HidWithoutLib::objectReportsTheMissingLibrary()
{
    const QtMessageHandler previous = qInstallMessageHandler(collectCritical);
    const QString made = run(QStringLiteral("var h = new HID(); var k = new HID(); [h.libLoad, h.libInit].join()"));
    qInstallMessageHandler(previous);
    QCOMPARE(made, QStringLiteral("false,false"));
    // Two objects share one binding: one attempt to load, one line.
    QCOMPARE(g_critical.filter(QStringLiteral("init_resolve()\thidapi: no load library")).size(), 1);
    const QString missing = QStringLiteral("не найдена библиотека hidapi");
    QVERIFY(m_host.logHas(missing));
    for (const char* open : {"h.open(0x1234, 0x5678)", "h.open(0x1234, 0x5678, 0)", "h.open_path('/dev/hidraw0')"}) {
        m_host.markLog();
        QCOMPARE(run(QLatin1String(open) + QStringLiteral(" + ',' + h.isOpen")), QStringLiteral("false,false"));
        QVERIFY2(m_host.logHas(missing), open);
    }
    QCOMPARE(run(QStringLiteral("JSON.stringify(h.enumerate())")), QStringLiteral("{\"length\":0}"));
}

VORN_POST_TEST_MAIN(tst_HidWithoutLib)
#include "tst_hidwithoutlib.moc"
