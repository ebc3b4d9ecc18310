/*
 * Checks the script type QChar by running short scripts and comparing their results with the
 * expected values. QtTest calls init and cleanup around every data row, so each row gets a newly
 * started host and probe. One table holds whole scripts with their expected text, the other a
 * character code, a method name and a boolean answer from which the script is put together. Rows
 * that use `probe` check how characters pass to and from host methods.
 */
#include <QtTest>

#include "valueprobe.h"

// QChar: the constructor's argument forms, the accessors that run it on
// their instance, and the category answers at the ASCII edges.
class tst_QChar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts() { m_post.compareRow(); }
    void categories_data();
    void categories();

private:
    PostHost m_post;
    ValueProbe m_probe;
};

void tst_QChar::init()
{
    m_probe.start(m_post, {"QChar"});
}

void tst_QChar::scripts_data()
{
    PostHost::addColumns();
    PostHost::addRow("no argument", "var c = new QChar(); [c.isNull(), c.unicode, c.toString().length, "
                       "c.toString().charCodeAt(0)].join()", "true,0,1,0");
    PostHost::addRow("the empty text", "var c = new QChar(''); c.isNull() + ',' + c.unicode", "true,0");
    PostHost::addRow("the first unit of a text", "new QChar('AB').unicode", "65");
    PostHost::addRow("a number", "new QChar(65).symbol", "A");
    // 65601 - 65536 = 65, the code of "A".
    PostHost::addRow("modulo 65536", "new QChar(65601).symbol", "A");
    PostHost::addRow("minus one", "new QChar(-1).unicode", "65535");
    PostHost::addRow("a fraction", "new QChar(3.9).unicode", "3");
    // Neither text nor number gives unit 0, and that holds for another QChar too: the constructor
    // does not copy one.
    PostHost::addRow("other arguments", "[new QChar(true).unicode, new QChar(null).unicode, "
                       "new QChar(new QChar('a')).unicode, new QChar({}).unicode].join()", "0,0,0,0");
    PostHost::addRow("a plain call", "String(QChar('z'))", "z");
    PostHost::addRow("unicode written", "var c = new QChar(); c.unicode = 0x61; c.symbol", "a");
    // The setter returns the very object it was called on, which `===` checks, so calls can be
    // chained.
    PostHost::addRow("setSymbol", "var c = new QChar(); var r = c.setSymbol('z'); (r === c) + ',' + c.unicode",
                       "true,122");
    PostHost::addRow("a boolean nulls", "var c = new QChar('x'); c.symbol = true; c.isNull()", "true");
    PostHost::addRow("setUnicode reads without an argument", "new QChar('b').setUnicode()", "98");
    // A mapping's result has none of the QChar members, hence "undefined", but still converts to
    // its text.
    PostHost::addRow("a mapping is a variant", "var u = new QChar('a').toUpper(); typeof u.isNull + ',' + String(u)",
                       "undefined,A");
    // The last two bytes are U+01C5 in UTF-8, the title case form of the digraph U+01C6, which
    // differs from its upper case form.
    PostHost::addRow("mappings", "var c = new QChar('('); [String(c.mirroredChar()), String(new QChar('A').toLower()), "
                       "String(new QChar('Q').toCaseFolded()), String(new QChar(0x01C6).toTitleCase())].join()",
                       ")" ",a,q,\xc7\x85");
    // 0xD801 is 55297. One half of a surrogate pair has no case of its own, so it comes back
    // unchanged.
    PostHost::addRow("a surrogate maps to itself", "String(new QChar(0xD801).toLower()).charCodeAt(0)", "55297");
    PostHost::addRow("toLatin1 below 256", "new QChar(0xE9).toLatin1()", "\xc3\xa9");
    // U+20AC has no Latin-1 code, so the answer is a text of one zero unit, not an empty text.
    PostHost::addRow("toLatin1 above", "var t = new QChar(0x20AC).toLatin1(); t.length + ',' + t.charCodeAt(0)", "1,0");
    // Pins the number and order of the enumerable members, so adding, removing or moving one means
    // changing this row.
    PostHost::addRow("members in order", "var n = []; for (var k in new QChar('a')) n.push(k); n.length + ',' + "
                       "n.slice(0, 4).join() + ',' + n[n.length - 1]", "24,setUnicode,setSymbol,hasMirrored,isDigit,toLatin1");
    PostHost::addRow("a host method takes an instance", "probe.charCode(new QChar('x'))", "120");
    // Only an instance is read as a character here; a text arrives as 0.
    PostHost::addRow("a host method takes no text", "probe.charCode('x')", "0");
    // Joins the symbol "q" and the boolean true into one text.
    PostHost::addRow("a host result", "var c = probe.letter(); c.symbol + c.isLower()", "qtrue");
}

void tst_QChar::categories_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("answer");
    QTest::newRow("NEL is space") << 0x85 << "isSpace" << true;
    QTest::newRow("NBSP is space") << 0xA0 << "isSpace" << true;
    QTest::newRow("tab is space") << 9 << "isSpace" << true;
    QTest::newRow("FS is no space") << 0x1C << "isSpace" << false;
    // Title case is a Unicode category of its own, held by digraphs such as U+01C5; "A" is upper
    // case.
    QTest::newRow("no ASCII title case") << int('A') << "isTitleCase" << false;
    QTest::newRow("Dz title case") << 0x01C5 << "isTitleCase" << true;
    QTest::newRow("Arabic three is a digit") << 0x0663 << "isDigit" << true;
    // One half is a number but no decimal digit, so isDigit and isNumber differ on it.
    QTest::newRow("one half is no digit") << 0xBD << "isDigit" << false;
    QTest::newRow("one half is a number") << 0xBD << "isNumber" << true;
    QTest::newRow("high surrogate") << 0xD83D << "isHighSurrogate" << true;
    QTest::newRow("low surrogate") << 0xDE00 << "isLowSurrogate" << true;
    // U+E000 is the first code after the surrogates, which end at U+DFFF, so both checks have to
    // refuse it.
    QTest::newRow("private use no high") << 0xE000 << "isHighSurrogate" << false;
    QTest::newRow("private use no low") << 0xE000 << "isLowSurrogate" << false;
    QTest::newRow("a-acute is a letter") << 0xE1 << "isLetter" << true;
    QTest::newRow("ASCII digit letter or number") << int('7') << "isLetterOrNumber" << true;
    QTest::newRow("combining acute is a mark") << 0x301 << "isMark" << true;
    QTest::newRow("comma is punctuation") << int(',') << "isPunct" << true;
    QTest::newRow("plus is a symbol") << int('+') << "isSymbol" << true;
    QTest::newRow("a control is no print") << 7 << "isPrint" << false;
    QTest::newRow("Cyrillic upper") << 0x0416 << "isUpper" << true;
    QTest::newRow("Cyrillic lower") << 0x0436 << "isLower" << true;
    QTest::newRow("brackets mirror") << int('[') << "hasMirrored" << true;
}

void tst_QChar::categories()
{
    QFETCH(int, code);
    QFETCH(QString, method);
    // The first row runs "new QChar(133).isSpace()". The code goes in as a number, so that control
    // characters and lone surrogates need no quoting in the script.
    QTEST(m_post.run(QStringLiteral("new QChar(%1).%2()").arg(code).arg(method)).toBool(), "answer");
}

// The moc file is included after this because the class with Q_OBJECT is defined in a .cpp file.
VORN_POST_TEST_MAIN(tst_QChar)
#include "tst_qchar.moc"
