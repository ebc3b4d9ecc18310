/*
 * Evaluates short scripts in a running post and compares what the global object jsext answers,
 * mostly as text. init() starts a post named main for each row and cleanup() stops it, so script
 * variables do not pass from one row to the next through a running post. Table tests keep the
 * script in one column and the expected text in another; slotTable() instead walks the meta-object
 * of VornExtention and asks the script engine about each entry.
 */
#include <QtTest>

#include "posthost.h"
#include "vornextention.h"
#include "vornlog.h"

// jsext as the scripts of posts see it.
class tst_VornExtention : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneObjectInEveryEngine();
    void printsItsKind();
    void cannotBeReplacedOrDeleted();
    void slotTable();
    void calls_data();
    void calls();
    void formatRefusalThrows();
    void resultTooLargeIsRefused();
    void keys_data();
    void keys();
    void timeStamp();
    void existence_data();
    void existence();

private:
    // Returns the script value itself, for checks that need an object or a type.
    QScriptValue run(const QString& code) { return m_ext.run(code); }
    // Returns the outcome as text. A thrown error arrives here as its message, such as TypeError:
    // ..., which formatRefusalThrows() compares.
    QString text(const QString& code) { return m_ext.attempt(code); }

    PostHost m_ext;
};

// If the post does not start, the failed check keeps the test function of that row from running.
void tst_VornExtention::init()
{
    setLogThreshold(2);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
}

void tst_VornExtention::cleanup()
{
    m_ext.stop();
}

// Two posts with separate engines must see the same C++ object, the one instance() returns.
void tst_VornExtention::oneObjectInEveryEngine()
{
    VornPost* other = m_ext.makePost("<post objectName='other' defDirs='stuff@main'><handlers init='init.js'/></post>");
    other->init();
    QObject* here = run(QStringLiteral("jsext")).toQObject();
    QCOMPARE(here, VornExtention::instance());
    QCOMPARE(other->scriptEngine()->evaluate(QStringLiteral("jsext")).toQObject(), here);
    QCOMPARE(here->objectName(), QStringLiteral("jsext"));
    // The second post goes away while the first still runs. The md5 call afterwards shows that the
    // shared object outlived the other engine; the expected text is the MD5 of empty input.
    other->halt();
    delete other;
    QCOMPARE(run(QStringLiteral("jsext.md5('')")).toString(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

void tst_VornExtention::printsItsKind()
{
    QCOMPARE(text(QStringLiteral("jsext")), QStringLiteral("JsExt"));
    QCOMPARE(text(QStringLiteral("jsext.mapName")), QStringLiteral("JsExt"));
}

// Outside strict mode, assigning to or deleting a protected property does nothing and throws
// nothing, so the test looks at what jsext is afterwards. deleteLater, a slot of QObject, must
// stay out of reach because a script could destroy the shared object with it.
void tst_VornExtention::cannotBeReplacedOrDeleted()
{
    run(QStringLiteral("jsext = 1; delete jsext;"));
    QCOMPARE(text(QStringLiteral("jsext")), QStringLiteral("JsExt"));
    QCOMPARE(text(QStringLiteral("typeof jsext.deleteLater")), QStringLiteral("undefined"));
}

// The whole table is the script interface; its default-argument forms are
// meta-methods of their own.
void tst_VornExtention::slotTable()
{
    const QMetaObject& meta = VornExtention::staticMetaObject;
    // Subtracting the offset leaves out what QObject brings along. A slot with one default
    // argument counts twice, once with and once without it, so adding such a slot raises this
    // number by 2.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 124);
    // No property is declared on the class, so the mapName that scripts read is not one of these.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 0);
    // A signal or a non-public slot added to the class fails here, as does a slot the engine does
    // not offer as a function.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Public);
        QVERIFY2(run(QStringLiteral("typeof jsext['%1']").arg(QLatin1String(method.name()))).toString()
                     == QLatin1String("function"),
                 method.methodSignature().constData());
    }
}

void tst_VornExtention::calls_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    // Leaving len out must give the same bytes as passing 0.
    QTest::newRow("crc16 alone and with len 0") << "jsext.printHex(jsext.crc16('123456789')) + '/' + "
                                                   "jsext.printHex(jsext.crc16('123456789', 0))"
                                                << "0x37 0x4B/0x37 0x4B";
    QTest::newRow("crc32 over a list") << "jsext.printHex(jsext.crc32([49,50,51,52,53,54,55,56,57]))"
                                       << "0xD9 0xC6 0x0B 0x34";
    QTest::newRow("crcLRC is a number") << "typeof jsext.crcLRC([1, 2, 4]) + jsext.crcLRC([1, 2, 4])" << "number7";
    // 19255 is 0x4B37, the check value that the C++ side expects of csElemer as well.
    QTest::newRow("csElemer") << "jsext.csElemer('123456789')" << "19255";
    // 1 + 2 + 255 = 258 = 0x102, of which the low byte remains: 02 as text, 2 as a number in the
    // next row.
    QTest::newRow("csAscii text") << "jsext.csAscii([1, 2, 255])" << "02";
    QTest::newRow("csAscii number") << "jsext.csAscii([1, 2, 255], true)" << "2";
    // The eight bytes are read high byte first: 0x075BCD15 is 123456789, and divided by 10000 that
    // is 12345.6789.
    QTest::newRow("toInt64d divides by 10000") << "jsext.toInt64d([0, 0, 0, 0, 0x07, 0x5B, 0xCD, 0x15])[0]"
                                               << "12345.6789";
    // 7F C0 00 00 is a NaN in IEEE 754 single precision; the script gets undefined in its place.
    QTest::newRow("toFloat NaN is undefined") << "typeof jsext.toFloat([0x7F, 0xC0, 0, 0])[0]" << "undefined";
    // The true flag reads the low byte first: 1, 2 become 0x0201 = 513 and 3, 4 become 0x0403 =
    // 1027.
    QTest::newRow("toUInt16 is toShort") << "jsext.toUInt16([1, 2, 3, 4], true).join()" << "513,1027";
    // The numbers are the Qt type ids of the QVariant that the script value turns into: 10 is
    // QString, 9 a list, 8 a map, 16 QDateTime. undefined and null both end as an invalid variant,
    // 0.
    QTest::newRow("get_type of a text") << "jsext.get_type('x')" << "10";
    QTest::newRow("get_type of an array") << "jsext.get_type([])" << "9";
    QTest::newRow("get_type of undefined") << "jsext.get_type(undefined)" << "0";
    QTest::newRow("get_type of null") << "jsext.get_type(null)" << "0";
    QTest::newRow("get_type of a boolean") << "jsext.get_type(true)" << "1";
    QTest::newRow("get_type of an object") << "jsext.get_type({})" << "8";
    QTest::newRow("get_type of a date") << "jsext.get_type(new Date())" << "16";
    // The last argument is the indent. Members of an object get a line of their own, while a list
    // of numbers stays on one line.
    QTest::newRow("stringify of a script object") << "jsext.stringify({a: 1, b: [1, 2]}, 0, 4)"
                                                  << "{\n    \"a\": 1,\n    \"b\": [1, 2]\n}";
    QTest::newRow("stringify of undefined") << "jsext.stringify(undefined)" << "null";
    QTest::newRow("objToString of undefined") << "jsext.objToString(undefined, false, 0)" << "(null)";
    QTest::newRow("objToString of a list") << "jsext.objToString([1, 2], false, 0)" << "([1,2])";
    // The format is applied to each byte in turn and the pieces are joined without a separator.
    QTest::newRow("format over bytes") << "jsext.format('%02X', [10, 255])" << "0AFF";
    QTest::newRow("format of a number") << "jsext.format('%5.1f', 2.24)" << "  2.2";
    QTest::newRow("intFormat") << "jsext.intFormat(5, 3, 10, '0')" << "005";
    QTest::newRow("realFormat") << "jsext.realFormat(3.14159, 0, 'f', 2)" << "3.14";
    QTest::newRow("toBase64 of a text") << "jsext.toBase64('hi')" << "aGk=";
    // The four characters decode to the bytes 01 02 FF; join() makes the array comparable as text.
    QTest::newRow("fromBase64Arr") << "jsext.fromBase64Arr('AQL/').join()" << "1,2,255";
    QTest::newRow("toStrHex") << "jsext.toStrHex(10, 4)" << "000A";
    QTest::newRow("escape") << "jsext.escape('<b>')" << "&lt;b&gt;";
}

void tst_VornExtention::calls()
{
    QFETCH(QString, code);
    QFETCH(QString, result);
    QCOMPARE(text(code), result);
}

// A format must hold exactly one conversion that suits the value: three times %s is too many, and
// %d does not accept 1.5. Both throw, as does a missing second argument.
void tst_VornExtention::formatRefusalThrows()
{
    QCOMPARE(text(QStringLiteral("jsext.format('%s%s%s', 'abc')")),
             QStringLiteral("TypeError: формат '%s%s%s' должен содержать одно подходящее к значению преобразование"));
    QCOMPARE(text(QStringLiteral("jsext.format('%d', 1.5)")),
             QStringLiteral("TypeError: формат '%d' должен содержать одно подходящее к значению преобразование"));
    QCOMPARE(text(QStringLiteral("jsext.format('%d')")), QStringLiteral("TypeError: использовать как format(format, var)"));
    // A boolean is handled differently: the call returns empty text and writes a log line, but
    // does not throw.
    QCOMPARE(text(QStringLiteral("jsext.format('%d', true)")), QString());
    QVERIFY(m_ext.logHas(QStringLiteral("тип данных 'bool' (1) не поддерживается")));
}

// The hex text of 256 MiB is more than a text holds: the call answers
// empty with a log line, and the host goes on.
void tst_VornExtention::resultTooLargeIsRefused()
{
    // 4194304 bytes doubled six times are 256 MiB. printHex() needs five characters per byte,
    // blank included, so about 1.34 billion characters of two bytes each would be required.
    QCOMPARE(text(QStringLiteral("var b = new ByteArray(); b.resize(4194304); for (var i = 0; i < 6; ++i) b.append(b);"
                                 "var t = jsext.printHex(b.qarray); b = null; typeof t + ':' + t.length")),
             QStringLiteral("string:0"));
    QVERIFY(m_ext.logHas(QStringLiteral("не хватает памяти для результата")));
    // A small call in the same post shows that the engine still works after the refusal.
    QCOMPARE(text(QStringLiteral("jsext.printHex([1, 171])")), QStringLiteral("0x01 0xAB"));
}

// Without flags, keys() lists just members that hold objects. Passing false as the second argument
// adds plain values, and true as the third adds names such as __c. Names come out last first, so
// a, b gives b,a.
void tst_VornExtention::keys_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("names");
    QTest::newRow("objects only") << "jsext.keys({a: 1, b: {}, __c: 2})" << "b";
    QTest::newRow("not only objects, last first") << "jsext.keys({a: 1, b: {}, __c: 2}, false)" << "b,a";
    QTest::newRow("all") << "jsext.keys({a: 1, b: {}, __c: 2}, true, true)" << "__c,b,a";
    // Functions, dates, null and regular expressions do not count as objects here, though typeof
    // may call some of them that; an array does count.
    QTest::newRow("functions, dates and null are passed over")
        << "jsext.keys({f: function () {}, d: new Date(), n: null, r: /x/, o: [1]})" << "o";
    QTest::newRow("a non-object") << "jsext.keys(5)" << "";
    // Even with both filters open, the methods of a host object are not listed, so indexOf() finds
    // no log.
    QTest::newRow("meta-object members of a host object") << "jsext.keys(post, false, true).indexOf('log')" << "-1";
}

void tst_VornExtention::keys()
{
    QFETCH(QString, code);
    QFETCH(QString, names);
    QCOMPARE(text(code), names);
}

void tst_VornExtention::timeStamp()
{
    const QString stamp = text(QStringLiteral("jsext.timeStamp()"));
    // 10 characters of date, a hyphen, 8 of time, a dot and 3 of milliseconds make 23.
    QCOMPARE(stamp.size(), 23);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(stamp).hasMatch());
}

// FILE, DIR and MISSING are placeholders that existence() replaces with quoted paths, since those
// are known only at run time.
void tst_VornExtention::existence_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::newRow("file is a file") << "existsFile(FILE)" << "true";
    QTest::newRow("directory is no file") << "existsFile(DIR)" << "false";
    QTest::newRow("directory") << "existsDir(DIR)" << "true";
    QTest::newRow("file is no directory") << "existsDir(FILE)" << "false";
    QTest::newRow("missing file") << "existsFile(MISSING)" << "false";
    QTest::newRow("missing directory") << "existsDir(MISSING)" << "false";
    QTest::newRow("empty name") << "existsDir('')" << "false";
}

void tst_VornExtention::existence()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    // The file has to exist before the script runs; its folder serves as the directory of the DIR
    // rows.
    PostHost::writeFile(QStringLiteral("stuff/main/here.txt"), "x");
    QString code = QStringLiteral("jsext.") + call;
    // replace() is case-sensitive, so the File in existsFile and the Dir in existsDir stay
    // untouched.
    code.replace(QStringLiteral("FILE"), QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/main/here.txt"))))
        .replace(QStringLiteral("MISSING"), QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/none"))))
        .replace(QStringLiteral("DIR"), QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/main"))));
    QCOMPARE(text(code), result);
}

VORN_POST_TEST_MAIN(tst_VornExtention)
#include "tst_vornextention.moc"
