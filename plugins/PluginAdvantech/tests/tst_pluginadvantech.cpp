#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// Advantech objects of a post's script over the stand-in DAQ library that
// the script loads with server.loadLib: ports, codes and their texts, the
// property checks, the board list and the tag shared between posts.
class tst_PluginAdvantech : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pluginObject();
    void freshObject();
    void portsNeedTheConfiguration();
    void configuredPorts_data();
    void configuredPorts();
    void rejectedDeviceNameIsKept();
    void profilePath_data();
    void profilePath();
    void states_data();
    void states();
    void devices();
    void devicesWithoutBoards();
    void unknownCodeText();
    void tagIsSharedByPosts();

private:
    static QString run(VornPost* post, const QString& code);
    QString run(const QString& code) { return run(m_post, code); }

    PostHost m_host;
    VornPost* m_post = nullptr;
    QTemporaryDir m_dir;
};

void tst_PluginAdvantech::initTestCase()
{
    QVERIFY(m_host.startServer());
    // The library must be in the process before the first Advantech object is made, because the
    // constructor is where an object gets its control.
    m_post = m_host.startPost(QStringLiteral("p1"),
                              QStringLiteral("var loaded = server.loadLib('%1');\n"
                                             "var plugin = post.loadPlugin('PluginAdvantech');\n")
                                  .arg(QStringLiteral(DAQ_STANDIN))
                                  .toUtf8());
    QVERIFY(m_post);
    QCOMPARE(run(QStringLiteral("loaded")), QStringLiteral("true"));
    for (const char* name : {"a.xml", "B.XML", "warn.xml", "c.txt"}) {
        QFile file(m_dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void tst_PluginAdvantech::cleanupTestCase()
{
    m_host.stop();
}

void tst_PluginAdvantech::init()
{
    // The environment belongs to the process, so a value set by one test would still be there in
    // the next.
    qunsetenv("DAQ_STANDIN_STATE");
    qunsetenv("DAQ_STANDIN_BOARDS");
    run(QStringLiteral("var a = new Advantech();"));
    m_host.markLog();
}

QString tst_PluginAdvantech::run(VornPost* post, const QString& code)
{
    QScriptEngine* engine = post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    // Each evaluation starts without a pending exception, even if the one before threw; the thrown
    // error is still returned as text in result.
    engine->clearExceptions();
    return result;
}

void tst_PluginAdvantech::pluginObject()
{
    QCOMPARE(run(QStringLiteral("[plugin.objectName, plugin.objects(), Advantech.name, Advantech.length,"
                                " a.objectName, new Advantech('door').objectName].join()")),
             QStringLiteral("plugin_Advantech,Advantech,Advantech,1,advantech,door"));
}

void tst_PluginAdvantech::freshObject()
{
    QCOMPARE(run(QStringLiteral("[a.lastErr(), a.lastErrStr(), a.state, a.portCount, a.deviceName, a.profilePath === '']"
                                ".join('|')")),
             QStringLiteral("0|Successfully|Idle|0|PCI-1761,BID#0|true"));
}

// A new object has a port count of 0 until ConfigureDevice() asks the library, so even port 0 is
// refused and logged.
void tst_PluginAdvantech::portsNeedTheConfiguration()
{
    QCOMPARE(run(QStringLiteral("[a.Write(0, 1), a.lastErr(), a.lastErrStr()].join('|')")),
             QStringLiteral("false|3758161919|Undefined error"));
    QVERIFY(m_host.logHas(QStringLiteral("Указан номер несуществующего порта")));
}

void tst_PluginAdvantech::configuredPorts_data()
{
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("logged");
    // 0x5A comes back as 90, since Read returns a number.
    QTest::newRow("write and read back") << "a.Write(1, 0x5A), a.Read(1), a.lastErr()" << "true|90|0" << false;
    QTest::newRow("lower-case twins") << "a.write(0, 7), a.read(0), a.lastErr()" << "true|7|0" << false;
    // 2684354561 is 0xA0000001, a warning. Write returns false because the code is not success,
    // but nothing is logged.
    QTest::newRow("warning") << "a.Write(3, 1), a.lastErr()" << "false|2684354561" << false;
    // With four ports the valid numbers are 0 to 3, so 4 and -1 lie just outside either end. Both
    // are refused before the library is called, which leaves the undefined code.
    QTest::newRow("beyond the ports") << "a.Write(4, 1), a.Read(-1), a.lastErr()" << "false|0|3758161919" << true;
}

void tst_PluginAdvantech::configuredPorts()
{
    QFETCH(QString, calls);
    QFETCH(QString, result);
    QFETCH(bool, logged);
    // The default board has one port; the rows need the four of this one. The name has to be set
    // before configuring, because the port count is read only then.
    QCOMPARE(run(QStringLiteral("a.deviceName = 'USB-4750,BID#1'; a.configureDevice(); a.portCount")),
             QStringLiteral("4"));
    QCOMPARE(run(QStringLiteral("[%1].join('|')").arg(calls)), result);
    QCOMPARE(m_host.logHas(QStringLiteral("Указан номер несуществующего порта")), logged);
    // Neither a warning nor a refused port number counts as a driver error in the log.
    QVERIFY(!m_host.logHas(QStringLiteral("Драйвер вернул ошибку")));
}

void tst_PluginAdvantech::rejectedDeviceNameIsKept()
{
    QCOMPARE(run(QStringLiteral("a.deviceName = 'PCI-9999'; [a.deviceName, a.lastErrStr()].join('|')")),
             QStringLiteral("PCI-1761,BID#0|The required device does not exist"));
    QVERIFY(m_host.logHas(QStringLiteral("Драйвер вернул ошибку. Error Code: 0xE0000015")));
}

void tst_PluginAdvantech::profilePath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("code");
    QTest::newRow("xml") << "a.xml" << true << "0";
    QTest::newRow("upper-case suffix") << "B.XML" << true << "0";
    // 2684354572 is 0xA000000C. A warning is enough to keep the path from being stored.
    QTest::newRow("warning") << "warn.xml" << false << "2684354572";
    // 77 stands for the undefined code that was there before the assignment, so it means the
    // library was not asked at all.
    QTest::newRow("other suffix") << "c.txt" << false << "77";
    QTest::newRow("missing") << "none.xml" << false << "77";
}

void tst_PluginAdvantech::profilePath()
{
    QFETCH(QString, file);
    QFETCH(bool, taken);
    QFETCH(QString, code);
    const QString path = m_dir.filePath(file);
    // A code left by the call before shows that a refused path calls nothing.
    run(QStringLiteral("a.Write(0, 1)"));
    // The first part compares the property with the assigned path, the second turns an untouched
    // 3758161919 into 77. For a.xml this gives "true|0", for c.txt "false|77".
    QCOMPARE(run(QStringLiteral("a.profilePath = '%1'; [a.profilePath == '%1', a.lastErr() == 3758161919 ? 77 :"
                                " a.lastErr()].join('|')").arg(path)),
             QStringLiteral("%1|%2").arg(taken ? QStringLiteral("true") : QStringLiteral("false"), code));
}

void tst_PluginAdvantech::states_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << QByteArray("0") << "Idle";
    QTest::newRow("running") << QByteArray("2") << "Running";
    QTest::newRow("stopped") << QByteArray("3") << "Stopped";
    QTest::newRow("uninited") << QByteArray("-1") << "Uninited";
    // State 1 has no name of its own, so the number is put into the text.
    QTest::newRow("other") << QByteArray("1") << "unknown state (1)";
}

void tst_PluginAdvantech::states()
{
    QFETCH(QByteArray, number);
    QFETCH(QString, text);
    qputenv("DAQ_STANDIN_STATE", number);
    QCOMPARE(run(QStringLiteral("a.state")), text);
}

void tst_PluginAdvantech::devices()
{
    // The refused Write leaves the undefined code first, so the final 0 shows that Devices()
    // resets it.
    QCOMPARE(run(QStringLiteral("a.Write(0, 1); a.Devices().join('|') + '|' + a.lastErr()")),
             QStringLiteral("PCI-1761,BID#0|USB-4750,BID#1|0"));
    QCOMPARE(run(QStringLiteral("a.devices().length")), QStringLiteral("2"));
    QVERIFY(m_host.logHas(QStringLiteral("1, USB-4750,BID#1")));
}

void tst_PluginAdvantech::devicesWithoutBoards()
{
    qputenv("DAQ_STANDIN_BOARDS", "0");
    // An empty board list is logged but is not a failure: the code is still 0.
    QCOMPARE(run(QStringLiteral("a.Devices().length + '|' + a.lastErr()")), QStringLiteral("0|0"));
    QVERIFY(m_host.logHas(QStringLiteral("Нет устройства для поддержки демонстрируемой в данный момент функции!")));
}

void tst_PluginAdvantech::unknownCodeText()
{
    // Port 2 answers 0x1F. That is not success, so Write returns false, and with no text known for
    // it the code itself is shown.
    QCOMPARE(run(QStringLiteral("a.deviceName = 'USB-4750,BID#1'; a.ConfigureDevice();"
                                " [a.Write(2, 1), a.lastErrStr()].join('|')")),
             QStringLiteral("false|Unknown error code: 0x1F"));
}

void tst_PluginAdvantech::tagIsSharedByPosts()
{
    // The second post evaluates in its own engine, so an object set as the tag in the first has to
    // be converted to be read here.
    VornPost* other = m_host.startPost(QStringLiteral("p2"), "var plugin = post.loadPlugin('PluginAdvantech');\n");
    QCOMPARE(run(QStringLiteral("a.tag = {shelf: 3}; plugin.tag.shelf")), QStringLiteral("3"));
    QCOMPARE(run(other, QStringLiteral("new Advantech().tag.shelf + '|' + plugin.tag.shelf")), QStringLiteral("3|3"));
    // The assignment goes through the accessor, and the tag does not show up among the plug-in
    // object's enumerable keys.
    QCOMPARE(run(other, QStringLiteral("plugin.tag = 'moved'; Object.keys(plugin).indexOf('tag')")),
             QStringLiteral("-1"));
    // The value written in the second post is read back in the first.
    QCOMPARE(run(QStringLiteral("a.tag")), QStringLiteral("moved"));
}

VORN_POST_TEST_MAIN(tst_PluginAdvantech)
#include "tst_pluginadvantech.moc"
