/*
 * Runs short scripts in a newly started post and compares the text they give with the expected
 * one, to pin how element writes convert, what reads return and when the script classes go away.
 * For a table-driven test QtTest takes the rows from the slot ending in _data, then calls init,
 * the test and cleanup once per row, so m_post is restarted between rows. The last tests also work
 * from C++: they ask TypedArrayClass<T>::forEngine for the class of an engine and
 * TypedArrayClassTable whether it still holds that engine.
 */
#include <QtTest>

#include "posthost.h"
#include "typedarrayclass.h"
#include "typedarrayclasstable.h"
#include "typedarrayinstaller.h"

// Typed array elements through their script class: what an index write
// stores, what a read gives, and the names the class leaves alone.
class tst_TypedArrayClass : public QObject
{
    Q_OBJECT
private slots:
    // A QVERIFY that fails here keeps the row from running without a post. Scripts leave globals
    // such as a, b and make behind, so a row must not inherit the engine of the one before it.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void narrowing_data();
    void narrowing();
    void scripts_data();
    void scripts();
    void integerWrapping_data();
    void integerWrapping() { m_post.compareRow(); }
    void newTypedArray_data();
    void newTypedArray();
    void classIsNamedAlike();
    void classesGoWithTheirEngine();

private:
    // One host serves the rows in turn, started by init and stopped by cleanup. Ask engine() for
    // the engine within a test and do not keep the pointer across rows.
    PostHost m_post;
};

// type and value are pasted into a script as source text: '7' with its quotes is a string, ({}) an
// object and BigInt.MIN an expression. text is what String() gives for the element afterwards.
void tst_TypedArrayClass::narrowing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    // Integer elements drop the fraction towards zero and keep the low bits: 300 - 256 = 44, -2.9
    // becomes -2 and -129 + 256 = 127.
    QTest::newRow("Int8 300") << "Int8Array" << "300" << "44";
    QTest::newRow("Int8 -2.9") << "Int8Array" << "-2.9" << "-2";
    QTest::newRow("Int8 NaN") << "Int8Array" << "NaN" << "0";
    QTest::newRow("Int8 -129") << "Int8Array" << "-129" << "127";
    // 2^31 + 1 does not fit a signed 32-bit integer. Its low eight bits are 1, whereas saturating
    // at 2147483647 first would leave 255 in them and store -1.
    QTest::newRow("Int8 2^31 + 1 wraps") << "Int8Array" << "2147483649" << "1";
    QTest::newRow("Uint8 -1") << "Uint8Array" << "-1" << "255";
    QTest::newRow("Uint8 256") << "Uint8Array" << "256" << "0";
    QTest::newRow("Uint8 true") << "Uint8Array" << "true" << "1";
    QTest::newRow("Uint8 numeric text") << "Uint8Array" << "'7'" << "7";
    QTest::newRow("Int16 40000") << "Int16Array" << "40000" << "-25536";
    QTest::newRow("Uint16 65537") << "Uint16Array" << "65537" << "1";
    QTest::newRow("Int32 NaN") << "Int32Array" << "NaN" << "0";
    QTest::newRow("Int32 2^31") << "Int32Array" << "2147483648" << "-2147483648";
    // The value lies just below the Int32 range and fits once its fraction is dropped, so
    // truncation has to come before any judgement of the range.
    QTest::newRow("Int32 -2^31 - 0.5") << "Int32Array" << "-2147483648.5" << "-2147483648";
    QTest::newRow("Int32 undefined") << "Int32Array" << "undefined" << "0";
    QTest::newRow("Uint32 -1") << "Uint32Array" << "-1" << "4294967295";
    QTest::newRow("Uint32 2^32 + 5") << "Uint32Array" << "4294967301" << "5";
    QTest::newRow("Uint32 NaN") << "Uint32Array" << "NaN" << "0";
    // 1e20 is 0x56BC75E2D63100000, and its low 32 bits, 0x63100000, are 1661992960.
    QTest::newRow("Uint32 1e20 wraps") << "Uint32Array" << "1e20" << "1661992960";
    // Single precision has no exact 0.1, so the nearest float shows its extra digits when read
    // back as a double. 1e40 is beyond the largest float, about 3.4e38, and becomes an infinity of
    // the same sign.
    QTest::newRow("Float32 0.1") << "Float32Array" << "0.1" << "0.10000000149011612";
    QTest::newRow("Float32 1e40") << "Float32Array" << "1e40" << "Infinity";
    QTest::newRow("Float32 -1e40") << "Float32Array" << "-1e40" << "-Infinity";
    QTest::newRow("Float64 0.1") << "Float64Array" << "0.1" << "0.1";
    QTest::newRow("BigInt64 text with n") << "BigInt64Array" << "'12n'" << "12";
    // 2^53 + 1 is written as text because a number literal would be rounded to 9007199254740992
    // before it reached the array.
    QTest::newRow("BigInt64 exact past 2^53") << "BigInt64Array" << "'9007199254740993'" << "9007199254740993";
    QTest::newRow("BigInt64 MIN") << "BigInt64Array" << "BigInt.MIN" << "-9223372036854775808";
    QTest::newRow("BigInt64 rejects an object") << "BigInt64Array" << "({})" << "5";
    QTest::newRow("BigInt64 rejects a boolean") << "BigInt64Array" << "true" << "5";
    // The number -1 wraps to 2^64 - 1, but the text '-1' is refused and the 5 stays: for this type
    // text and numbers follow different rules.
    QTest::newRow("BigUint64 -1") << "BigUint64Array" << "-1" << "18446744073709551615";
    QTest::newRow("BigUint64 rejects negative text") << "BigUint64Array" << "'-1'" << "5";
    QTest::newRow("valueOf runs") << "Int8Array" << "({valueOf: function () { return 9; }})" << "9";
}

// Element 1 starts as 5, so a rejected write shows.
void tst_TypedArrayClass::narrowing()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, text);
    // arg() with two strings fills both places in one pass, so a % followed by a digit inside
    // value is not taken for a placeholder.
    QCOMPARE(m_post.text(QStringLiteral("var a = new %1(3); a[1] = 5; a[1] = %2; String(a[1])").arg(type, value)), text);
}

void tst_TypedArrayClass::scripts_data()
{
    PostHost::addColumns();
    QTest::newRow("BigInt64 element is a BigInt") << "BigInt.isBigInt(new BigInt64Array(1)[0])" << "true";
    QTest::newRow("BigUint64 element is a BigUint") << "BigInt.isBigUint(new BigUint64Array(1)[0])" << "true";
    // Index 4 is the first one past a length of 4. Such reads give undefined, and the next row
    // shows that a write there neither grows the array nor leaves an ordinary property behind.
    QTest::newRow("reads past the end") << "var a = new Int8Array(4); String(a[4]) + String(a[1000])"
                                        << "undefinedundefined";
    QTest::newRow("writes past the end leave no trace") << "var a = new Int8Array(4); a[4] = 1; String(a[4])"
                                                        << "undefined";
    // The index is turned down before the value is converted, so valueOf does not run and n stays
    // 0.
    QTest::newRow("no conversion past the end")
        << "var n = 0; var a = new Int8Array(4); a[4] = {valueOf: function () { ++n; return 1; }}; n" << "0";
    // None of these names is an array index: -1 and 1.5 are no whole numbers from 0 up, 4294967295
    // is one above the largest index 2^32 - 2, and '01' is not how 1 is spelled. They become plain
    // properties, and both elements stay 0.
    QTest::newRow("other names are ordinary")
        << "var a = new Int8Array(2); a[-1] = 5; a['1.5'] = 6; a[4294967295] = 7; a['01'] = 8;"
           "[a[-1], a['1.5'], a[4294967295], a['01'], list(a)].join(';')"
        << "5;6;7;8;0,0";
    QTest::newRow("delete keeps the element") << "var a = new Int8Array(2); a[0] = 3; delete a[0]; a[0]" << "3";
    // Names that start with a digit are counted, so other properties may appear in the loop
    // without upsetting the row.
    QTest::newRow("for-in lists no index")
        << "var a = new Int8Array(3); var k = []; for (var n in a) if (/^[0-9]/.test(n)) k.push(n); k.length" << "0";
    // x[1] covers bytes 2 and 3, and y starts at byte 2. With the low byte stored first, y reads
    // 0x34 = 52 and then 0x12 = 18, so the expected text is that of a little-endian machine.
    QTest::newRow("views meet at byte positions")
        << "var b = new ArrayBuffer(8); var x = new Uint16Array(b); var y = new Uint8Array(b, 2); x[1] = 0x1234;"
           "y[0] + ',' + y[1]"
        << "52,18";
    QTest::newRow("a view of another type shares the bytes")
        << "var b = new ArrayBuffer(1); new Uint8Array(b)[0] = 255; new Int8Array(b)[0]" << "-1";
    // The read starts at o, which is no typed array itself, and finds the element further up the
    // prototype chain.
    QTest::newRow("reached through a prototype")
        << "var a = new Int8Array(2); a[1] = 9; var o = Object.create(a); o[1]" << "9";
}

void tst_TypedArrayClass::scripts()
{
    m_post.compareRow();
}

namespace {

// Has the signature that newFunction wants, so a script can call newTypedArray as make without
// going through the Int16Array constructor. context carries the arguments of that call.
QScriptValue makeInt16(QScriptContext* context, QScriptEngine* engine)
{
    return TypedArrayClass<qint16>::forEngine(engine)->newTypedArray(context, engine);
}

} // namespace

void tst_TypedArrayClass::newTypedArray_data()
{
    PostHost::addColumns();
    QTest::newRow("zero-filled") << "var a = make(3); a[2] = -2; [a.length, a.buffer.byteLength, list(a)].join(';')"
                                 << "3;6;0,0,-2";
    QTest::newRow("no argument") << "make().length" << "0";
    // The object is left on Object.prototype. A caller that wants the typed array methods on it
    // has to set the prototype afterwards.
    QTest::newRow("no prototype of its own") << "Object.getPrototypeOf(make(1)) === Object.prototype" << "true";
    // The elements depend on __native__, which a script can delete here. Afterwards a[0] is
    // undefined, while length and buffer resist the same treatment in the next row.
    QTest::newRow("native is ordinary, length and buffer are listed")
        << "var a = make(1); var k = []; for (var n in a) if (a.hasOwnProperty(n)) k.push(n); delete a.__native__;"
           "k.join() + ';' + a[0]"
        << "__native__,length,buffer;undefined";
    QTest::newRow("length and buffer are fixed") << "var a = make(2); a.length = 5; delete a.buffer; a.length + ',' + "
                                                    "typeof a.buffer"
                                                 << "2,object";
    // 1073741824 elements of two bytes make 2^31 bytes, one more than a signed 32-bit byte count
    // can express.
    QTest::newRow("more than a buffer holds") << "error(function () { make(1073741824); })"
                                              << "RangeError: Int16Array: invalid length";
}

void tst_TypedArrayClass::newTypedArray()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QScriptEngine* engine = m_post.engine();
    // make has to be set again for each row, since it lives in the global object of the engine
    // that init has just started.
    engine->globalObject().setProperty(QStringLiteral("make"), engine->newFunction(makeInt16));
    QCOMPARE(m_post.text(code), text);
}

// The name is shared between element types, so it cannot tell them apart. The last comparison pins
// that asking twice for the same type and engine gives the same object.
void tst_TypedArrayClass::classIsNamedAlike()
{
    QCOMPARE(TypedArrayClass<float>::forEngine(m_post.engine())->name(), QStringLiteral("TypedArrayClass"));
    QCOMPARE(TypedArrayClass<qint8>::forEngine(m_post.engine())->name(), QStringLiteral("TypedArrayClass"));
    QCOMPARE(TypedArrayClass<qint8>::forEngine(m_post.engine()), TypedArrayClass<qint8>::forEngine(m_post.engine()));
}

// Posts disconnect everything from an engine before they delete it, and a
// new engine often takes the dead one's address.
void tst_TypedArrayClass::classesGoWithTheirEngine()
{
    // Repeating the round gives a new engine the chance to land on a freed address, where a
    // leftover entry would pass for its own.
    for (int round = 0; round < 8; ++round) {
        auto* engine = new QScriptEngine;
        installTypedArrays(engine);
        // kept is a global, so an array is still alive inside the engine when the engine is
        // deleted.
        const QScriptValue read = engine->evaluate(QStringLiteral("var kept = new Int8Array(2); kept[1] = 3; kept[1]"));
        QCOMPARE(read.toInt32(), 3);
        QVERIFY(TypedArrayClassTable::holds(engine));
        // This also cuts connections to the engine's destroyed signal, so releasing the classes
        // cannot hang on a slot connected to it.
        QObject::disconnect(engine, nullptr, nullptr, nullptr);
        delete engine;
        // holds gets the address of a deleted engine here: it may compare the pointer but must not
        // follow it.
        QVERIFY(!TypedArrayClassTable::holds(engine));
    }
}

// Every way a number reaches an integer element stores 0 for NaN and the
// infinities and wraps the rest modulo 2^32.
void tst_TypedArrayClass::integerWrapping_data()
{
    PostHost::addColumns();
    // Script that the rows build on, with one value per case. For Int32, 4294967297 - 2^32 = 1,
    // 3000000000 - 2^32 = -1294967296 and -2147483649 + 2^32 = 2147483647.
    const char* values = "var v = [NaN, Infinity, -Infinity, 4294967297, 3000000000, -2147483649, 1e20]; ";
    PostHost::addRow(values, "Int32 of", "list(Int32Array.of.apply(null, v))",
                       "0,0,0,1,-1294967296,2147483647,1661992960");
    PostHost::addRow(values, "Uint32 index writes",
                       "var a = new Uint32Array(v.length); v.forEach(function (x, i) { a[i] = x; }); list(a)",
                       "0,0,0,1,3000000000,2147483647,1661992960");
    PostHost::addRow(values, "Int32 constructor", "list(new Int32Array(v))", "0,0,0,1,-1294967296,2147483647,1661992960");
    PostHost::addRow(values, "Int32 from", "list(Int32Array.from(v))", "0,0,0,1,-1294967296,2147483647,1661992960");
    // Wrapping to 32 bits and then to eight gives the same as wrapping to eight at once:
    // 4294967301 is 2^32 + 5 and ends as 5.
    PostHost::addRow(values, "Int8 of", "list(Int8Array.of(NaN, 300, 1e20, -129, 2147483648, 4294967301))",
                       "0,44,0,127,0,5");
    PostHost::addRow(values, "Int16 of", "list(Int16Array.of(Infinity, 40000, Math.pow(2, 40) + 7))", "0,-25536,7");
    // -1e20 wraps to 4294967296 - 1661992960 = 2632974336.
    PostHost::addRow(values, "Uint32 of", "list(Uint32Array.of(-1, -1e20))", "4294967295,2632974336");
    PostHost::addRow(values, "fill", "[list(new Int32Array(1).fill(Infinity)), list(new Int32Array(1).fill(2147483648)),"
                       " list(new Uint16Array(1).fill(-Infinity))].join(';')", "0;-2147483648;0");
    // set takes an index and a single value here, not a source array and an offset.
    PostHost::addRow(values, "set", "var a = new Int32Array(2); a.set(0, NaN); a.set(1, 4294967297); list(a)", "0,1");
    PostHost::addRow(values, "map to NaN", "list(Int32Array.of(1).map(function () { return NaN; }))", "0");
}

// The moc output is included below because a class with Q_OBJECT is declared in this source file
// and not in a header.
VORN_POST_TEST_MAIN(tst_TypedArrayClass)
#include "tst_typedarrayclass.moc"
