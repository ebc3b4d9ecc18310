/*
 * Checks what a script value looks like after VornValueSnapshot carries it from one QScriptEngine
 * to another. init() and cleanup() give each test function, and each data row, a fresh source and
 * target engine, so globals left by one case cannot reach the next. The table-driven cases go
 * through copied(), which evaluates code in the source, stores the copy as global v in the target
 * and evaluates the check there. The other tests call changeEngine(), or take() and give(),
 * directly, because they inspect the copy from C++ or need an engine with a different set-up.
 */
#include <QtTest>

#include <QScriptEngine>

#include <thread>

#include "loglines.h"
#include "qfileinfojs.h"
#include "vornbytearrayclass.h"
#include "vorndirclass.h"
#include "vornvaluesnapshot.h"

// Script values copied from one engine into another: what kinds survive,
// what objects stay shared, what cycles and deep or sparse values do.
class tst_VornValueSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copies_data();
    void copies();
    void hostObjectStaysTheSame();
    void fileInfoAndDirKeepTheirPaths();
    void byteArrayClassInstalledInTarget();
    void byteArrayTakesTheTargetsClass();
    void byteArrayWithoutClassArrivesInvalid();
    void valueWithoutEngineArrivesInvalid();
    void separateSnapshotsAreSeparateCopies();
    void builtInAnotherThread();

private:
    // The copy of the source code's value, as the check code sees it in the
    // target engine.
    QString copied(const QString& sourceCode, const QString& checkCode);

    QScriptEngine* m_source = nullptr;
    QScriptEngine* m_target = nullptr;
    LogLines m_log;
};

// The source knows both script classes, the target only ByteArray. fileInfoAndDirKeepTheirPaths()
// relies on this difference, so adding VornDirClass to the target would empty its last two checks
// of meaning.
void tst_VornValueSnapshot::init()
{
    m_source = new QScriptEngine;
    m_target = new QScriptEngine;
    new VornByteArrayClass(m_source);
    new VornDirClass(m_source);
    new VornByteArrayClass(m_target);
    m_log.mark();
}

void tst_VornValueSnapshot::cleanup()
{
    delete m_source;
    delete m_target;
}

QString tst_VornValueSnapshot::copied(const QString& sourceCode, const QString& checkCode)
{
    const QScriptValue value = m_source->evaluate(sourceCode);
    // Without this return the thrown error itself would be copied and checked as if it were the
    // value. The prefix makes a broken source snippet recognisable in the QCOMPARE output.
    if (m_source->hasUncaughtException())
        return QStringLiteral("source threw ") + value.toString();
    m_target->globalObject().setProperty(QStringLiteral("v"), VornValueSnapshot::changeEngine(m_target, value));
    // A check that throws needs no such test: evaluate() then returns the error object, and its
    // text fails the comparison.
    return m_target->evaluate(checkCode).toString();
}

void tst_VornValueSnapshot::copies_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nested") << "({a: {b: {c: [1, 'x', true]}}})" << "v.a.b.c.join()" << "1,x,true";
    // The && yields its right operand when the identity holds, so success reads "1" and a lost
    // identity reads "false".
    QTest::newRow("self reference") << "var o = {n: 1}; o.self = o; o" << "v.self === v && v.self.n" << "1";
    QTest::newRow("cycle of two") << "var a = {}, b = {a: a}; a.b = b; a" << "v.b.a === v" << "true";
    QTest::newRow("shared inside one value") << "var s = {k: 2}; ({first: s, second: s})"
                                             << "v.first === v.second && v.first.k" << "2";
    QTest::newRow("array: named property dropped, holes kept")
        << "var a = [1, , 3]; a.extra = 'x'; a"
        << "[Array.isArray(v), v.length, v[1] === undefined, v[2], v.extra === undefined].join()"
        << "true,3,true,3,true";
    QTest::newRow("array inside itself") << "var a = [1]; a.push(a); a" << "v[1] === v" << "true";
    QTest::newRow("function becomes plain object") << "(function f(x) { return x; })"
                                                   << "[typeof v, typeof v.call].join()" << "object,undefined";
    // The message survives because it is an own property, while the link to the Error prototype
    // does not, hence false for instanceof.
    QTest::newRow("error keeps own properties only") << "new RangeError('bad')"
                                                     << "[v instanceof Error, v.message].join()" << "false,bad";
    QTest::newRow("date") << "new Date(86400000)" << "[v instanceof Date, v.getTime()].join()" << "true,86400000";
    QTest::newRow("invalid date") << "new Date(NaN)" << "v instanceof Date && isNaN(v.getTime())" << "true";
    // isNaN(undefined) is also true, so the typeof is what proves that v[0] is still a number.
    QTest::newRow("NaN and infinities") << "[NaN, Infinity, -Infinity]"
                                        << "[isNaN(v[0]), v[1], v[2], typeof v[0]].join()"
                                        << "true,Infinity,-Infinity,number";
    // join() turns both null and undefined into empty text, so each is compared with === first.
    QTest::newRow("null and undefined") << "[null, undefined]" << "[v[0] === null, v[1] === undefined].join()"
                                        << "true,true";
    QTest::newRow("primitives") << "'Жар'" << "v" << "Жар";
    // The name ByteArray in the check resolves in the target, so instanceof holds only if the copy
    // has the target's prototype. The bytes 0, 65 and 255 read back as 0x00, 0x41 and 0xFF.
    QTest::newRow("ByteArray") << "new ByteArray([0, 65, 255])" << "[v instanceof ByteArray, v.toHex()].join()"
                               << "true,0x00 0x41 0xFF";
    QTest::newRow("ByteArray inside an object") << "var b = new ByteArray('ab'); ({x: b, y: b})"
                                                << "v.x === v.y && v.x.toHex()" << "0x61 0x62";
    // A copy that recursed once per level would risk exhausting the native stack at 100000 levels.
    // The check walks the chain in a loop for the same reason and counts the links.
    QTest::newRow("deep chain") << "var o = {}, c = o; for (var i = 0; i < 100000; ++i) { c.n = {}; c = c.n; } o"
                                << "var d = 0, c = v; while (c.n) { c = c.n; ++d; } d" << "100000";
    // 4294967295 is 2^32 - 1, so a copy that visited each index would take over four billion
    // steps. Only index 7 exists, and "6 in v" is false only if the hole was not filled in.
    QTest::newRow("sparse array of the greatest length") << "var a = []; a.length = 4294967295; a[7] = 'x'; a"
                                                         << "[v.length, v[7], 6 in v].join()" << "4294967295,x,false";
}

void tst_VornValueSnapshot::copies()
{
    QFETCH(QString, source);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QCOMPARE(copied(source, check), expected);
}

// The copy wraps the same QObject: its members come from the object, what
// the script set on the source wrapper comes along.
void tst_VornValueSnapshot::hostObjectStaysTheSame()
{
    // The object is on the stack and newQObject() leaves ownership with Qt by default, so the
    // source engine does not delete it. It is gone before cleanup() deletes the engines.
    QObject host;
    host.setObjectName(QStringLiteral("host"));
    m_source->globalObject().setProperty(QStringLiteral("hostObj"), m_source->newQObject(&host));
    QCOMPARE(copied(QStringLiteral("hostObj.tag = 'added'; hostObj"), QStringLiteral("[v.objectName, v.tag].join()")),
             QStringLiteral("host,added"));
    QCOMPARE(m_target->globalObject().property(QStringLiteral("v")).toQObject(), &host);
    // Renaming after the copy shows that v reads the live object and not a name stored in the
    // snapshot.
    host.setObjectName(QStringLiteral("renamed"));
    QCOMPARE(m_target->evaluate(QStringLiteral("v.objectName")).toString(), QStringLiteral("renamed"));
}

void tst_VornValueSnapshot::fileInfoAndDirKeepTheirPaths()
{
    QTemporaryDir dir;
    m_source->globalObject().setProperty(QStringLiteral("where"), dir.path());
    const QScriptValue info = VornValueSnapshot::changeEngine(m_target, m_source->evaluate(QStringLiteral("new QFileInfo(where)")));
    // The type is compared first because value<>() on a variant of another type would quietly
    // return a default-constructed object.
    QCOMPARE(info.data().toVariant().userType(), qMetaTypeId<QFileInfoJs>());
    QCOMPARE(info.data().toVariant().value<QFileInfoJs>().info().absoluteFilePath(), dir.path());
    const QScriptValue directory = VornValueSnapshot::changeEngine(m_target, m_source->evaluate(QStringLiteral("new QDir(where)")));
    QCOMPARE(directory.data().toVariant().userType(), qMetaTypeId<QDir>());
    QCOMPARE(directory.data().toVariant().value<QDir>().absolutePath(), dir.path());
    // The target was given no VornDirClass by init(), so both constructors must be there after the
    // copies alone.
    QVERIFY(m_target->globalObject().property(QStringLiteral("QDir")).isFunction());
    QVERIFY(m_target->globalObject().property(QStringLiteral("QFileInfo")).isFunction());
}

void tst_VornValueSnapshot::byteArrayClassInstalledInTarget()
{
    // This engine has no ByteArray at all, neither the class nor the name, and must have a working
    // constructor once the copy is made.
    QScriptEngine bare;
    const QScriptValue copy = VornValueSnapshot::changeEngine(&bare, m_source->evaluate(QStringLiteral("new ByteArray('xyz')")));
    QVERIFY(bare.globalObject().property(QStringLiteral("ByteArray")).isFunction());
    bare.globalObject().setProperty(QStringLiteral("v"), copy);
    QCOMPARE(bare.evaluate(QStringLiteral("v instanceof ByteArray && v.toHex()")).toString(), QStringLiteral("0x78 0x79 0x7A"));
}

// The class the target engine registered makes the copy, even after a
// script of the target reused the constructor's name.
void tst_VornValueSnapshot::byteArrayTakesTheTargetsClass()
{
    // Fetched before the script overwrites the name, so that the later comparison is with the
    // class registered in init().
    VornByteArrayClass* const targetClass = VornByteArrayClass::of(m_target);
    m_target->evaluate(QStringLiteral("ByteArray = null;"));
    // All 256 byte values, including zero and those above 127, would expose a copy that passed
    // through text or stopped at a terminator.
    QByteArray every(256, Qt::Uninitialized);
    for (int byte = 0; byte < every.size(); ++byte)
        every[byte] = char(byte);
    const QScriptValue copy = VornValueSnapshot::changeEngine(m_target, VornByteArrayClass::toScriptValue(m_source, every));
    // QCOMPARE wants both sides of one type, hence the cast to the base class.
    QCOMPARE(copy.scriptClass(), static_cast<QScriptClass*>(targetClass));
    // QVERIFY leaves the function on failure, so the next line does not dereference a null
    // pointer.
    QVERIFY(VornByteArrayClass::bytesOf(copy));
    QCOMPARE(*VornByteArrayClass::bytesOf(copy), every);
    // The copy must not put the constructor back over what the target's script assigned.
    QVERIFY(m_target->globalObject().property(QStringLiteral("ByteArray")).isNull());
}

void tst_VornValueSnapshot::byteArrayWithoutClassArrivesInvalid()
{
    // Unlike the bare engine above, this one has the name ByteArray taken by an ordinary script
    // function with no class behind it. The result is then an invalid value and a log line, not an
    // object of the wrong kind.
    QScriptEngine other;
    other.evaluate(QStringLiteral("var ByteArray = function () {};"));
    const QScriptValue copy = VornValueSnapshot::changeEngine(&other, m_source->evaluate(QStringLiteral("new ByteArray(2)")));
    QVERIFY(!copy.isValid());
    QVERIFY2(m_log.has(QStringLiteral("changeEngine"), QStringLiteral("ByteArray: no found QScriptClass")),
             qPrintable(m_log.dump()));
}

void tst_VornValueSnapshot::valueWithoutEngineArrivesInvalid()
{
    // QScriptValue(5) is valid but belongs to no engine; the second call has a source engine but a
    // null target.
    QVERIFY(!VornValueSnapshot::changeEngine(m_target, QScriptValue(5)).isValid());
    QVERIFY(!VornValueSnapshot::changeEngine(nullptr, m_source->evaluate(QStringLiteral("1"))).isValid());
}

// One object handed over as two values arrives as two copies.
void tst_VornValueSnapshot::separateSnapshotsAreSeparateCopies()
{
    // Identity is kept within one snapshot, as the "shared inside one value" row shows, but not
    // across two take() calls.
    const QScriptValue object = m_source->evaluate(QStringLiteral("({n: 1})"));
    m_target->globalObject().setProperty(QStringLiteral("a"), VornValueSnapshot::take(object).give(m_target));
    m_target->globalObject().setProperty(QStringLiteral("b"), VornValueSnapshot::take(object).give(m_target));
    QCOMPARE(m_target->evaluate(QStringLiteral("a !== b && a.n === b.n")).toBool(), true);
}

// Taken here, built in an engine that lives and dies in another thread.
void tst_VornValueSnapshot::builtInAnotherThread()
{
    const VornValueSnapshot snapshot = VornValueSnapshot::take(
        m_source->evaluate(QStringLiteral("var o = {list: [1, 2], when: new Date(5), bytes: new ByteArray('q')}; o.me = o; o")));
    QString seen;
    // The engine is created inside the lambda so that it belongs to the thread that uses it.
    // Capturing by reference is sound because join() comes before either local goes out of scope.
    std::thread other([&snapshot, &seen] {
        QScriptEngine engine;
        engine.globalObject().setProperty(QStringLiteral("v"), snapshot.give(&engine));
        // The result becomes a QString before the engine is destroyed. The inner join uses '+' to
        // keep the list apart from the outer commas.
        seen = engine.evaluate(QStringLiteral("[v.me === v, v.list.join('+'), v.when.getTime(), v.bytes.toHex()].join()"))
                   .toString();
    });
    // Besides keeping the locals alive, join() orders the write to seen before the read below.
    other.join();
    QCOMPARE(seen, QStringLiteral("true,1+2,5,0x71"));
}

// The guiless main supplies a QCoreApplication without needing a display.
QTEST_GUILESS_MAIN(tst_VornValueSnapshot)
#include "tst_vornvaluesnapshot.moc"
