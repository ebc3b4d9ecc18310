/*
 * Tests how ByteArray behaves as a script class and as a C++ object. Most of the checks are rows
 * of scripts() whose result text is compared with the expected one. The remaining tests go through
 * the C++ side: they get the class object from a script through the qobject property, cast it to
 * VornByteArrayClass and examine the bytes and pointers it gives. That object works on the
 * instance last touched, so these tests depend on which array a script used last.
 */
#include <QtTest>

#include "posthost.h"
#include "vornbytearrayclass.h"

// The ByteArray class: construction, index and named properties,
// enumeration, the conversion of host byte arrays and the pointers it
// hands out.
class tst_VornByteArrayClass : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts();
    void hostBytesArriveAsByteArrays();
    void currentBytesOutliveTheirInstance();
    void pointerFromScriptStaysGood();
    void pointerFromHostIsCopied();
    void invokableNewInstanceRefusesText();

private:
    PostHost m_post;
};

void tst_VornByteArrayClass::scripts_data()
{
    PostHost::addColumns();
    // ByteArray works as a plain function call too, with the same empty result as with new.
    PostHost::addRow("no argument", "var b = new ByteArray(); b.length + ',' + ByteArray().length", "0,0");
    PostHost::addRow("five zero bytes", "list(new ByteArray(5))", "0,0,0,0,0");
    PostHost::addRow("zero and negative", "new ByteArray(0).length + ',' + new ByteArray(-3).length", "0,0");
    PostHost::addRow("65536 bytes", "new ByteArray(65536).length", "65536");
    PostHost::addRow("70000 bytes", "new ByteArray(70000).length", "70000");
    PostHost::addRow("262144 zero bytes", "var b = new ByteArray(262144); b.length + ',' + b[262143]", "262144,0");
    // 4194304 is 4 * 1024 * 1024, the last size accepted; one more throws a RangeError. Assigning
    // a larger length later is cut to this limit instead, see "length is capped".
    PostHost::addRow("the largest size", "new ByteArray(4194304).length", "4194304");
    PostHost::addRow("a fraction is cut", "new ByteArray(5.7).length", "5");
    PostHost::addRow("above the largest size throws", "error(function () { new ByteArray(4194305); })",
                       "RangeError: размер 4194305 больше допустимого 4194304");
    PostHost::addRow("infinity throws", "error(function () { new ByteArray(Infinity); })",
                       "RangeError: размер Infinity больше допустимого 4194304");
    // The constructor copies the bytes, unlike the object property, which shares them.
    PostHost::addRow("a copy is independent",
                       "var a = new ByteArray([1, 2]); var c = new ByteArray(a); c[0] = 9; list(a) + '/' + list(c)",
                       "1,2/9,2");
    PostHost::addRow("text", "list(new ByteArray('AB'))", "65,66");
    PostHost::addRow("empty text", "new ByteArray('').length", "0");
    // Numbers are reduced to their low byte: 256 becomes 0.
    PostHost::addRow("array of numbers", "list(new ByteArray([1, 2, 256]))", "1,2,0");
    // A bool must not pass for the size 1. null and undefined are refused too, although leaving
    // the argument out is allowed.
    PostHost::addRow("true throws", "error(function () { new ByteArray(true); })",
                       "TypeError: тип данных 'bool' (1) не поддерживается");
    PostHost::addRow("null throws", "error(function () { new ByteArray(null); }).indexOf('TypeError')", "0");
    PostHost::addRow("undefined throws", "error(function () { new ByteArray(undefined); }).indexOf('TypeError')",
                       "0");
    PostHost::addRow("constructor name and length", "ByteArray.name + ',' + ByteArray.length", "ByteArray,1");
    PostHost::addRow("instanceof", "new ByteArray(1) instanceof ByteArray", "true");

    const char* two = "var b = new ByteArray(2); ";
    // Storing keeps the low eight bits: 300 - 256 = 44, and -1 becomes 255.
    PostHost::addRow(two, "300 stores 44", "b[1] = 300; b[1]", "44");
    PostHost::addRow(two, "-1 stores 255", "b[1] = -1; b[1]", "255");
    // Text that reads as a number stores that number; other text, as in the next rows, stores its
    // character code, or 0 for a letter outside Latin-1.
    PostHost::addRow(two, "numeric text", "b[1] = '17'; b[1]", "17");
    PostHost::addRow(two, "letter", "b[1] = 'A'; b[1]", "65");
    PostHost::addRow(two, "cyrillic letter", "b[1] = 'Я'; b[1]", "0");
    PostHost::addRow(two, "empty text stores 0", "b[1] = 7; b[1] = ''; b[1]", "0");
    PostHost::addRow(two, "fraction and truth", "b[0] = 3.7; b[1] = true; list(b)", "3,1");
    // An index past the end neither grows the array nor leaves an ordinary property behind, hence
    // undefined on reading.
    PostHost::addRow(two, "writing past the end", "b[5] = 1; b.length + ',' + b[5]", "2,undefined");
    // A negative number is not an index, so the name is kept on the object beside the bytes, which
    // stay 0,0.
    PostHost::addRow(two, "the name -1 is ordinary", "b['-1'] = 4; list(b) + ',' + b['-1']", "0,0,4");
    PostHost::addRow(two, "ordinary property", "b.tag = 'x'; b.tag", "x");
    PostHost::addRow(two, "length grows with zeros", "b[0] = 5; b.length = 10; list(b)", "5,0,0,0,0,0,0,0,0,0");
    PostHost::addRow(two, "size -1 empties", "b.size = -1; b.length", "0");
    PostHost::addRow(two, "length is capped", "b.length = 5000000; b.length", "4194304");
    PostHost::addRow(two, "array assigned", "b.array = [1, 2, 300]; list(b)", "1,2,44");
    PostHost::addRow(two, "number assigned to array changes nothing", "b[0] = 3; b.array = 5; list(b)", "3,0");
    PostHost::addRow(two, "array read", "b[0] = 7; var a = b.array; Array.isArray(a) + ':' + a.join('-')",
                       "true:7-0");
    PostHost::addRow(two, "object shares the bytes", "var o = b.object; o[0] = 8; b[0]", "8");
    // The copy is taken before b[0] is written, so it still holds 0.
    PostHost::addRow(two, "qarray is a copy", "var q = b.qarray; b[0] = 1; new ByteArray(q)[0]", "0");
    PostHost::addRow(two, "qarray assigned", "b.qarray = new ByteArray('xyz').qarray; list(b)", "120,121,122");
    // The writes are dropped without an error, and the object property still leads to the two
    // bytes.
    PostHost::addRow(two, "object and qobject writes are ignored", "b.object = 1; b.qobject = 2; b.object.length",
                       "2");
    // for-in also visits names found through the prototype, so hasOwnProperty() narrows the list
    // to the object's own. Named properties such as length must not show up.
    PostHost::addRow(two, "enumeration", "var k = []; var c = new ByteArray(3); for (var n in c) if (c.hasOwnProperty(n)) k.push(n); k.join()",
                       "0,1,2");
    PostHost::addRow(two, "index and length cannot be deleted",
                       "var d1 = delete b[0]; var d2 = delete b.length; d1 + ',' + d2 + ',' + b.length", "false,false,2");
    PostHost::addRow("forEach walks the bytes",
                       "var s = []; new ByteArray([5, 6]).forEach(function (v, i) { s.push(i + ':' + v); }); s.join()",
                       "0:5,1:6");
    // Both the assignment and the delete must fail silently; an exception would end the script
    // before the comparison.
    PostHost::addRow("the global is fixed", "var g = ByteArray; ByteArray = 1; delete ByteArray; ByteArray === g",
                       "true");
    PostHost::addRow("no bytes: prototype", "ByteArray.prototype.length", "undefined");
    // 55 and 75 are 0x37 and 0x4B, the CRC 0x4B37 with its low byte first.
    PostHost::addRow("jsext results are ByteArrays",
                       "var c = jsext.crc16('123456789'); (c instanceof ByteArray) + ',' + list(c)", "true,55,75");
    PostHost::addRow("every jsext byte result is a ByteArray",
                       "[jsext.crc16_ccitt('1'), jsext.crc16_ccitt2('1'), jsext.crc32('1'), jsext.csPolimaster('1'), "
                       "jsext.fromBase64ByteArr('QUJD')].every(function (r) { return r instanceof ByteArray; }) + ',' + "
                       "jsext.fromBase64ByteArr('QUJD').toLatin1String()", "true,ABC");
    PostHost::addRow("ByteArrays go to jsext", "jsext.printHex(new ByteArray([1, 171]))", "0x01 0xAB");
    // Reading b.qobject makes b the current instance, so valueOf() gives an object over b's own
    // bytes and the write through v shows in b.
    PostHost::addRow("valueOf of qobject shares the bytes",
                       "var b = new ByteArray([1, 2]); var q = b.qobject; var v = q.valueOf(); v[0] = 7; b[0]", "7");
    // 'QUJD' is Base64 for ABC. The call returns the number of bytes written, 3, and replaces the
    // single byte the class held as current.
    PostHost::addRow("bytes copied to the class",
                       "var q = new ByteArray(1).qobject; jsext.fromBase64ToObj('QUJD', q) + ',' + "
                       "q.valueOf().toLatin1String()", "3,ABC");
    PostHost::addRow("bytes copied from the class", "var b = new ByteArray('xyz'); jsext.md5(b.qobject) == b.md5()",
                       "true");
    PostHost::addRow("newInstance of an array", "var q = new ByteArray(1).qobject; list(q.newInstance([3, 4]))",
                       "3,4");
}

void tst_VornByteArrayClass::scripts()
{
    m_post.compareRow();
}

// A host object whose slots take and return QByteArray, so that a script call crosses the
// conversion in both directions.
class ByteSource : public QObject
{
    Q_OBJECT
public slots:
    // The explicit length keeps the two bytes independent of any terminating zero.
    QByteArray bytes() const { return QByteArray("\x01\x02", 2); }
    int size(const QByteArray& bytes) const { return bytes.size(); }
};

void tst_VornByteArrayClass::hostBytesArriveAsByteArrays()
{
    ByteSource source;
    QScriptEngine* engine = m_post.engine();
    // newQObject() leaves ownership with Qt by default, so the engine does not delete this stack
    // object.
    engine->globalObject().setProperty(QStringLiteral("source"), engine->newQObject(&source));
    QCOMPARE(m_post.text(QStringLiteral("var b = source.bytes(); (b instanceof ByteArray) + ',' + list(b)")),
             QStringLiteral("true,1,2"));
    QCOMPARE(m_post.text(QStringLiteral("source.size(new ByteArray(3))")), QStringLiteral("3"));
    // Text is not turned into bytes for a QByteArray parameter; the slot receives an empty array.
    QCOMPARE(m_post.text(QStringLiteral("source.size('abcd')")), QStringLiteral("0"));
    QByteArray back;
    VornByteArrayClass::fromScriptValue(engine->toScriptValue(QByteArray("xy")), back);
    QCOMPARE(back, QByteArray("xy"));
}

// The class's current bytes are those of the instance last touched; they
// stay good after the script dropped that instance.
void tst_VornByteArrayClass::currentBytesOutliveTheirInstance()
{
    // The array is local to the function, so after the return no script variable holds it; what
    // comes back is the class object, not the instance.
    const QScriptValue qobject = m_post.run(QStringLiteral("(function () { var t = new ByteArray([9, 8]); "
                                                           "return t.qobject; })()"));
    auto* byteArrays = qobject_cast<VornByteArrayClass*>(qobject.toQObject());
    QVERIFY(byteArrays);
    // Collecting before data() is called gives the engine the chance to destroy the dropped
    // instance, which is the case under test.
    m_post.engine()->collectGarbage();
    QByteArray* current = byteArrays->data();
    QVERIFY(current);
    QCOMPARE(*current, QByteArray("\x09\x08"));
}

void tst_VornByteArrayClass::pointerFromScriptStaysGood()
{
    // The script returns the pointer alone, wrapped in a script value; the array it came from is
    // unreachable once the function ends.
    const QScriptValue pointer = m_post.run(QStringLiteral("(function () { return new ByteArray('kept').data(); })()"));
    // Many new arrays and repeated collections make it likely that freed memory would be reused,
    // so a dangling pointer would show as changed bytes.
    for (int i = 0; i < 3; ++i) {
        m_post.run(QStringLiteral("for (var i = 0; i < 2000; ++i) new ByteArray(64);"));
        m_post.engine()->collectGarbage();
    }
    auto* bytes = qvariant_cast<QByteArray*>(pointer.toVariant());
    QVERIFY(bytes);
    QCOMPARE(*bytes, QByteArray("kept"));
}

void tst_VornByteArrayClass::pointerFromHostIsCopied()
{
    const QScriptValue qobject = m_post.run(QStringLiteral("new ByteArray(1).qobject"));
    auto* byteArrays = qobject_cast<VornByteArrayClass*>(qobject.toQObject());
    QVERIFY(byteArrays);
    // Null is refused with -1; a valid pointer returns the number of bytes taken, 4 for "temp".
    QCOMPARE(byteArrays->data(nullptr), -1);
    {
        // The array dies at the end of this block, before the bytes are read back, so the class
        // must have made its own copy.
        QByteArray shortLived("temp");
        QCOMPARE(byteArrays->data(&shortLived), 4);
    }
    QCOMPARE(*byteArrays->data(), QByteArray("temp"));
}

void tst_VornByteArrayClass::invokableNewInstanceRefusesText()
{
    const QScriptValue qobject = m_post.run(QStringLiteral("new ByteArray(1).qobject"));
    auto* byteArrays = qobject_cast<VornByteArrayClass*>(qobject.toQObject());
    QVERIFY(byteArrays);
    QByteArray bytes;
    // Unlike the constructor called from a script, newInstance() called from C++ does not accept
    // text, so converting its result yields no bytes.
    VornByteArrayClass::fromScriptValue(byteArrays->newInstance(QScriptValue(QStringLiteral("text"))), bytes);
    QVERIFY(bytes.isEmpty());
}

VORN_POST_TEST_MAIN(tst_VornByteArrayClass)
#include "tst_vornbytearrayclass.moc"
