#include <QtTest>

#include "uiextposthost.h"

namespace {

// Loaders start slowly on a loaded machine.
constexpr int kWaitMs = 60000;

} // namespace

// The driver with the real form loader beside it, on a display of the
// test's own: the form opens, commands reach it, replies and reports come
// back through resv, and the loader ends with its link.
class tst_VornUiExtLoader : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formAnswersTheScript();
    void loaderEndsWithItsLink();
    void viewCountIsNoError();
    void sizeReadFromTheFormGoesBack();

private:
    UiExtPostHost m_ui;
};

void tst_VornUiExtLoader::init()
{
    QVERIFY(m_ui.start());
    m_ui.host.run(QStringLiteral("var form = '%1';").arg(QStringLiteral(VORN_TEST_FORM)));
}

void tst_VornUiExtLoader::cleanup()
{
    m_ui.host.run(QStringLiteral("ui.auto_load = false; ui.ui_load('/nonexistent.ui');"));
    m_ui.stop();
}

void tst_VornUiExtLoader::formAnswersTheScript()
{
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form, 'Tool|WindowStaysOnTopHint')")), QStringLiteral("true"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard[0] == 'INIT'"), kWaitMs));
    m_ui.host.run(QStringLiteral("ui.send({form: {visible: true}, edit: {text: 'from script'}})"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heardText().indexOf('\"event\":\"show\"') >= 0"), kWaitMs));
    m_ui.host.run(QStringLiteral("ui.send({get: {src: {name: 'edit', prop: 'text'}}})"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heardText().indexOf('\"get_prop\":\"text\"') >= 0"), kWaitMs));
    QVERIFY(m_ui.host.text(QStringLiteral("heardText()"))
                .contains(QStringLiteral("{\"get_prop\":\"text\",\"objectName\":\"edit\",\"prop\":\"from script\"}")));
    m_ui.host.run(QStringLiteral("ui.send({nothing: {text: 1}})"));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.host.logHas(QStringLiteral("не найден виджет с именем nothing")), kWaitMs);
}

void tst_VornUiExtLoader::loaderEndsWithItsLink()
{
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard[0] == 'INIT'"), kWaitMs));
    m_ui.host.run(QStringLiteral("ui.stop()"));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.host.logHas(QStringLiteral("процесс form.ui завершен. Автозагрузка выключена")),
                             kWaitMs);
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.loaded")), QStringLiteral("false"));
}

// The loader's count of web views follows "INIT" on every start; the log
// keeps it, as traffic.
void tst_VornUiExtLoader::viewCountIsNoError()
{
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard[0] == 'INIT'"), kWaitMs));
    const QRegularExpression count(QStringLiteral(" ([-+]\\d+) [^\\n]*пришло сообщение: \\[allViews: 0\\]"));
    QTRY_VERIFY_WITH_TIMEOUT(count.match(m_ui.host.logSince()).hasMatch(), kWaitMs);
    QCOMPARE(count.match(m_ui.host.logSince()).captured(1), QStringLiteral("+1"));
}

// A QSize the loader reports is a QSize in the script, and one the script
// sends, its own or one it was given, sets the size.
void tst_VornUiExtLoader::sizeReadFromTheFormGoesBack()
{
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard[0] == 'INIT'"), kWaitMs));
    m_ui.host.run(QStringLiteral("var sizes = [];\n"
                                 "ui.resv.connect(function (m) { if (m.get_prop == 'size') sizes.push(m.prop); });\n"
                                 "function askSize() { ui.send({get: {src: {name: 'form', prop: 'size'}}}); }\n"
                                 "function sizeText(i) { return sizes[i].width + 'x' + sizes[i].height; }\n"
                                 "ui.send({form: {visible: true}});\n"
                                 "askSize();"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("sizes.length == 1"), kWaitMs));
    QCOMPARE(m_ui.host.text(QStringLiteral("sizeText(0)")), QStringLiteral("400x300"));
    m_ui.host.run(QStringLiteral("ui.send({form: {size: new QSize(300, 200)}}); askSize();"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("sizes.length == 2"), kWaitMs));
    QCOMPARE(m_ui.host.text(QStringLiteral("sizeText(1)")), QStringLiteral("300x200"));
    m_ui.host.run(QStringLiteral("ui.send({form: {size: sizes[0]}}); askSize();"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("sizes.length == 3"), kWaitMs));
    QCOMPARE(m_ui.host.text(QStringLiteral("sizeText(2)")), QStringLiteral("400x300"));
    QVERIFY2(!m_ui.host.logHas(QStringLiteral("не найден виджет")), qPrintable(m_ui.host.logSince()));
}

VORN_POST_TEST_MAIN(tst_VornUiExtLoader)
#include "tst_vornuiextloader.moc"
