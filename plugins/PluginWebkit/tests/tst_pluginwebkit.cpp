// Browser windows of the web view plug-in in the real desktop edition on an
// X display of the test's own: names and captions, what the host's pages
// and other pages reach, the login dialog of a page that asks for one; and
// the console edition, which refuses windows and serves on.

#include <QImage>
#include <QtTest>

#include <csignal>

#include "guitree.h"
#include "pagepeer.h"
#include "servicetree.h"
#include "trayicon.h"

namespace {

constexpr int kWebMs = 90000;
const char kPlugin[] = "libVornPluginWebkit.so";
const char kUser[] = "kassir";
const char kPassword[] = "Pw-7off-the-log";
// A halt from the post's own script: the post cannot end while that script
// runs, so the halt waits timeout_end for it, here the shortest.
const char kHaltFromScript[] = "server.timeout_end = 1000; server.halt();";

// The post "main" of the tree with the plug-in's object in `wk`, every log
// level passing, then the rest of the script.
void addWebkitPost(GuiTree& tree, const QString& rest, const QString& cmdScript = QString())
{
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("server.logTrsh = 9;\n"
                                "post.install('QSize');\n"
                                "var wk = post.loadPlugin('PluginWebkit');\n")
                     + rest,
                 cmdScript);
}

// What a page sees of the three objects, in its title once the bootstrap ran
// and the channel had time to connect; a page that reached the post also
// writes into its log. A page the host gave no channel is alone at once: a
// hidden page's timers tick but once a second.
const char kProbePage[] = "<html><body><script>function seen() { return [typeof server.http_port, typeof jsext.crc16,"
                          " typeof post.log].join(' '); }\n"
                          "var tries = 0, t = setInterval(function () {\n"
                          "  if (typeof post.log === 'function') { clearInterval(t); post.log('i', 'page wrote ' + seen());"
                          " document.title = 'reached ' + seen(); }\n"
                          "  else if (!(window.qt && qt.webChannelTransport) || ++tries === 30) { clearInterval(t);"
                          " document.title = 'alone ' + seen(); }\n"
                          "}, 100);</script></body></html>";

// A script that opens a window for each [name, address] of the list and
// logs "name: title" for each title its page sets.
QString probeWindows(const QString& pages)
{
    return pages + QStringLiteral(".forEach(function (page) {\n"
                                  "  var w = wk.newBrowser(scriptEngine);\n"
                                  "  w.titleChanged.connect(function (t) { post.log('i', page[0] + ': ' + t); });\n"
                                  "  w.url = page[1];\n"
                                  "});\n");
}

bool near(QRgb pixel, QRgb expected)
{
    return qAbs(qRed(pixel) - qRed(expected)) < 40 && qAbs(qGreen(pixel) - qGreen(expected)) < 40
        && qAbs(qBlue(pixel) - qBlue(expected)) < 40;
}

// An extended regular expression, as xdotool searches, for exactly the text.
QString exactTitle(const QString& caption)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : caption) {
        if (QStringLiteral(".^$*+?()[]{}|\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

} // namespace

class TstPluginWebkit : public QObject
{
    Q_OBJECT
private slots:
    void windowsNamedCaptionedAndForgotten();
    void hostPageReachesServerAndPost();
    void listedOriginReachesServerAndPost();
    void failedLoadStillRunsTheBootstrap();
    void loginDialogAnswersThePage_data();
    void loginDialogAnswersThePage();
    void haltWithOpenWindowsEndsCleanly();
    void reloadWithOpenWindowsEndsThem_data();
    void reloadWithOpenWindowsEndsThem();
    void trayRestartWithAWindowShown();
    void consoleEditionRefusesWindows();
    void samplePostCalledByItsPage();
};

// Names count the windows alive; a destroyed window leaves the list, so a
// later one takes a name again. The caption carries the plug-in's build and
// the title written; the inner view fills the window.
void TstPluginWebkit::windowsNamedCaptionedAndForgotten()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    addWebkitPost(
        tree,
        QStringLiteral("var a = wk.newBrowser(scriptEngine), b = wk.newBrowser(scriptEngine), c, d;\n"
                       "post.log('i', 'names ' + a.objectName + ' ' + b.objectName + ' without engine '\n"
                       "         + (wk.newBrowser() === undefined) + ' ' + (wk.newBrowser(post) === undefined));\n"
                       "a.destroyWebView(); a.destroyWebView();\n"),
        // Each step waits until the windows before it are gone, and then
        // gives the same answer however often it is asked.
        QStringLiteral("function gone(w) { try { w.objectName; return false; } catch (e) { return true; } }\n"
                       "var done = {};\n"
                       "var steps = {\n"
                       "  third: function () {\n"
                       "    if (!gone(a)) return 'waiting';\n"
                       "    c = wk.newBrowser(scriptEngine);\n"
                       "    b.deleteLater(); c.destroyWebView();\n"
                       "    return 'third ' + c.objectName;\n"
                       "  },\n"
                       "  last: function () {\n"
                       "    if (!gone(b) || !gone(c)) return 'waiting';\n"
                       "    d = wk.newBrowser(scriptEngine);\n"
                       "    d.loadFinished.connect(function (ok) { post.log('i', 'loaded ' + ok + ' title ' + d.title); });\n"
                       "    d.title = 'Help';\n"
                       "    d.size = new QSize(400, 300);\n"
                       "    d.show();\n"
                       "    d.url = 'data:text/html;charset=utf-8,<title>Page</title><body style=\"background:%2300ff00\"></body>';\n"
                       "    return 'last ' + d.objectName;\n"
                       "  },\n"
                       "  untitled: function () { d.title = ''; return 'untitled ' + d.title; }\n"
                       "};\n"
                       "function ans(http) {\n"
                       "  var name = http.pathFirst;\n"
                       "  if (!done[name] || done[name] === 'waiting') done[name] = steps[name]();\n"
                       "  http.respPlainText(done[name]);\n"
                       "}\n"));
    QVERIFY(tree.start());
    QVERIFY2(tree.output().contains(QStringLiteral("names vorn_webview_1 vorn_webview_2 without engine true true")),
             qPrintable(tree.output().right(2000)));
    QVERIFY(tree.output().contains(QStringLiteral("вызвать можно только как newBrowser(scriptEngine)")));
    const auto step = [&tree](const char* name) { return GuiTree::bodyOf(tree.get(QStringLiteral("/main/") + QLatin1String(name))); };
    QTRY_COMPARE_WITH_TIMEOUT(step("third"), QByteArray("third vorn_webview_2"), kWebMs);
    QTRY_COMPARE_WITH_TIMEOUT(step("last"), QByteArray("last vorn_webview_1"), kWebMs);
    QVERIFY2(tree.waitFor(QStringLiteral("loaded true title Page"), kWebMs), qPrintable(tree.output().right(2000)));

    const qulonglong window = tree.display().waitForWindow(exactTitle(QStringLiteral("Vorn v.2.9.1.1106: Help")));
    QVERIFY(window != 0);
    const QRect frame = tree.display().geometry(window);
    QCOMPARE(frame.size(), QSize(400, 300));
    for (const QPoint& corner : {frame.topLeft() + QPoint(2, 2), frame.bottomRight() - QPoint(2, 2)})
        QTRY_VERIFY_WITH_TIMEOUT(near(tree.display().screenshot().pixel(corner), qRgb(0, 255, 0)), kWebMs);

    // An empty title leaves the colon out; reading gives the page's title.
    QCOMPARE(step("untitled"), QByteArray("untitled Page"));
    QTRY_COMPARE(tree.display().xdotool({QStringLiteral("getwindowname"), QString::number(window)}),
                 QStringLiteral("Vorn v.2.9.1.1106"));
}

// The host's own page gets `server`, `jsext` and `post` over the web
// channel and writes into the post's log; the same page from another
// loopback port gets empty objects.
void TstPluginWebkit::hostPageReachesServerAndPost()
{
    PagePeer foreign(kProbePage);
    QVERIFY(foreign.start());
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    QVERIFY(tree.writeFile(QStringLiteral("stat/probe.html"), kProbePage));
    addWebkitPost(tree, probeWindows(QStringLiteral("[['own', 'http://127.0.0.1:' + server.http_port + '/probe.html'],\n"
                                                    " ['other', 'http://127.0.0.1:%1/probe.html']]")
                                         .arg(foreign.serverPort())));
    QVERIFY(tree.start());
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(QStringLiteral("own: reached number function function")),
                              qPrintable(tree.output().right(2000)), kWebMs);
    QVERIFY(tree.output().contains(QStringLiteral("page wrote number function function")));
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(QStringLiteral("other: alone undefined undefined undefined")),
                              qPrintable(tree.output().right(2000)), kWebMs);
    QCOMPARE(tree.output().count(QStringLiteral("page wrote")), 1);
}

// A foreign origin that the server's `webChannelOrigins` lists gets the
// objects as the host's own pages do; an unlisted one beside it, nothing.
void TstPluginWebkit::listedOriginReachesServerAndPost()
{
    PagePeer listed(kProbePage);
    PagePeer unlisted(kProbePage);
    QVERIFY(listed.start());
    QVERIFY(unlisted.start());
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    tree.setServerAttributes(QStringLiteral("webChannelOrigins=\"http://localhost:1, http://127.0.0.1:%1\"")
                                 .arg(listed.serverPort()));
    addWebkitPost(tree, probeWindows(QStringLiteral("[['listed', 'http://127.0.0.1:%1/probe.html'],\n"
                                                    " ['foreign', 'http://127.0.0.1:%2/probe.html']]")
                                         .arg(listed.serverPort())
                                         .arg(unlisted.serverPort())));
    QVERIFY(tree.start());
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(QStringLiteral("listed: reached number function function")),
                              qPrintable(tree.output().right(2000)), kWebMs);
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(QStringLiteral("foreign: alone undefined undefined undefined")),
                              qPrintable(tree.output().right(2000)), kWebMs);
    QCOMPARE(tree.output().count(QStringLiteral("page wrote number function function")), 1);
}

// The bootstrap runs after every load the page finishes, a failed one too;
// a script's own call of the slot runs nothing and only says so. The
// diagnostic lines go to Qt's message output, kept on standard error here.
void TstPluginWebkit::failedLoadStillRunsTheBootstrap()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    tree.setEnv(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    addWebkitPost(tree, QStringLiteral("var w = wk.newBrowser(scriptEngine);\n"
                                       "w.loadFinished.connect(function (ok) {\n"
                                       "  post.log('i', 'load ok ' + ok);\n"
                                       "  w.populateJSWindowObject();\n"
                                       "});\n"
                                       "w.url = 'http://127.0.0.1:0/';\n"));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("load ok false"), kWebMs), qPrintable(tree.output().right(2000)));
    for (const char* line : {"runJavaScript", "page is empty"})
        QVERIFY2(tree.waitFor(QStringLiteral("~~~~ populateJSWindowObject\\s+===================== ") + QLatin1String(line)),
                 qPrintable(tree.output().right(2000)));
}

// A page that asks for a Basic login opens the login dialog with the
// plug-in's build in its title. Ok hands the name and password to the page,
// which loads with them; Escape refuses, and the page never gets them. The
// password shows neither in the program's output nor in its log.
void TstPluginWebkit::loginDialogAnswersThePage_data()
{
    QTest::addColumn<QString>("lastKey");
    QTest::addColumn<QByteArray>("credentials");
    QTest::newRow("Ok") << "Return" << "Basic " + QByteArray(kUser).append(':').append(kPassword).toBase64();
    QTest::newRow("Escape") << "Escape" << QByteArray();
}

void TstPluginWebkit::loginDialogAnswersThePage()
{
    QFETCH(QString, lastKey);
    QFETCH(QByteArray, credentials);
    PagePeer guarded("<html><head><title>authorized</title></head><body>ok</body></html>", "vorn");
    QVERIFY(guarded.start());
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    addWebkitPost(tree, QStringLiteral("var v = wk.newBrowser(scriptEngine);\n"
                                       "v.loadFinished.connect(function (ok) { post.log('i', 'finished ' + v.title); });\n"
                                       "v.title = 'Login';\n"
                                       "v.show();\n"
                                       "v.url = 'http://127.0.0.1:%1/secret';\n")
                            .arg(guarded.serverPort()));
    QVERIFY(tree.start());
    XvfbDisplay& display = tree.display();
    // The peer answers only while this thread runs its event loop.
    const QString title = exactTitle(QStringLiteral("Vorn v.2.9.1.1106: Авторизация"));
    qulonglong dialog = 0;
    QTRY_VERIFY2_WITH_TIMEOUT((dialog = display.waitForWindow(title, 200)) != 0, qPrintable(tree.output().right(2000)),
                              kWebMs);
    display.typeInto(dialog, {});
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QLatin1String(kUser)});
    display.typeInto(dialog, {QStringLiteral("Tab")});
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QLatin1String(kPassword)});
    display.typeInto(dialog, {lastKey});
    if (credentials.isEmpty()) {
        // Refused: the dialog goes and the page never gets the login.
        QTRY_VERIFY_WITH_TIMEOUT(display.waitForWindow(title, 200) == 0, kWebMs);
        QVERIFY(!guarded.authorizations().isEmpty());
        for (const QByteArray& sent : guarded.authorizations())
            QVERIFY2(sent.isEmpty(), sent.constData());
        QVERIFY(!tree.output().contains(QStringLiteral("finished authorized")));
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(QStringLiteral("finished authorized")),
                                  qPrintable(tree.output().right(2000)), kWebMs);
        QCOMPARE(guarded.authorizations().last(), credentials);
    }
    const QString logged = tree.output() + tree.install().todayLog();
    QVERIFY(logged.contains(QStringLiteral("newBrowser")));
    QVERIFY(!logged.contains(QLatin1String(kPassword)));
    QVERIFY(credentials.isEmpty() || !logged.contains(QString::fromLatin1(credentials.mid(6))));
}

// The post deletes its windows when the host halts, a shown one on a page
// linked to the post among them: the program ends normally.
void TstPluginWebkit::haltWithOpenWindowsEndsCleanly()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    QVERIFY(tree.writeFile(QStringLiteral("stat/linked.html"),
                           "<html><body><script>var t = setInterval(function () { if (typeof post.log === 'function') {"
                           " clearInterval(t); post.log('i', 'linked'); } }, 100);</script></body></html>"));
    addWebkitPost(tree, QStringLiteral("var shown = wk.newBrowser(scriptEngine), hidden = wk.newBrowser(scriptEngine);\n"
                                       "shown.url = 'http://127.0.0.1:' + server.http_port + '/linked.html';\n"
                                       "shown.show();\n"),
                  QStringLiteral("function ans(http) { http.respPlainText('halting'); server.singleShot(100, function () {"
                                 " %1 }); }\n")
                      .arg(QLatin1String(kHaltFromScript)));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("linked"), kWebMs), qPrintable(tree.output().right(2000)));
    QCOMPARE(GuiTree::bodyOf(tree.get(QStringLiteral("/main/"))), QByteArray("halting"));
    QVERIFY(tree.waitForExit(kWebMs));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
}

void TstPluginWebkit::reloadWithOpenWindowsEndsThem_data()
{
    QTest::addColumn<QString>("ask");
    QTest::newRow("by the command") << QStringLiteral("reload");
    QTest::newRow("by the page's call") << QStringLiteral("pagereload");
}

// The host's reload, asked for by a command or by the window's own page
// through `server`, with the window open on a page that calls the post: the
// old post's window goes with its engine, so its page calls no more into
// it; the new post's window works and closes, and the program ends normally.
void TstPluginWebkit::reloadWithOpenWindowsEndsThem()
{
    QFETCH(QString, ask);
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    QVERIFY(tree.writeFile(QStringLiteral("stat/ticking.html"),
                           "<html><body><script>var asked = false; setInterval(function () { if (typeof post.log !== 'function') return;"
                           " post.log('i', 'tick ' + server.http_port);"
                           " if (location.hash === '#reload' && !asked) { asked = true; server.restart(); } }, 100);"
                           "</script></body></html>"));
    addWebkitPost(tree, QStringLiteral("var w = wk.newBrowser(scriptEngine);\n"
                                       "w.title = 'Ticking';\n"
                                       "w.url = 'http://127.0.0.1:' + server.http_port + '/ticking.html';\n"
                                       "w.show();\n"
                                       "post.log('i', 'post started');\n"),
                  QStringLiteral("var steps = { reload: function () { server.restart(); }, pagereload: function () { w.url += '#reload'; },\n"
                                 "              close: function () { w.destroyWebView(); },\n"
                                 "              halt: function () { %1 } };\n"
                                 "function ans(http) { var step = steps[http.pathFirst]; http.respPlainText(http.pathFirst);\n"
                                 "  server.singleShot(100, step); }\n")
                      .arg(QLatin1String(kHaltFromScript)));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("tick "), kWebMs), qPrintable(tree.output().right(2000)));
    const auto step = [&tree](const char* name) { return GuiTree::bodyOf(tree.get(QStringLiteral("/main/") + QLatin1String(name))); };
    QCOMPARE(GuiTree::bodyOf(tree.get(QStringLiteral("/main/") + ask)), ask.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(tree.output().count(QStringLiteral("post started")), 2, kWebMs);
    const int ticksAtReload = tree.output().count(QStringLiteral("tick "));
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().count(QStringLiteral("tick ")) > ticksAtReload + 5,
                              qPrintable(tree.output().right(2000)), kWebMs);
    const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             exactTitle(QStringLiteral("Vorn v.2.9.1.1106: Ticking"))};
    QTRY_COMPARE_WITH_TIMEOUT(tree.display().xdotool(search).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1, kWebMs);
    QCOMPARE(step("close"), QByteArray("close"));
    QTRY_VERIFY_WITH_TIMEOUT(tree.display().xdotool(search).isEmpty(), kWebMs);
    QCOMPARE(step("halt"), QByteArray("halt"));
    QVERIFY2(tree.waitForExit(kWebMs), qPrintable(tree.output().right(2000)));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
}

// "Перегрузить" from the tray menu while a browser window is shown: the
// question comes, and on Yes the posts run again with their window. The
// window may lie over the tray's emulation; the user moves it aside first.
void TstPluginWebkit::trayRestartWithAWindowShown()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    addWebkitPost(tree, QStringLiteral("var w = wk.newBrowser(scriptEngine);\n"
                                       "w.title = 'Shown';\n"
                                       "w.loadFinished.connect(function (ok) { post.log('i', 'window loaded ' + ok); });\n"
                                       "w.url = 'data:text/html,<body>shown</body>';\n"
                                       "w.show();\n"));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("window loaded true"), kWebMs), qPrintable(tree.output().right(2000)));
    XvfbDisplay& display = tree.display();
    const QString caption = exactTitle(QStringLiteral("Vorn v.2.9.1.1106: Shown"));
    const qulonglong window = display.waitForWindow(caption);
    QVERIFY(window != 0);
    const qulonglong emulation = TrayIcon::window(display);
    QVERIFY(emulation != 0);
    const QPoint aside = display.geometry(emulation).bottomRight() + QPoint(100, 100);
    display.xdotool({QStringLiteral("windowmove"), QString::number(window), QString::number(aside.x()),
                     QString::number(aside.y())});
    QTRY_COMPARE_WITH_TIMEOUT(display.geometry(window).topLeft(), aside, kWebMs);

    const qulonglong menu = TrayIcon::openMenu(display, emulation);
    QVERIFY(menu != 0);
    QVERIFY(TrayIcon::clickItemFromBottom(display, menu, 1));
    const qulonglong box = display.waitForWindow(QStringLiteral("^Vorn: Подтвердите перегрузку$"), kWebMs);
    QVERIFY2(box != 0, qPrintable(tree.output().right(2000)));
    display.typeInto(box, {QStringLiteral("alt+y")});
    QTRY_COMPARE_WITH_TIMEOUT(tree.output().count(QStringLiteral("window loaded true")), 2, kWebMs);
    QVERIFY(display.waitForWindow(caption, kWebMs) != 0);
    QVERIFY(tree.install().stop());
}

// The service edition has no widgets: the plug-in loads, refuses a window
// with a line saying why, and the post serves on.
void TstPluginWebkit::consoleEditionRefusesWindows()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("function ans(http) {\n"
                                "  http.respPlainText(wk.objectName + ' ' + (wk.newBrowser(scriptEngine) === undefined));\n"
                                "}\n"));
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("init.js"),
                             QStringLiteral("var wk = post.loadPlugin('PluginWebkit');\n")));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/main/"))), QByteArray("pluginWebkit true"));
    QVERIFY2(tree.waitFor(QStringLiteral("окна браузера есть только в настольной редакции")), qPrintable(tree.output()));
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/main/"))), QByteArray("pluginWebkit true"));
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
}

// The sample post as a user starts it in the desktop edition: its window
// shows the host's page, which gets the post over the web channel; the
// page's button writes a note into the post.
void TstPluginWebkit::samplePostCalledByItsPage()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QLatin1String(kPlugin)}));
    const auto sample = [](const QString& file) {
        QFile source(QStringLiteral(VORN_SAMPLE_DIR "/") + file);
        return source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    };
    for (const QString& file : {QStringLiteral("stuff/common/helpers.js"), QStringLiteral("stat/browser.html")})
        QVERIFY(tree.writeFile(file, sample(file)));
    tree.addPost(QStringLiteral("browser"), QString::fromUtf8(sample(QStringLiteral("stuff/browser/init.js"))),
                 QString::fromUtf8(sample(QStringLiteral("stuff/browser/cmd.js"))));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("окно браузера: загружена http://127.0.0.1:%1/browser.html").arg(tree.httpPort()),
                          kWebMs),
             qPrintable(tree.output().right(2000)));
    const qulonglong window = tree.display().waitForWindow(exactTitle(QStringLiteral("Vorn v.2.9.1.1106: Help")));
    QVERIFY(window != 0);
    QByteArray state;
    QTRY_VERIFY2_WITH_TIMEOUT((state = GuiTree::bodyOf(tree.get(QStringLiteral("/browser/"))))
                                  .contains("\"title\":\"Vorn: окно поста browser\""),
                              state.constData(), kWebMs);
    QVERIFY(state.contains("\"visible\":true"));
    // Into the text field, on to the button, and press it.
    tree.display().typeInto(window, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QVERIFY2(tree.waitFor(QStringLiteral("страница: Привет от страницы"), kWebMs), qPrintable(tree.output().right(2000)));
}

QTEST_GUILESS_MAIN(TstPluginWebkit)
#include "tst_pluginwebkit.moc"
