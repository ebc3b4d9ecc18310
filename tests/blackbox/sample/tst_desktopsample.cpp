#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "guitree.h"
#include "trayicon.h"

namespace {

constexpr int kWindowMs = 30000;
constexpr int kWebMs = 90000;

QString exact(const QString& title)
{
    return QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
}

QJsonObject jsonOf(GuiTree& tree, const QByteArray& method, const QString& target)
{
    return QJsonDocument::fromJson(GuiTree::bodyOf(tree.request(method, target))).object();
}

bool startWith(GuiTree& tree, const QString& post, const QStringList& plugins = {})
{
    return tree.isReady() && tree.addSamplePost(post) && (plugins.isEmpty() || tree.install().copyPlugins(plugins))
           && tree.start() && tree.waitFor(QStringLiteral("%1: выполнен скрипт init").arg(post));
}

} // namespace

// The sample's desktop posts in the real VornGui on an X display of the
// test's own, as the guide tells them: the tray menu that closes the
// posts' windows, a popup that keeps its fixed size, a Designer form of the
// form loader that reports its button, and a page that gets the value of
// post.eval over the web channel. One program for each case.
class tst_DesktopSample : public QObject
{
    Q_OBJECT
private slots:
    void trayMenuClosesThePopup();
    void popupKeepsItsSize();
    void formReportsItsButton();
    void pageGetsWhatPostEvalGives();
};

// The tray item of the sample post opens its popup; the tray menu, opened
// again, closes it (as the message window of its other item does).
void tst_DesktopSample::trayMenuClosesThePopup()
{
    GuiTree tree;
    QVERIFY(tree.addStagedFile(QStringLiteral("stat/favicon.png")));
    QVERIFY2(startWith(tree, QStringLiteral("sample")), qPrintable(tree.output().right(3000)));
    XvfbDisplay& display = tree.display();
    const qulonglong icon = TrayIcon::window(display);
    QVERIFY(icon != 0);
    TrayIcon::runMenu(display, icon, {QStringLiteral("Down"), QStringLiteral("Return")});
    const qulonglong popup = display.waitForWindow(exact(QStringLiteral("Vorn: пример")), kWindowMs);
    QVERIFY2(popup != 0, qPrintable(tree.output().right(3000)));
    QTRY_VERIFY_WITH_TIMEOUT(display.isViewable(popup), kWindowMs);
    QVERIFY(TrayIcon::openMenu(display, icon) != 0);
    QTRY_VERIFY_WITH_TIMEOUT(!display.isViewable(popup), kWindowMs);
    display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

// The popup of the desktop post has the size its minimum and maximum fix,
// after setWindowToCenter fitted it to what it holds.
void tst_DesktopSample::popupKeepsItsSize()
{
    GuiTree tree;
    QVERIFY2(startWith(tree, QStringLiteral("desktop")), qPrintable(tree.output().right(3000)));
    QCOMPARE(jsonOf(tree, "POST", QStringLiteral("/desktop/popup?text=Проверка")).value(QStringLiteral("shown")).toBool(),
             true);
    const qulonglong popup = tree.display().waitForWindow(exact(QStringLiteral("Vorn: desktop")), kWindowMs);
    QVERIFY2(popup != 0, qPrintable(tree.output().right(3000)));
    QTRY_COMPARE_WITH_TIMEOUT(tree.display().geometry(popup).size(), QSize(320, 120), kWindowMs);
}

// The form post's Designer form in the form loader: the resize report's
// size read from its value object, and a signal report for each click.
void tst_DesktopSample::formReportsItsButton()
{
    GuiTree tree;
    QVERIFY(tree.install().copyProgram(QStringLiteral("VornUi")));
    QVERIFY2(startWith(tree, QStringLiteral("forms"), {QStringLiteral("libVornPluginExtUi.so")}),
             qPrintable(tree.output().right(3000)));
    QCOMPARE(jsonOf(tree, "POST", QStringLiteral("/forms/open")).value(QStringLiteral("started")).toBool(), true);
    const qulonglong form = tree.display().waitForWindow(exact(QStringLiteral("Vorn: форма")), kWindowMs);
    QVERIFY2(form != 0, qPrintable(tree.output().right(3000)));
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(tree, "GET", QStringLiteral("/forms/")).value(QStringLiteral("size")).toString(),
                              QStringLiteral("320x120"), kWindowMs);
    // The button fills the lower half of the form.
    const QRect frame = tree.display().geometry(form);
    tree.display().xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                            QString::number(frame.top() + frame.height() * 3 / 4), QStringLiteral("click"),
                            QStringLiteral("1")});
    QJsonObject state;
    QTRY_VERIFY2_WITH_TIMEOUT((state = jsonOf(tree, "GET", QStringLiteral("/forms/"))).value(QStringLiteral("clicks")).toInt()
                                  == 1,
                              QJsonDocument(state).toJson().constData(), kWindowMs);
    const QByteArray reports = QJsonDocument(state).toJson(QJsonDocument::Compact);
    QVERIFY2(reports.contains(R"json({"objectName":"button","signal":"clicked(bool)","values":[false]})json"),
             reports.constData());
}

// The browser post's page calls note() through post.eval; its callback
// gets note()'s count and writes it into the page's title.
void tst_DesktopSample::pageGetsWhatPostEvalGives()
{
    GuiTree tree;
    QVERIFY(tree.addStagedFile(QStringLiteral("stat/browser.html")));
    QVERIFY2(startWith(tree, QStringLiteral("browser"), {QStringLiteral("libVornPluginWebkit.so")}),
             qPrintable(tree.output().right(3000)));
    QVERIFY2(tree.waitFor(QStringLiteral("окно браузера: загружена "), kWebMs), qPrintable(tree.output().right(3000)));
    const qulonglong window = tree.display().waitForWindow(QStringLiteral(": Help$"), kWindowMs);
    QVERIFY(window != 0);
    QTRY_VERIFY_WITH_TIMEOUT(jsonOf(tree, "GET", QStringLiteral("/browser/"))
                                 .value(QStringLiteral("title"))
                                 .toString()
                                 .startsWith(QStringLiteral("Vorn: окно поста browser")),
                             kWebMs);
    // Into the text field, on to the button, and press it.
    tree.display().typeInto(window, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(tree, "GET", QStringLiteral("/browser/")).value(QStringLiteral("title")).toString(),
                              QStringLiteral("Vorn: окно поста browser, заметок: 1"), kWebMs);
}

QTEST_GUILESS_MAIN(tst_DesktopSample)
#include "tst_desktopsample.moc"
