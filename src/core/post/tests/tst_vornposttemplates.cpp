/*
 * Runs a post's template processing and its conversion of XML into script objects on a host
 * started anew for the tests. Template expressions between <!--= and --> are evaluated in the
 * post's own script engine, so they see the globals that init() defines. Script errors are caught
 * inside the evaluated code and turned into text, so that one string comparison covers success and
 * failure. Where C++ calls the same functions directly, failure shows as a flag, a false value or
 * a log entry.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vornpostxml.h"
#include "xml2json.h"

// Templates of a post and the conversion of XML files and texts into
// script objects, through the global `post` as scripts use them.
class tst_VornPostTemplates : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row, not just once per test function,
    // so globals and exceptions left by one row cannot reach the next.
    void init();
    void cleanup();
    void processTemplate_data();
    void processTemplate();
    void failingExpressionShowsWhereAndWhy_data();
    void failingExpressionShowsWhereAndWhy();
    void scriptGoesOnAfterAFailingExpression();
    void unpairedMarkerThrows();
    void templateProcStopsAtZeroByte();
    void procTmplFileSeesItsFile();
    void procTmplFileOfMissingFile();
    void xmlString2obj_data();
    void xmlString2obj();
    void xml2objReadsFiles();
    void xmlRefusals_data();
    void xmlRefusals();
    void xmlOutsideScriptsGivesJsonText();

private:
    QScriptValue run(const QString& code) { return m_post->scriptEngine()->evaluate(code); }

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_VornPostTemplates::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    // The globals serve the "globals of the post" row. f() returns markup on purpose: it has to
    // come out unescaped, unlike the error texts.
    m_post = m_host.startPost(QStringLiteral("p1"), "var answer = 42; function f() { return '<b>'; }\n");
}

void tst_VornPostTemplates::cleanup()
{
    m_host.stop();
}

void tst_VornPostTemplates::processTemplate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("dynamic");
    QTest::newRow("no markers") << "<p>plain</p>" << "<p>plain</p>" << false;
    QTest::newRow("sum") << "a<!--=1+1-->b" << "a2b" << true;
    QTest::newRow("globals of the post") << "<!--=answer--> <!--=f()-->" << "42 <b>" << true;
    QTest::newRow("undefined") << "[<!--=undefined-->]" << "[undefined]" << true;
    // The closing marker is built from two pieces, because a literal one inside the string would
    // end the expression early. The result is a complete marker that stays as text, so inserted
    // output is not scanned again.
    QTest::newRow("inserted marker is not evaluated again") << "<!--='<!--=1+1-' + '->'-->" << "<!--=1+1-->" << true;
    // The first --> ends the expression 'a'. The second has no opening marker before it and is
    // copied as plain text instead of counting as unpaired.
    QTest::newRow("first closing ends the expression") << "<!--='a'-->-->" << "a-->" << true;
    QTest::newRow("plain comment stays") << "<!-- note --><!--=3-->" << "<!-- note -->3" << true;
}

void tst_VornPostTemplates::processTemplate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, dynamic);
    QCOMPARE(m_post->processTemplate(text, QStringLiteral("t.html")), expected);
    // The flag describes the last processed text, so it is read after the call. It is true once
    // the text holds an expression; an ordinary comment alongside makes no difference.
    QCOMPARE(m_post->httpTemplateDynamic(), dynamic);
}

void tst_VornPostTemplates::failingExpressionShowsWhereAndWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a name that is not there, on the template's line")
        << "line1\nline2 <!--=\nnoSuchName-->\n<!--=7-->"
        << "line1\nline2 page.html:3 &lt;global&gt;():(ReferenceError: Can't find variable: noSuchName)\n7";
    QTest::newRow("a thrown text is escaped")
        << "<!--=(function () { throw '<b>\"&'; })()-->|<!--=1+1-->"
        << "page.html:1 &lt;anonymous&gt;():(&lt;b&gt;&quot;&amp;)|2";
}

// In place of an expression that throws stands where it failed and why,
// escaped, and the exception is settled: the engine goes on as if nothing
// had been thrown.
void tst_VornPostTemplates::failingExpressionShowsWhereAndWhy()
{
    QFETCH(QString, text);
    QTEST(m_post->processTemplate(text, QStringLiteral("page.html")), "expected");
    QVERIFY(!m_post->scriptEngine()->hasUncaughtException());
}

void tst_VornPostTemplates::scriptGoesOnAfterAFailingExpression()
{
    // The failure happens while an outer script is running. B7C shows that the template is
    // finished, and '|went on' that the caller continues with the returned text.
    const QScriptValue result = run(QStringLiteral(
        "var r = post.templateProc('A<!--=noSuchVar-->B<!--=3+4-->C'); r + '|went on'"));
    QVERIFY(!m_post->scriptEngine()->hasUncaughtException());
    QCOMPARE(result.toString(), QStringLiteral("A1:-1 &lt;eval&gt;():(ReferenceError: Can't find variable: noSuchVar)B7C|went on"));
}

void tst_VornPostTemplates::unpairedMarkerThrows()
{
    // Two opening markers face one closing marker. Unlike a failing expression, which is reported
    // inside the output, this throws an error that the calling script can catch.
    const QScriptValue result = run(QStringLiteral(
        "var r; try { post.templateProc('<!--=1--> <!--=2'); r = 'none'; } catch (e) { r = e.name + ':' + e.message; } r"));
    QCOMPARE(result.toString(), QStringLiteral("SyntaxError:не парное количество тегов <--= -->"));
}

void tst_VornPostTemplates::templateProcStopsAtZeroByte()
{
    const QScriptValue result = run(QStringLiteral(
        "post.templateProc(new ByteArray('x<!--=1+2-->y\\u0000<!--=4-->'))"));
    QCOMPARE(result.toString(), QStringLiteral("x3y"));
}

void tst_VornPostTemplates::procTmplFileSeesItsFile()
{
    PostHost::writeFile(QStringLiteral("stuff/p1/pages/t.html"), "<p><!--=scriptEngine.file.relative--></p>");
    QCOMPARE(run(QStringLiteral("post.procTmplFile('pages/t.html')")).toString(), QStringLiteral("<p>pages/t.html</p>"));
    // The template is the current file only while it is processed; afterwards the list of files
    // must be empty again.
    QCOMPARE(run(QStringLiteral("scriptEngine.files.length")).toInt32(), 0);
    bool ok = false;
    QCOMPARE(m_post->procTmplFile(QStringLiteral("stuff@p1/pages/t.html"), &ok), QStringLiteral("<p>pages/t.html</p>"));
    QVERIFY(ok);
}

void tst_VornPostTemplates::procTmplFileOfMissingFile()
{
    // Starts as true so that the check below proves that the call itself clears the flag.
    bool ok = true;
    QCOMPARE(m_post->procTmplFile(QStringLiteral("none.html"), &ok), QString());
    QVERIFY(!ok);
}

void tst_VornPostTemplates::xmlString2obj_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("json");
    QTest::newRow("defaults") << "post.xmlString2obj('<a id=\"7\">abc</a>')" << R"({"a":{"#text":"abc","id":7}})";
    // The first boolean switches number conversion, the second boolean conversion. The latter
    // turns the attribute flag into true but leaves the element text "true" a string. An element
    // without attributes, such as b, becomes its bare text.
    QTest::newRow("numbers off, booleans on")
        << "post.xmlString2obj('<a><b>true</b><c flag=\"true\">1</c></a>', false, true)"
        << R"({"a":{"b":"true","c":{"#text":"1","flag":true}}})";
    // Arguments are sorted by type. The lone boolean turns numbers off, so id stays "1"; the
    // strings keep their own order, with the XML first, the text name third and the attribute
    // prefix fourth.
    QTest::newRow("text name and prefix in any order")
        << "post.xmlString2obj(false, '<a id=\"1\">x</a>', '', 'txt', '@')" << R"({"a":{"txt":"x","@id":"1"}})";
    // Leading zeros do not mean octal: 010 gives 10, not 8, and 09 is still a number.
    QTest::newRow("decimal numbers") << "post.xmlString2obj('<r><a>010</a><b>09</b></r>')" << R"({"r":{"a":10,"b":9}})";
}

void tst_VornPostTemplates::xmlString2obj()
{
    QFETCH(QString, call);
    QFETCH(QString, json);
    QCOMPARE(run(QStringLiteral("JSON.stringify(%1)").arg(call)).toString(), json);
}

void tst_VornPostTemplates::xml2objReadsFiles()
{
    PostHost::writeFile(QStringLiteral("stuff/p1/data/d.xml"), "<?xml version='1.0'?><d><v>1</v><v>2</v></d>");
    QCOMPARE(run(QStringLiteral("JSON.stringify(post.xml2obj('data/d.xml'))")).toString(),
             QStringLiteral(R"({"d":{"v":[1,2]}})"));
}

// The deep rows build their input with join(): 100001 empty array slots have 100000 gaps, so <a>
// is repeated 100000 times. The expected texts are only beginnings of the messages, as
// xmlRefusals() compares with startsWith().
void tst_VornPostTemplates::xmlRefusals_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    const QString usage = QStringLiteral("TypeError:использовать как xml2obj(String pathToXmlFile)  or  ");
    QTest::newRow("no arguments") << "post.xml2obj()" << usage;
    QTest::newRow("only booleans") << "post.xml2obj(true, false)" << usage;
    QTest::newRow("string usage") << "post.xmlString2obj('')"
                                  << "TypeError:использовать как xmlString2obj(String xmlString)  or  ";
    QTest::newRow("missing file") << "post.xml2obj('none.xml')" << "SyntaxError:не найден файл 'none.xml'";
    QTest::newRow("malformed text") << "post.xmlString2obj('<a><b></a>')" << "SyntaxError:XML: ошибка синтаксиса";
    // A hundred thousand levels, some 700 KB as a request body can bring, took the host down.
    QTest::newRow("nested too deep") << "post.xmlString2obj(new Array(100001).join('<a>') + new Array(100001).join('</a>'))"
                                     << "SyntaxError:XML: ошибка синтаксиса: элементы вложены глубже 256 уровней";
    // Well-formed, but its DOCTYPE's brackets hide the deep elements from the converter's parser.
    QTest::newRow("nested deep behind a DOCTYPE")
        << "post.xmlString2obj('<!DOCTYPE a [<!ENTITY e \"[\">]>' + new Array(100001).join('<a>') + new Array(100001).join('</a>'))"
        << "SyntaxError:XML: ошибка синтаксиса: unexpected end of data";
}

void tst_VornPostTemplates::xmlRefusals()
{
    QFETCH(QString, call);
    QFETCH(QString, error);
    const QString result =
        run(QStringLiteral("var r; try { %1; r = 'none'; } catch (e) { r = e.name + ':' + e.message; } r").arg(call))
            .toString();
    QVERIFY2(result.startsWith(error), qPrintable(result));
}

void tst_VornPostTemplates::xmlOutsideScriptsGivesJsonText()
{
    Xml2JsonSettings settings;
    // Called from C++ with no script running, the conversion returns JSON text rather than an
    // object. A refusal then has no script to throw into, so it gives false and a log entry.
    QCOMPARE(VornPostXml::xmlString2obj(QStringLiteral("<a>1</a>"), settings, m_post->scriptEngine()).toString(),
             QStringLiteral(R"({"a":1})"));
    const QScriptValue refused = VornPostXml::xmlString2obj(QString(), settings, m_post->scriptEngine());
    // isBool() is needed because an undefined value would also convert to false.
    QVERIFY(refused.isBool() && !refused.toBool());
    QVERIFY(m_host.logHas(QStringLiteral("скрипт  пустой")));
}

VORN_POST_TEST_MAIN(tst_VornPostTemplates)
#include "tst_vornposttemplates.moc"
