/*
 * Checks the 64-bit script integers from three sides. Rows of script and expected text run in the
 * script post that init() starts, and cover the types as scripts see them. A native Counter object
 * carries 64-bit values into scripts through properties and slots, and takes them back through
 * take(). The remaining tests call the wrappers' static conversions directly, on values that
 * scripts produced or in an engine of their own. Many expected values lie at the ends of the
 * 64-bit ranges or just past 2^53, where a detour through a double would show.
 */
#include <QtTest>

#include "bigintwrapper.h"
#include "biguintwrapper.h"
#include "posthost.h"

// A host object of the shape native code hands to scripts.
class Counter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong total READ total)
    Q_PROPERTY(qulonglong mask READ mask)
public:
    // -(2^53 + 1) has no exact double, so a value that passed through a number would come out as
    // -9007199254740992.
    qlonglong total() const { return -9007199254740993LL; }
    // 2^64 - 1 has all bits set and would read as -1 if it were taken as signed.
    qulonglong mask() const { return 18446744073709551615ULL; }
    qlonglong taken = -1;

public slots:
    qlonglong big() const { return 9223372036854775807LL; }
    void take(qlonglong value) { taken = value; }
    // The values sit in variants inside a list, so the engine has to convert them one level down,
    // the signed and the unsigned one each to its own type.
    QVariantList pair() const { return {QVariant(qlonglong(5)), QVariant(qulonglong(6))}; }
};

// BigInt and BigUint in a post engine: construction, arithmetic that wraps,
// shifts, comparisons, texts, type tests and the engine's conversions of
// native 64-bit integers.
class tst_BigIntWrapper : public QObject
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
    void errors_data();
    void errors();
    void propertiesAreFixed();
    void nativeValuesArriveAsBigInt();
    void nativeArgumentsAreRead_data();
    void nativeArgumentsAreRead();
    void toInt64_data();
    void toInt64();
    void toUint64_data();
    void toUint64();
    void newBigIntInstallsTheType();

private:
    PostHost m_post;
};

void tst_BigIntWrapper::scripts_data()
{
    PostHost::addColumns();
    QTest::newRow("no argument") << "BigInt()" << "0";
    QTest::newRow("number") << "BigInt(42)" << "42";
    // Halves round away from zero; Math.round would give -2 for -2.5.
    QTest::newRow("number rounds") << "BigInt(2.5) + ',' + BigInt(-2.5)" << "3,-3";
    QTest::newRow("text with n and blanks") << "BigInt(' 12n ')" << "12";
    QTest::newRow("text past 2^53 stays exact") << "BigInt('9007199254740993n').toString()" << "9007199254740993";
    // 2^53 + 1 has no exact double, so valueOf() gives its text; the 5 below has one, so + adds
    // numbers and gives 6, not "51".
    QTest::newRow("inexact value gives text") << "typeof BigInt('9007199254740993').valueOf()" << "string";
    QTest::newRow("exact value gives a number") << "BigInt(5) + 1" << "6";
    // Text that cannot be read, here and in the next two rows, gives 0 instead of an error.
    QTest::newRow("abc") << "BigInt('abc')" << "0";
    QTest::newRow("upper N fails") << "BigInt('12N')" << "0";
    QTest::newRow("hexadecimal fails") << "BigInt('0x10')" << "0";
    QTest::newRow("boolean") << "BigInt(true)" << "0";
    QTest::newRow("NaN") << "BigInt(NaN)" << "0";
    // Numbers past the signed range stop at its ends, whereas the arithmetic further down wraps.
    QTest::newRow("beyond the range saturates") << "BigInt(1e300).eq(BigInt.MAX) && BigInt(-1e300).eq(BigInt.MIN)"
                                                << "true";
    // A negative number wraps modulo 2^64, here to 2^64 - 1, but the same value as text is refused
    // and gives 0.
    QTest::newRow("BigUint of -1 wraps") << "BigUint(-1)" << "18446744073709551615";
    QTest::newRow("BigUint of text -1 fails") << "BigUint('-1')" << "0";
    // -8 becomes 2^64 - 8: the bits stay and only their reading changes.
    QTest::newRow("BigUint of a BigInt keeps the bits") << "BigUint(BigInt(-8))" << "18446744073709551608";
    QTest::newRow("MAX + 1 is MIN") << "BigInt.MAX.add(1).eq(BigInt.MIN)" << "true";
    QTest::newRow("BigUint MAX + 1 is ZERO") << "BigUint.MAX.add(1).eq(BigUint.ZERO)" << "true";
    QTest::newRow("MIN - 1 is MAX") << "BigInt.MIN.sub(1).eq(BigInt.MAX)" << "true";
    // (2^63 - 1) * 2 is 2^64 - 2, whose bits read as signed are -2.
    QTest::newRow("mul wraps") << "BigInt.MAX.mul(2)" << "-2";
    QTest::newRow("div truncates") << "BigInt(7).div(-2)" << "-3";
    QTest::newRow("mod takes the sign of a") << "BigInt(-7).mod(2)" << "-1";
    // The true quotient 2^63 does not fit, and in C++ this signed division, like the remainder
    // below, is undefined, so the divisor -1 needs a path of its own.
    QTest::newRow("MIN div -1 wraps") << "BigInt.MIN.div(-1).eq(BigInt.MIN)" << "true";
    QTest::newRow("MIN mod -1 is 0") << "BigInt.MIN.mod(-1)" << "0";
    QTest::newRow("unsigned div") << "BigUint.MAX.div(2)" << "9223372036854775807";
    QTest::newRow("shr fills with the sign") << "BigInt(-8).shr(1)" << "-4";
    // (2^64 - 8) / 2 is 2^63 - 4; a shift that filled with the sign would give 2^64 - 4.
    QTest::newRow("BigUint shr fills with zeros") << "BigUint(BigInt(-8)).shr(1)" << "9223372036854775804";
    // The shift count is taken modulo 64: 64 gives 0, 65 gives 1 and -1 gives 63, which moves the
    // 1 into the sign bit.
    QTest::newRow("shl by 64 is by 0") << "BigInt(1).shl(64)" << "1";
    QTest::newRow("shl by 65") << "BigInt(1).shl(65)" << "2";
    QTest::newRow("shl by -1 is by 63") << "BigInt(1).shl(-1).eq(BigInt.MIN)" << "true";
    // The argument is read as the type of this before comparing, so 2^64 - 1 becomes -1 and the
    // two are equal.
    QTest::newRow("bits of the argument") << "BigInt(-1).eq(BigUint.MAX)" << "true";
    QTest::newRow("signed compare") << "BigInt(-1).lt(0)" << "true";
    // Read as signed, MAX would be -1 and the comparison false.
    QTest::newRow("unsigned compare") << "BigUint.MAX.gt(0)" << "true";
    QTest::newRow("le ge ne") << "[BigInt(2).le(2), BigInt(2).ge(3), BigInt(2).ne(3)].join()" << "true,false,true";
    // Hexadecimal and binary show the two's complement bits, not a minus sign and a magnitude.
    QTest::newRow("hex of -1") << "BigInt(-1).toString(16)" << "ffffffffffffffff";
    QTest::newRow("binary of -1") << "BigInt(-1).toString(2).length" << "64";
    QTest::newRow("radix 37 is 10") << "BigInt(255).toString(37)" << "255";
    QTest::newRow("radix 16") << "BigInt(255).toString(16)" << "ff";
    QTest::newRow("BigUint text") << "BigUint.MAX.toString()" << "18446744073709551615";
    // Without an argument add() and eq() return the very object they were called on, so eq() then
    // gives an object, not a boolean.
    QTest::newRow("add without argument is this") << "var x = BigInt(3); x.add() === x" << "true";
    QTest::newRow("eq without argument is this") << "var x = BigInt(3); x.eq() === x" << "true";
    // or() without an argument keeps the value but builds a new object; and() without one gives 0,
    // as if the argument were 0.
    QTest::newRow("or without argument is a copy") << "var x = BigInt(3); var y = x.or(); y !== x && y.eq(x)" << "true";
    QTest::newRow("and without argument") << "BigInt(3).and()" << "0";
    // not() inverts its argument when it has one and ignores this: ~0 is -1, while without an
    // argument ~5 is -6.
    QTest::newRow("not of the argument") << "BigInt(5).not(0)" << "-1";
    QTest::newRow("not without argument") << "BigInt(5).not()" << "-6";
    QTest::newRow("xor") << "BigInt(6).xor(3)" << "5";
    QTest::newRow("undefined counts as an argument") << "BigInt(5).add(undefined)" << "5";
    // MIN is -2^63, a power of two and so exact as a double; MAX, 2^63 - 1, is not, and gives
    // text.
    QTest::newRow("MIN valueOf is a number") << "typeof BigInt.MIN.valueOf()" << "number";
    QTest::newRow("MAX valueOf is text") << "BigInt.MAX.valueOf()" << "9223372036854775807";
    QTest::newRow("BigUint MAX valueOf") << "typeof BigUint.MAX.valueOf()" << "string";
    QTest::newRow("JSON") << "JSON.stringify({a: BigInt(1), b: BigInt.MAX})" << "{\"a\":1,\"b\":\"9223372036854775807\"}";
    QTest::newRow("toVariant is no BigInt") << "BigInt.isBigInt(BigInt(1).toVariant())" << "false";
    QTest::newRow("toVariant reads back") << "BigUint(BigInt(-1).toVariant())" << "18446744073709551615";
    QTest::newRow("isBigInt of a BigInt") << "BigInt.isBigInt(BigInt(1))" << "true";
    QTest::newRow("isBigInt of a number") << "BigInt.isBigInt(1)" << "false";
    QTest::newRow("isBigUint of a BigUint") << "BigInt.isBigUint(BigUint(1))" << "true";
    // Called without an argument the tests judge by the global they are called on, so each global
    // answers true only for its own type.
    QTest::newRow("type tests without argument")
        << "[BigInt.isBigInt(), BigInt.isBigUint(), BigUint.isBigInt(), BigUint.isBigUint()].join()"
        << "true,false,false,true";
    QTest::newRow("prototype type test") << "BigInt(1).isBigInt()" << "true";
    QTest::newRow("prototype") << "Object.getPrototypeOf(BigInt(1)) === BigInt.prototype" << "true";
    QTest::newRow("constructor") << "BigInt.prototype.constructor === BigInt" << "true";
    QTest::newRow("constants") << "[BigInt.BITS, BigInt.BYTES, BigInt.ONE, BigUint.MIN].join()" << "64,8,1,0";
    QTest::newRow("lengths") << "[BigInt.length, BigInt.isBigInt.length, BigInt.prototype.toString.length,"
                                " BigInt.prototype.valueOf.length, BigInt.prototype.add.length].join()"
                             << "1,1,1,0,1";
    QTest::newRow("names") << "BigUint.name + BigUint.prototype.xor.name" << "BigUintxor";
}

void tst_BigIntWrapper::scripts()
{
    m_post.compareRow();
}

void tst_BigIntWrapper::errors_data()
{
    PostHost::addColumns();
    // The scripts leave these errors uncaught, so a row's text is that of the exception. A plain
    // call makes a value; only new is refused.
    QTest::newRow("new BigInt") << "new BigInt(1)" << "TypeError: BigInt is not a constructor";
    QTest::newRow("new BigUint") << "new BigUint(1)" << "TypeError: BigUint is not a constructor";
    QTest::newRow("BigInt div") << "BigInt(7).div(0)" << "RangeError: BigInt division by zero";
    // 'abc' reads as 0, so an unreadable divisor fails like a zero one.
    QTest::newRow("BigInt mod") << "BigInt(7).mod('abc')" << "RangeError: BigInt modulo by zero";
    QTest::newRow("BigUint div") << "BigUint(7).div(0)" << "RangeError: BigUint division by zero";
    QTest::newRow("BigUint mod") << "BigUint(7).mod(0)" << "RangeError: BigUint modulo by zero";
}

void tst_BigIntWrapper::errors()
{
    m_post.compareRow();
}

void tst_BigIntWrapper::propertiesAreFixed()
{
    // Writes and deletes of fixed properties fail silently in non-strict code, so the script runs
    // through and the checks below look for damage.
    m_post.run(QStringLiteral("BigInt = 1; delete BigInt; BigInt.MAX = 2; BigInt.prototype.add = 3;"
                              "delete BigInt.ZERO; delete BigInt.prototype;"
                              "BigInt.prototype = {}; BigUint.prototype = {};"));
    QCOMPARE(m_post.text(QStringLiteral("BigInt.MAX.add(1).eq(BigInt.MIN) && BigInt.ZERO.eq(0)")),
             QStringLiteral("true"));
    // Methods are still found, and a new value's prototype is still the one the global shows, so
    // assigning {} replaced nothing.
    QCOMPARE(m_post.text(QStringLiteral("BigInt(5).add(1) + ',' + BigUint(5).add(1) + ','"
                                        " + (Object.getPrototypeOf(BigUint(1)) === BigUint.prototype)")),
             QStringLiteral("6,6,true"));
    // for-in lists only constructor; the constants and methods stay hidden from it.
    QCOMPARE(m_post.text(QStringLiteral("var seen = []; for (var k in BigInt) if (BigInt.hasOwnProperty(k)) seen.push(k);"
                                        "for (var k in BigInt.prototype) seen.push(k); seen.join()")),
             QStringLiteral("constructor"));
}

void tst_BigIntWrapper::nativeValuesArriveAsBigInt()
{
    Counter counter;
    // newQObject() leaves ownership with C++ by default, as it must for an object on the stack.
    m_post.engine()->globalObject().setProperty(QStringLiteral("counter"), m_post.engine()->newQObject(&counter));
    QCOMPARE(m_post.text(QStringLiteral("BigInt.isBigInt(counter.big()) && counter.big().eq(BigInt.MAX)")),
             QStringLiteral("true"));
    QCOMPARE(m_post.text(QStringLiteral("counter.total.toString()")), QStringLiteral("-9007199254740993"));
    QCOMPARE(m_post.text(QStringLiteral("BigInt.isBigUint(counter.mask) && counter.mask.eq(BigUint.MAX)")),
             QStringLiteral("true"));
    QCOMPARE(m_post.text(QStringLiteral("var p = counter.pair(); BigInt.isBigInt(p[0]) + ',' + BigInt.isBigUint(p[1])"
                                        " + ',' + p[0] + ',' + p[1]")),
             QStringLiteral("true,true,5,6"));
    // The engine's own conversion makes the script type, so C++ code calling toScriptValue() gets
    // a BigInt as well.
    const QScriptValue value = m_post.engine()->toScriptValue(qlonglong(-5));
    QVERIFY(BigIntWrapper::holds(value));
    QCOMPARE(value.toString(), QStringLiteral("-5"));
}

void tst_BigIntWrapper::nativeArgumentsAreRead_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<qlonglong>("taken");
    QTest::newRow("BigInt") << "BigInt.MIN" << std::numeric_limits<qlonglong>::min();
    // All 64 bits set, read as signed, are -1.
    QTest::newRow("BigUint bits") << "BigUint.MAX" << qlonglong(-1);
    QTest::newRow("text with n") << "'12n'" << qlonglong(12);
    QTest::newRow("number") << "7" << qlonglong(7);
    // A value that cannot be read, such as this boolean or the object below, arrives as 0, and the
    // call goes through without an exception.
    QTest::newRow("boolean") << "true" << qlonglong(0);
    QTest::newRow("plain object") << "({})" << qlonglong(0);
}

void tst_BigIntWrapper::nativeArgumentsAreRead()
{
    QFETCH(QString, argument);
    QFETCH(qlonglong, taken);
    Counter counter;
    m_post.engine()->globalObject().setProperty(QStringLiteral("counter"), m_post.engine()->newQObject(&counter));
    m_post.run(QStringLiteral("counter.take(%1)").arg(argument));
    QVERIFY(!m_post.engine()->hasUncaughtException());
    QCOMPARE(counter.taken, taken);
}

void tst_BigIntWrapper::toInt64_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("BigInt") << "BigInt(-3)" << true << qlonglong(-3);
    QTest::newRow("BigUint") << "BigUint.MAX" << true << qlonglong(-1);
    QTest::newRow("text") << "' -42n '" << true << qlonglong(-42);
    // 2^63 is one past the signed maximum; text out of range is refused, where a number would
    // saturate.
    QTest::newRow("text out of range") << "'9223372036854775808'" << false << qlonglong(0);
    QTest::newRow("empty text") << "''" << false << qlonglong(0);
    QTest::newRow("number") << "1.5" << true << qlonglong(2);
    QTest::newRow("undefined") << "undefined" << false << qlonglong(0);
    QTest::newRow("null") << "null" << false << qlonglong(0);
    // The array is not read through its text "1", as a plain number conversion would do.
    QTest::newRow("array") << "[1]" << false << qlonglong(0);
    QTest::newRow("function") << "(function () {})" << false << qlonglong(0);
}

void tst_BigIntWrapper::toInt64()
{
    QFETCH(QString, code);
    QFETCH(bool, read);
    QFETCH(qlonglong, value);
    // 77 is a marker: a failed read must return false and leave the caller's variable as it was.
    qlonglong out = 77;
    QCOMPARE(BigIntWrapper::toInt64(m_post.run(code), out), read);
    QCOMPARE(out, read ? value : qlonglong(77));
}

void tst_BigIntWrapper::toUint64_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qulonglong>("value");
    QTest::newRow("BigInt bits") << "BigInt(-1)" << true << qulonglong(18446744073709551615ULL);
    QTest::newRow("text") << "'18446744073709551615n'" << true << qulonglong(18446744073709551615ULL);
    QTest::newRow("negative text") << "'-1'" << false << qulonglong(0);
    QTest::newRow("negative number wraps") << "-1" << true << qulonglong(18446744073709551615ULL);
    // 2^63 is exact as a double but past the signed range, so a conversion by way of qlonglong
    // could not hold it.
    QTest::newRow("2^63 as a number") << "9223372036854775808" << true << qulonglong(9223372036854775808ULL);
    QTest::newRow("variant of text") << "BigInt(1).toVariant()" << true << qulonglong(1);
}

void tst_BigIntWrapper::toUint64()
{
    QFETCH(QString, code);
    QFETCH(bool, read);
    QFETCH(qulonglong, value);
    qulonglong out = 77;
    QCOMPARE(BigUintWrapper::toUint64(m_post.run(code), out), read);
    QCOMPARE(out, read ? value : qulonglong(77));
}

void tst_BigIntWrapper::newBigIntInstallsTheType()
{
    // A bare engine, not the post's, so newBigInt() itself has to install the global. It is
    // declared before the script value and so outlives it.
    QScriptEngine engine;
    const QScriptValue value = BigIntWrapper::newBigInt(&engine, 5);
    QVERIFY(engine.globalObject().property(QStringLiteral("BigInt")).isFunction());
    // The first argument of call() is the script's this, here 5, so add(2) gives 7.
    QCOMPARE(value.property(QStringLiteral("add")).call(value, QScriptValueList{QScriptValue(2)}).toString(), QStringLiteral("7"));
}

VORN_POST_TEST_MAIN(tst_BigIntWrapper)
#include "tst_bigintwrapper.moc"
