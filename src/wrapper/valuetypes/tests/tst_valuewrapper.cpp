/*
 * Checks the behaviour common to script value types, and how constructors get into an engine. For
 * each row init() starts a post with QPoint already installed, so tests see that type present and
 * the others absent until something installs them. The frame rows compare a script's text result,
 * while the install tests also look at the log written since a mark. The log tests raise the
 * threshold themselves, because the probe's start sets it to 0.
 */
#include <QtTest>

#include "valueprobe.h"
#include "vornlog.h"

// The frame every value type shares, shown on QPoint, and how posts
// install the types: by name, as the companion set and on demand.
class tst_ValueWrapper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void frame_data();
    void frame() { m_post.compareRow(); }
    void install_data();
    void install();
    void installLogs_data();
    void installLogs();
    void installIntoTheEngineOfTheName();
    void companionSet();
    void companionSetKeepsWhatIsThere();
    void guiNames();

private:
    PostHost m_post;
    ValueProbe m_probe;
};

void tst_ValueWrapper::init()
{
    m_probe.start(m_post, {"QPoint"});
}

void tst_ValueWrapper::frame_data()
{
    PostHost::addColumns();
    // The three parts run together: the type function, the name QPoint and the declared length 2.
    PostHost::addRow("the constructor", "typeof QPoint + QPoint.name + QPoint.length", "functionQPoint2");
    // Assignment and delete are ignored without an exception, so a script cannot lose the
    // constructor by accident.
    PostHost::addRow("the global is fixed", "QPoint = 1; delete QPoint; typeof QPoint", "function");
    PostHost::addRow("the global is hidden", "var n = []; for (var k in this) n.push(k); n.indexOf('QPoint')", "-1");
    // Instances are not linked to QPoint.prototype, so scripts cannot use instanceof to recognise
    // them.
    PostHost::addRow("no instanceof", "new QPoint(1, 2) instanceof QPoint", "false");
    // Two instances have separate function objects, as the members are attached to the object and
    // not shared through a prototype.
    PostHost::addRow("own functions", "new QPoint(1, 2).toString === new QPoint(1, 2).toString", "false");
    // Without new the call still makes a fresh object; the false at the end is the comparison of a
    // with b.
    PostHost::addRow("a plain call", "var a = QPoint(1, 2), b = new QPoint(1, 2); String(a) + (a === b)",
                       "QPoint(1,2)false");
    // The accessors x and y and the conversion functions are missing from the loop, while the
    // methods appear.
    PostHost::addRow("enumerated members", "var n = []; for (var k in new QPoint(1, 2)) n.push(k); n.join()",
                       "setX,setY,rx,ry,isNull");
    PostHost::addRow("accessors are fixed", "var p = new QPoint(1, 2); delete p.x; delete p.toString; "
                       "p.toString = 0; typeof p.x + typeof p.toString", "numberfunction");
    // Both names refer to one object, so q sees the 5 written through p.x and then the 7 from
    // setX(), which returns the same object.
    PostHost::addRow("one object", "var p = new QPoint(1, 2), q = p; p.x = 5; q.x + ',' + (p.setX(7) === p) + ',' + q.x",
                       "5,true,7");
    PostHost::addRow("the set method reads without an argument", "new QPoint(1, 2).setY()", "2");
    PostHost::addRow("toVariant is no instance", "var v = new QPoint(1, 2).toVariant(); typeof v.x + ',' + String(v)",
                       "undefined,QVariant(QPoint)");
    // The function works on the object it is called with and not on the one it was taken from, so
    // b is printed and a keeps its 1.
    PostHost::addRow("a native on another instance",
                       "var a = new QPoint(1, 2), b = new QPoint(3, 4); a.toString.call(b) + ',' + a.x", "QPoint(3,4),1");
    // The plain object holds no QPoint, so the default value is used; its script property x is not
    // consulted.
    PostHost::addRow("a native on a plain object", "new QPoint(1, 2).toString.call({x: 9})", "QPoint(0,0)");
    // There is no instance to change, so the setter starts from the default point, sets x to 4 and
    // returns a new object.
    PostHost::addRow("a setter on a plain object gives a new instance",
                       "var o = {}; var r = new QPoint(1, 2).setX.call(o, 4); (r === o) + String(r)", "falseQPoint(4,0)");
    PostHost::addRow("a host method takes an instance", "probe.pointText(new QPoint(3, 4))", "3,4");
    // The conversion does not parse text: the slot receives a default point and no error is
    // raised.
    PostHost::addRow("a host method takes no text", "probe.pointText('1,2')", "0,0");
    PostHost::addRow("a host method takes no plain object", "probe.pointText({x: 1, y: 2})", "0,0");
    PostHost::addRow("a host result is an instance", "var p = probe.point(); String(p) + p.isNull()", "QPoint(5,6)false");
    // Reading size has to install QSize first, as the returned object belongs to a type this
    // script did not ask for.
    PostHost::addRow("a builder installs its type", "post.install('QRect'); var before = typeof QSize; "
                       "var s = new QRect(1, 2, 3, 4).size; before + ',' + typeof QSize + ',' + String(s)",
                       "undefined,function,QSize(3,4)");
    // Without the second argument an existing constructor stays; with true it is replaced.
    // Instances made by the old constructor go on working.
    PostHost::addRow("install keeps the constructor", "var old = QPoint; var p = new QPoint(1, 2); "
                       "[post.install('QPoint'), QPoint === old, post.install('QPoint', true), QPoint === old, "
                       "String(p), p.x].join()", "true,true,true,false,QPoint(1,2),1");
}

void tst_ValueWrapper::install_data()
{
    QTest::addColumn<QString>("name");
    // Uuid is the one name here without a leading Q, which other names must have. QPoint is
    // already installed by init(), so its row covers replacement from the first call on.
    for (const char* name : {"QChar", "QDir", "QFileInfo", "QHostAddress", "QLocale", "QNetworkCookie", "QPoint",
                             "QRect", "QSize", "QUrl", "Uuid"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Every name of the table installs its constructor, also over one that is
// there already.
void tst_ValueWrapper::install()
{
    QFETCH(QString, name);
    // The single arg() call fills every %1, so the script tests, reads and installs the same name
    // throughout.
    const QString code = QStringLiteral("var first = post.install('%1', true); var before = %1; "
                                        "[first, typeof %1, %1.name, post.install('%1', true), %1 === before].join()")
                             .arg(name);
    // The last part is false because a forced install creates a new constructor, even right after
    // another.
    QCOMPARE(m_post.text(code), QStringLiteral("true,function,%1,true,false").arg(name));
}

void tst_ValueWrapper::installLogs_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("logged");
    // The second install changes nothing and still counts as success, so the log is what tells the
    // two calls apart.
    QTest::newRow("twice") << "post.install('QUrl'); post.install('QUrl')" << "true" << "конструктор QUrl уже установлен";
    QTest::newRow("installing") << "post.install('QSize')" << "true" << "установка в javaScript 'QSize'";
    QTest::newRow("no Q") << "post.install('Point')" << "false"
                          << "имя устанавливаемого объекта должно начинаться на символ 'Q'";
    // This name passes the check for a leading Q and fails at the lookup, hence a different
    // message from the row above.
    QTest::newRow("no wrapper") << "post.install('QWidget')" << "false" << "не найдена обертка для 'QWidget'";
    // The check is case sensitive: the small q is refused before any wrapper is looked up.
    QTest::newRow("another case") << "post.install('qpoint')" << "false"
                                  << "имя устанавливаемого объекта должно начинаться на символ 'Q'";
    QTest::newRow("the web view") << "post.install('QWebEngineView')" << "false"
                                  << "не найдена обертка для 'QWebEngineView'";
    QTest::newRow("empty") << "post.install('')" << "false" << "не указано имя устанавливаемого объекта";
    // A number is logged like a badly named type and also throws, so the script catches the
    // exception to return it as text.
    QTest::newRow("not a string") << "var r; try { post.install(5) } catch (e) { r = e.name + ': ' + e.message } r"
                                  << "SyntaxError: ожидается строка"
                                  << "имя устанавливаемого объекта должно начинаться на символ 'Q'";
}

void tst_ValueWrapper::installLogs()
{
    QFETCH(QString, code);
    setLogThreshold(5);
    // The mark excludes messages from init(), which has already installed QPoint.
    m_post.markLog();
    QTEST(m_post.text(code), "result");
    QFETCH(QString, logged);
    // A substring is enough, as one script may write several messages; the whole excerpt is
    // printed on failure.
    QVERIFY2(m_post.logSince().contains(logged), qPrintable(m_post.logSince()));
}

// A script thread's engine gets its classes through the post.
void tst_ValueWrapper::installIntoTheEngineOfTheName()
{
    QScriptEngine other;
    // The post is fetched through its script global; both casts give null if that is not a
    // VornPost, which the next check catches.
    auto* post = qobject_cast<VornPost*>(m_post.run(QStringLiteral("post")).toQObject());
    QVERIFY(post);
    // The name is a script value made by the other engine, and that engine decides where the
    // constructor goes.
    QVERIFY(post->install(other.toScriptValue(QStringLiteral("QRect"))));
    QVERIFY(other.globalObject().property(QStringLiteral("QRect")).isFunction());
    QCOMPARE(other.evaluate(QStringLiteral("String(new QRect(1, 2, 3, 4))")).toString(), QStringLiteral("QRect(1,2, 3x4)"));
    // The post's own engine must stay untouched, or the two engines' globals would be mixed up.
    QCOMPARE(m_post.text(QStringLiteral("typeof QRect")), QStringLiteral("undefined"));
}

void tst_ValueWrapper::companionSet()
{
    setLogThreshold(1);
    m_post.markLog();
    // The first six names belong to the set and the last three do not, so they remain undefined
    // until installed by name.
    QCOMPARE(m_post.text(QStringLiteral("post.setRelatedFunc(scriptEngine); "
                                        "[typeof QChar, typeof QHostAddress, typeof QPoint, typeof QRect, typeof QSize, "
                                        "typeof QUrl, typeof QLocale, typeof QNetworkCookie, typeof Uuid].join()")),
             QStringLiteral("function,function,function,function,function,function,undefined,undefined,undefined"));
    QVERIFY(m_post.logSince().contains(QStringLiteral("установка сопутствующих объектов в скрипт")));
}

// A present QChar stands for the whole set.
void tst_ValueWrapper::companionSetKeepsWhatIsThere()
{
    // QPoint has been present since init() and does not hold the set back in the test above; QChar
    // does, so QUrl stays undefined here.
    QCOMPARE(m_post.text(QStringLiteral("post.install('QChar'); var old = QPoint; post.setRelatedFunc(scriptEngine); "
                                        "(QPoint === old) + ',' + typeof QUrl")),
             QStringLiteral("true,undefined"));
    // A null engine must be accepted without effect.
    QCOMPARE(m_post.text(QStringLiteral("post.setRelatedFunc(null); typeof QUrl")), QStringLiteral("undefined"));
}

void tst_ValueWrapper::guiNames()
{
    setLogThreshold(1);
    m_post.markLog();
    // QUrl needs no GUI, so this entry point installs it like the ordinary one.
    QCOMPARE(m_post.text(QStringLiteral("post.install_gui('QUrl') + ',' + typeof QUrl")), QStringLiteral("true,function"));
    QCOMPARE(m_post.text(QStringLiteral("post.install_gui('QWidget')")), QStringLiteral("false"));
    QVERIFY(m_post.logSince().contains(QStringLiteral("для работы с конструкторами GUI необходимо запускать VornGui")));
    QCOMPARE(m_post.text(QStringLiteral("post.install_gui('')")), QStringLiteral("false"));
    // The excerpt still starts at the mark set at the beginning, so it holds the messages of all
    // three calls.
    QVERIFY(m_post.logSince().contains(QStringLiteral("не указано имя устанавливаемого объекта")));
}

VORN_POST_TEST_MAIN(tst_ValueWrapper)
#include "tst_valuewrapper.moc"
