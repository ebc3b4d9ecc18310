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

VORN_POST_TEST_MAIN(tst_VornUiExtLoader)
#include "tst_vornuiextloader.moc"
