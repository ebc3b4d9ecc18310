/*
 * Checks how a printf-style format is classified, how a value is then formatted with it, and what
 * happens when the two do not fit. The format tests run each case through VornValueFormat, which
 * hands a refusal back to its caller, and through VornExtention, which has to give the same text
 * and log the refusal. Separate tables cover integer and real formats with width, base and fill.
 * The log watcher is the one state the tests share, and it is marked anew before each of them.
 */
#include <QtTest>

#include <QBuffer>

#include "loglines.h"
#include "vornextention.h"
#include "vornprintfpattern.h"
#include "vornvalueformat.h"

// printf-style formats of the caller's and the number formats with width,
// base and precision.
class tst_VornValueFormat : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void patterns_data();
    void patterns();
    void format_data();
    void format();
    void refusedFormats_data();
    void refusedFormats();
    void unsupportedKindIsLogged();
    void bytesOfAnObject();
    void numberFormats_data();
    void numberFormats();
    void baseOutsideTheDigits_data();
    void baseOutsideTheDigits();

private:
    // Asked by the tests that expect a log line; its dump becomes the failure message, so that a
    // mismatch shows what was logged.
    LogLines m_log;
};

// Lets the enum be a test column: addColumn and QFETCH go through Qt's type system. It has to
// stand at global scope, before the first use of the type there.
Q_DECLARE_METATYPE(VornPrintfPattern::Argument)

void tst_VornValueFormat::init()
{
    // Qt Test calls init before each test function and again before each data row, so every row
    // starts from a mark of its own.
    m_log.mark();
}

// The expected kind names the C argument that the single conversion reads. A variadic call cannot
// check this itself, so a format that would read anything else has to come out as Unusable.
void tst_VornValueFormat::patterns_data()
{
    using A = VornPrintfPattern::Argument;
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<A>("argument");
    QTest::newRow("integer") << QByteArray("%d") << A::Int;
    // All five printf flags at once, then width 8 and precision 3, with plain text on both sides.
    QTest::newRow("flags, width, precision") << QByteArray("[%-+ #08.3x]") << A::Int;
    // Arguments shorter than int are promoted in a variadic call, so hh still means an int.
    QTest::newRow("short") << QByteArray("%hhu") << A::Int;
    QTest::newRow("long") << QByteArray("%ld") << A::LongLong;
    QTest::newRow("long long") << QByteArray("%llX") << A::LongLong;
    QTest::newRow("size") << QByteArray("%zu") << A::LongLong;
    QTest::newRow("character") << QByteArray("%c") << A::Int;
    QTest::newRow("fixed") << QByteArray("%.2f") << A::Double;
    // In printf the l before f changes nothing; the argument remains a double.
    QTest::newRow("long fixed") << QByteArray("%lf") << A::Double;
    QTest::newRow("general") << QByteArray("%G") << A::Double;
    // Each %% prints a percent sign and reads no argument, so only %e counts.
    QTest::newRow("percent signs are text") << QByteArray("100%% %e%%") << A::Double;
    QTest::newRow("no conversion") << QByteArray("text") << A::Unusable;
    QTest::newRow("two conversions") << QByteArray("%d %d") << A::Unusable;
    QTest::newRow("string") << QByteArray("%s") << A::Unusable;
    QTest::newRow("pointer") << QByteArray("%p") << A::Unusable;
    QTest::newRow("count written") << QByteArray("%n") << A::Unusable;
    // A star takes the width or precision from a further int argument, which makes two arguments
    // for one conversion.
    QTest::newRow("star width") << QByteArray("%*d") << A::Unusable;
    QTest::newRow("star precision") << QByteArray("%.*f") << A::Unusable;
    QTest::newRow("positional") << QByteArray("%1$d") << A::Unusable;
    // L asks for a long double, whose size and passing can differ from those of a double.
    QTest::newRow("long double") << QByteArray("%Lf") << A::Unusable;
    QTest::newRow("short double") << QByteArray("%hf") << A::Unusable;
    // One good conversion does not save a format that also has an unfinished one.
    QTest::newRow("lone percent at the end") << QByteArray("%d %") << A::Unusable;
    QTest::newRow("flags only") << QByteArray("%-08") << A::Unusable;
}

void tst_VornValueFormat::patterns()
{
    QFETCH(QByteArray, format);
    QFETCH(VornPrintfPattern::Argument, argument);
    QCOMPARE(VornPrintfPattern::parse(format), argument);
}

void tst_VornValueFormat::format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // The whole format is applied to each byte and the results are joined.
    QTest::newRow("each byte") << "%02X" << QVariant(QByteArray::fromHex("0aff")) << "0AFF";
    // 258 is 0x102. As a double it becomes eight bytes, most significant first: six zero bytes,
    // then 01 and 02. The integer 258 in the next row is formatted once as a whole.
    QTest::newRow("double in byte mode") << "%02x" << QVariant(258.0) << "0000000000000102";
    QTest::newRow("integer once") << "%02x" << QVariant(258) << "102";
    QTest::newRow("unsigned once") << "%u" << QVariant(uint(4000000000u)) << "4000000000";
    QTest::newRow("64-bit as 32") << "%d" << QVariant(qlonglong(5)) << "5";
    // The conversion decides the argument type: the int -3 is widened with its sign before the
    // call.
    QTest::newRow("long conversion gets a long") << "%lld" << QVariant(-3) << "-3";
    QTest::newRow("double") << "%.3g" << QVariant(3.14159) << "3.14";
    // Here a text is converted to a double first, and in the next row an integer is. The g
    // conversion does not do this for an integer, which is among the refused rows.
    QTest::newRow("f takes a double whatever the kind") << "%.1f" << QVariant("2.24") << "2.2";
    QTest::newRow("e takes a double") << "%.1e" << QVariant(1500) << "1.5e+03";
    // Elements are cut to a byte: 257 is 0x101 and leaves 1. The comma belongs to the format and
    // so follows each element.
    QTest::newRow("list bytes") << "%d," << QVariant(QVariantList{1, 257}) << "1,1,";
    // The text is two numbers, not fifty: 5 from key "0", then 0 for the missing index 1. The
    // value under "x" does not appear.
    QTest::newRow("index-keyed map, missing key 0") << "%d" << QVariant(QVariantMap{{"0", 5}, {"x", 1}}) << "50";
    // The letter is U+0416, which UTF-8 encodes as the two bytes D0 96.
    QTest::newRow("text as utf-8 bytes") << "%02x" << QVariant("Ж") << "d096";
    QTest::newRow("date-time by Qt's format") << "yyyy" << QVariant(QDateTime(QDate(2031, 5, 6), QTime(1, 2)))
                                              << "2031";
    // As eight bytes, most significant first, the milliseconds are 00 00 00 01 02 03 04 05.
    // Counting from 0, bytes 2 to 7 leave out the first two.
    QTest::newRow("date-time bytes 2 to 7") << "%02x" << QVariant(QDateTime::fromMSecsSinceEpoch(0x0102030405, Qt::UTC))
                                            << "000102030405";
    QTest::newRow("float once") << "%.2f" << QVariant(1.5f) << "1.50";
    // Read as a signed 16-bit number this would be -1.
    QTest::newRow("unsigned short") << "%d" << QVariant::fromValue(ushort(65535)) << "65535";
}

void tst_VornValueFormat::format()
{
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QString refusal;
    QCOMPARE(VornValueFormat::format(format, value, &refusal), text);
    // An empty refusal is what tells a good result from a refused one, since a refused format also
    // returns a text, an empty one.
    QCOMPARE(refusal, QString());
    QCOMPARE(VornExtention::format(format, value), text);
}

void tst_VornValueFormat::refusedFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("string conversion on bytes") << "%s" << QVariant(QByteArray("ab"));
    QTest::newRow("two conversions on an integer") << "%d%d" << QVariant(1);
    // The same %d is fine for an integer: what is refused is the pairing of conversion and value,
    // not the format alone.
    QTest::newRow("integer conversion on a double") << "%d" << QVariant(1.5);
    QTest::newRow("floating conversion on an integer") << "%g" << QVariant(1);
    QTest::newRow("star width") << "%*x" << QVariant(QByteArray("a"));
    QTest::newRow("no conversion") << "abc" << QVariant(1);
    QTest::newRow("count written") << "%n" << QVariant(1);
}

// Formats that would read arguments never passed are refused, never run.
void tst_VornValueFormat::refusedFormats()
{
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QString refusal;
    QCOMPARE(VornValueFormat::format(format, value, &refusal), QString());
    // The message quotes the format and says that it must hold one conversion suited to the value.
    QCOMPARE(refusal, QStringLiteral("формат '%1' должен содержать одно подходящее к значению преобразование").arg(format));
    QCOMPARE(VornExtention::format(format, value), QString());
    // The static call only fills in the refusal; the same text reaches the log through
    // VornExtention, under the name format.
    QVERIFY(m_log.has(QStringLiteral("format"), refusal));
}

// An unsupported kind is a different case from a refused format: the text is empty as well, but
// the refusal stays empty and the message goes straight to the log.
void tst_VornValueFormat::unsupportedKindIsLogged()
{
    QString refusal;
    QCOMPARE(VornValueFormat::format(QStringLiteral("%d"), true, &refusal), QString());
    QVERIFY(refusal.isEmpty());
    QVERIFY2(m_log.has(QStringLiteral("format"), QStringLiteral("тип данных 'bool' (1) не поддерживается")),
             qPrintable(m_log.dump()));
    QCOMPARE(VornValueFormat::format(QStringLiteral("%d"), QDate(2020, 1, 1), &refusal), QString());
}

void tst_VornValueFormat::bytesOfAnObject()
{
    QBuffer buffer;
    // The data must be set before open, since QBuffer ignores setData while it is open.
    buffer.setData(QByteArray::fromHex("0102"));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(VornExtention::format(QStringLiteral("<%d>"), QVariant::fromValue<QObject*>(&buffer)),
             QStringLiteral("<1><2>"));
}

// The formatting calls run while the table is being built, and the rows hold their finished texts.
// The test itself only compares two strings.
void tst_VornValueFormat::numberFormats_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero fill") << VornExtention::intFormat(5, 3, 10, QStringLiteral("0")) << "005";
    QTest::newRow("negative width pads right") << VornExtention::intFormat(5, -3) << "5  ";
    QTest::newRow("minus sign in hex") << VornExtention::intFormat(-1, 0, 16) << "-1";
    // The sign comes first and counts towards the width: one sign, three zeros and ff make six
    // characters.
    QTest::newRow("minus sign before zeros") << VornExtention::intFormat(-255, 6, 16, QStringLiteral("0")) << "-000ff";
    // With a blank fill the padding goes before the sign, which stays next to its digits.
    QTest::newRow("minus sign in binary, blank fill") << VornExtention::intFormat(-5, 5, 2) << " -101";
    // The argument wraps to 2^32 - 1, so no minus sign appears, unlike intFormat with -1.
    QTest::newRow("unsigned hex") << VornExtention::uintFormat(-1, 0, 16) << "ffffffff";
    QTest::newRow("fill takes the first character") << VornExtention::uintFormat(7, 3, 10, QStringLiteral("*#")) << "**7";
    QTest::newRow("fixed") << VornExtention::realFormat(3.14159, 0, QStringLiteral("f"), 2) << "3.14";
    QTest::newRow("general default") << VornExtention::realFormat(1e20) << "1e+20";
    QTest::newRow("empty format is general") << VornExtention::realFormat(0.5, 0, QString()) << "0.5";
    QTest::newRow("width and fill") << VornExtention::realFormat(2.5, 6, QStringLiteral("f"), 1, QStringLiteral("_"))
                                    << "___2.5";
}

void tst_VornValueFormat::numberFormats()
{
    QFETCH(QString, call);
    QFETCH(QString, text);
    QCOMPARE(call, text);
}

void tst_VornValueFormat::baseOutsideTheDigits_data()
{
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<int>("base");
    QTest::newRow("signed, base 1") << true << 1;
    QTest::newRow("signed, base 0") << true << 0;
    QTest::newRow("signed negative base") << true << -16;
    // Ten digits and 26 letters give 36 as the largest base, so 37 is the first one above the
    // range.
    QTest::newRow("unsigned, base 37") << false << 37;
    QTest::newRow("unsigned, base 1") << false << 1;
}

// Bases without digits were handed to QString and ended the host.
void tst_VornValueFormat::baseOutsideTheDigits()
{
    QFETCH(bool, isSigned);
    QFETCH(int, base);
    const QString text = isSigned ? VornExtention::intFormat(-5, 3, base) : VornExtention::uintFormat(5, 3, base);
    // The text is empty, not three blanks: the width is not applied to a refused base.
    QCOMPARE(text, QString());
    // The log line is expected under the name of the method called, and its text names the base
    // and the range 2 to 36.
    QVERIFY2(m_log.has(QLatin1String(isSigned ? "intFormat" : "uintFormat"),
                       QStringLiteral("основание %1 не поддерживается, допустимо от 2 до 36").arg(base)),
             qPrintable(m_log.dump()));
}

QTEST_GUILESS_MAIN(tst_VornValueFormat)
#include "tst_vornvalueformat.moc"
