/*
 * Checks what scripts see of Advantech objects when the DAQ library table cannot be found. The
 * post is started once with only the plug-in loaded, and init() makes a new object before each
 * test or data row. Each row runs one call and compares its result, the last code and the code's
 * text in a single joined string.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// Advantech objects in a process that has no DAQ library: they exist,
// refuse every device call with the undefined code and still share the tag.
class tst_AdvantechWithoutLib : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void callsRefused_data();
    void callsRefused();
    void tagStillShared();

private:
    QString run(const QString& code);

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_AdvantechWithoutLib::initTestCase()
{
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"), "var plugin = post.loadPlugin('PluginAdvantech');\n");
    QVERIFY(m_post);
}

void tst_AdvantechWithoutLib::cleanupTestCase()
{
    m_host.stop();
}

void tst_AdvantechWithoutLib::init()
{
    run(QStringLiteral("var a = new Advantech();"));
}

QString tst_AdvantechWithoutLib::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    // An exception left in the engine would otherwise carry over into the next row's evaluation.
    engine->clearExceptions();
    return result;
}

void tst_AdvantechWithoutLib::callsRefused_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    // 3758161919 is 0xE000FFFF, the undefined code as lastErr() gives it in decimal.
    const QString undefined = QStringLiteral("|3758161919|Undefined error");
    QTest::newRow("fresh") << "'' + a.portCount" << "0|0|Successfully";
    // Reading state does not touch the last code, so it stays 0 even without a control.
    QTest::newRow("state") << "a.state" << "Uninitialized|0|Successfully";
    QTest::newRow("write") << "a.Write(0, 1)" << "false" + undefined;
    QTest::newRow("read") << "a.read(0)" << "0" + undefined;
    QTest::newRow("configure") << "a.ConfigureDevice(), a.portCount" << "0" + undefined;
    QTest::newRow("device name") << "a.deviceName = 'USB-4750,BID#1', a.deviceName" << "PCI-1761,BID#0" + undefined;
    QTest::newRow("devices") << "a.Devices().length" << "0" + undefined;
}

void tst_AdvantechWithoutLib::callsRefused()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    // The parentheses let a row hold a comma expression, whose last value counts. Array elements
    // are evaluated left to right, so lastErr() sees the code that the call left.
    QCOMPARE(run(QStringLiteral("[(%1), a.lastErr(), a.lastErrStr()].join('|')").arg(call)), result);
}

void tst_AdvantechWithoutLib::tagStillShared()
{
    QCOMPARE(run(QStringLiteral("a.tag = 'shelf 3'; plugin.tag + '|' + new Advantech().tag")),
             QStringLiteral("shelf 3|shelf 3"));
}

VORN_POST_TEST_MAIN(tst_AdvantechWithoutLib)
#include "tst_advantechwithoutlib.moc"
