// The GUI objects scripts make in the desktop edition, read back from the
// screen: a popup window, a Designer form and web views.

#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "guitree.h"

namespace {

// Upper bound in milliseconds for a window to appear or a pixel to take its colour. The QTRY
// macros stop polling as soon as their condition holds, so a large value slows only a failing run.
constexpr int kShotMs = 30000;
constexpr int kWebMs = 90000;

// The tests depend on the names in this form: scripts reach the children as `form.box` and
// `form.box.ok`, the style sheet selects `QWidget#Form`, and the window is found by its title. The
// layout's margin keeps the group box off the edge, so the form's own background shows at the
// corner that is sampled.
const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>160</height></rect></property>
  <property name="windowTitle"><string>Форма</string></property>
  <layout class="QVBoxLayout" name="layout">
   <item>
    <widget class="QGroupBox" name="box">
     <layout class="QHBoxLayout" name="boxLayout">
      <item><widget class="QPushButton" name="ok"><property name="text"><string>OK</string></property></widget></item>
     </layout>
    </widget>
   </item>
  </layout>
 </widget>
</ui>
)";

// Compares two colours channel by channel and ignores alpha. Each difference must be below 40,
// which allows for JPEG loss: against yellow (255, 255, 0) a pixel (250, 248, 30) passes, while
// (255, 255, 40) fails on blue alone.
bool near(QRgb pixel, QRgb expected)
{
    return qAbs(qRed(pixel) - qRed(expected)) < 40 && qAbs(qGreen(pixel) - qGreen(expected)) < 40
        && qAbs(qBlue(pixel) - qBlue(expected)) < 40;
}

// The post "main" with the test form loaded into `form` by `ui`, then the
// rest of the script.
bool addFormPost(GuiTree& tree, const QString& rest)
{
    // The form has to be on disk before the program runs the script that loads it; a failed write
    // makes the caller's QVERIFY stop the test.
    if (!tree.writeFile(QStringLiteral("stuff/main/form.ui"), kForm))
        return false;
    // `rest` is appended after arg() has filled in the path, so a percent sign in it is never
    // taken for a placeholder. It can use the script variables `ui` and `form` declared here.
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.install('QVORNUi');\n"
                                                        "var ui = new Ui();\n"
                                                        "var form = ui.ui_load('%1');\n")
                                                 .arg(tree.install().path(QStringLiteral("stuff/main/form.ui")))
                                             + rest);
    return true;
}

} // namespace

// Each test builds a GuiTree of its own, puts its files and its post in place, and only then
// starts the program, because the post's script runs at start. Results come back in two ways:
// lines the script logs, read from the program's output, and what the X display shows. No state
// passes from one test to the next, so their order does not matter.
class TstGuiObjects : public QObject
{
    Q_OBJECT
private slots:
    void popupCentredWithItsChild();
    void popupScreenByEachKind();
    void formLoadedByName();
    void deletedObjectsAreNotDeletedAgain();
    void hostPageReachesServerAndPost();
    void pageGetsTheValueOfPostEval();
    void canvasAnsweredAsJpeg();
    void twoPluginsBesideTheWidgets();
};

void TstGuiObjects::popupCentredWithItsChild()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // Equal minimum and maximum sizes pin the window to 200x120. The green child at (50, 30) of
    // 100x60 has its middle at (100, 60), the middle of the window, so the centre pixel shows
    // whether the child is painted. The handler is connected before softShow so that no finish is
    // missed.
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.install('QVORNWidget'); post.install('QWidget');\n"
                                "var w = new QVORNWidget();\n"
                                "w.windowTitle = 'Всплывающее окно';\n"
                                "w.minimumWidth = 200; w.maximumWidth = 200; w.minimumHeight = 120; w.maximumHeight = 120;\n"
                                "var child = new QWidget(w);\n"
                                "child.styleSheet = 'background: #00ff00';\n"
                                "child.geometry = new QRect(50, 30, 100, 60);\n"
                                "var finishes = 0;\n"
                                "w.window_opacityFinish.connect(function() { finishes++; post.log('i', 'finish ' + finishes); });\n"
                                "w.setTypeWindow('Tool|WindowStaysOnTopHint');\n"
                                "w.setWindowToCenter();\n"
                                "w.softShow(300);\n"));
    QVERIFY(tree.start());
    // The script numbers the finishes, so this line appears only at the second one; a single
    // softShow is expected to give two. The window is measured after that.
    QVERIFY(tree.waitFor(QStringLiteral("finish 2")));
    const qulonglong window = tree.display().waitForWindow(QStringLiteral("Всплывающее окно"), kShotMs);
    QVERIFY(window != 0);
    const QRect frame = tree.display().geometry(window);
    QCOMPARE(frame.size(), QSize(200, 120));
    const QString type = tree.display().properties(
        window, {QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_STATE")});
    // On X11 Qt turns the Tool window type into the utility type and WindowStaysOnTopHint into the
    // "above" state, so these two properties show that both parts of the
    // 'Tool|WindowStaysOnTopHint' text took effect.
    QVERIFY2(type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")), qPrintable(type));
    QVERIFY2(type.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(type));
    // The tolerance covers integer rounding in QRect::center(). On an 800x600 screen a 200x120
    // window at (300, 240) has its centre at (399, 299), a distance of 2 from (400, 300).
    QVERIFY((frame.center() - QPoint(XvfbDisplay::kWidth / 2, XvfbDisplay::kHeight / 2)).manhattanLength() <= 4);
    // Painting is asynchronous, so each poll takes a new screenshot instead of judging a single
    // early one.
    QTRY_VERIFY_WITH_TIMEOUT(near(tree.display().screenshot().pixel(frame.center()), qRgb(0, 255, 0)), kShotMs);
}

// The popup's screen query takes a screen number, a widget, a point or
// nothing through one member; on the one screen of the display each names
// its area, and a point off every screen none.
void TstGuiObjects::popupScreenByEachKind()
{
    // Each row pairs a script expression with the area it must give. A screen number past the
    // last, 5, still gives the whole screen, whereas a point outside gives an empty rectangle
    // rather than an error.
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("w.availableGeometry()"), QStringLiteral("0,0 800x600")},
        {QStringLiteral("w.availableGeometry(0)"), QStringLiteral("0,0 800x600")},
        {QStringLiteral("w.availableGeometry(5)"), QStringLiteral("0,0 800x600")},
        {QStringLiteral("w.availableGeometry(w)"), QStringLiteral("0,0 800x600")},
        {QStringLiteral("w.availableGeometry(new QPoint(10, 20))"), QStringLiteral("0,0 800x600")},
        {QStringLiteral("w.availableGeometry(new QPoint(5000, 20))"), QStringLiteral("0,0 0x0")},
    };
    // `area` flattens a rectangle into text such as "0,0 800x600", the form used in the second
    // column of the rows.
    QString script = QStringLiteral("post.install('QVORNWidget');\nvar w = new QVORNWidget();\n"
                                    "function area(r) { return r.x + ',' + r.y + ' ' + r.width + 'x' + r.height; }\n");
    // Each expression has its own try, so one that throws logs the error under its index and the
    // later rows still run. The first arg() fills both %1 marks with the index, the second puts
    // the expression in place of %2.
    for (int i = 0; i < rows.size(); ++i)
        script += QStringLiteral("try { post.log('i', 'area %1 ' + area(%2)); }"
                                 " catch (e) { post.log('i', 'area %1 ' + e); }\n")
                      .arg(i)
                      .arg(rows.at(i).first);
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), script + QStringLiteral("post.log('i', 'areas done');\n"));
    QVERIFY(tree.start());
    // Logged after the last row, so every row has had its turn once this line is there.
    QVERIFY2(tree.waitFor(QStringLiteral("areas done")), qPrintable(tree.output().right(2000)));
    for (int i = 0; i < rows.size(); ++i) {
        const QString line = QStringLiteral("area %1 %2").arg(i).arg(rows.at(i).second);
        // The failure message begins with the expression, since the index in the output does not
        // tell which call went wrong.
        QVERIFY2(tree.output().contains(line),
                 qPrintable(rows.at(i).first + QStringLiteral(": ") + tree.output().right(2000)));
    }
}

void TstGuiObjects::formLoadedByName()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // The line breaks of the form's structure become '#' so that it stays on one log line and can
    // be matched as a whole. The two failing lookups differ: findElem gives null for an unknown
    // name, ui_load gives undefined for a file that is not there.
    QVERIFY(addFormPost(
        tree, QStringLiteral("post.log('i', 'children ' + (form.box !== undefined) + ' ' + (form.box.ok !== undefined));\n"
                             "post.log('i', 'struct ' + ui.getStructForm(form).replace(/\\n/g, '#'));\n"
                             "post.log('i', 'found ' + ui.findElem(form, 'ok').objectName + ' ' + (ui.findElem(form, 'nothing') === null));\n"
                             "post.log('i', 'missing ' + (ui.ui_load('nothing.ui') === undefined));\n"
                             "form.styleSheet = 'QWidget#Form { background: #0000ff }';\n"
                             "form.show();\n")));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("children true true")));
    QVERIFY(tree.output().contains(QStringLiteral("struct |#(QGroupBox)         Form.box")));
    QVERIFY(tree.output().contains(QStringLiteral("found ok true")));
    QVERIFY(tree.output().contains(QStringLiteral("missing true")));
    const qulonglong window = tree.display().waitForWindow(QStringLiteral("Форма"), kShotMs);
    QVERIFY(window != 0);
    // The bottom corner: the tray's emulation, on top, may lie over the other.
    const QRect frame = tree.display().geometry(window);
    // Three pixels in from the corner is still within the layout's margin: for the 240x160 form
    // that is the point (236, 156), where only the blue background of the form itself can show.
    QTRY_VERIFY_WITH_TIMEOUT(
        near(tree.display().screenshot().pixel(frame.bottomRight() - QPoint(3, 3)), qRgb(0, 0, 255)), kShotMs);
}

// Objects a script deleted leave the post's list: the halt that follows
// deletes nothing twice and the program ends normally. The halt comes from
// the post's own script, so the post cannot end before timeout_end, here the
// shortest.
void TstGuiObjects::deletedObjectsAreNotDeletedAgain()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // The two objects come from different makers, the form from the loader and the button from
    // `new`, and both must be deletable through deleteElem. The halt runs 300 ms later from a
    // timer, after the script that deleted them has returned.
    QVERIFY(addFormPost(tree, QStringLiteral("post.install('QPushButton');\n"
                                             "var button = new QPushButton();\n"
                                             "post.log('i', 'deleted ' + ui.deleteElem(form) + ' ' + "
                                             "ui.deleteElem(button));\n"
                                             "server.singleShot(300, function () { server.timeout_end = 1000; server.halt(); });\n")));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("deleted true true")));
    QVERIFY(tree.waitForExit());
    // A second deletion would typically crash the program, which QProcess reports as CrashExit;
    // the exit code means something only after a normal exit.
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
}

// The host's own page gets `server` and `post` over the web channel; a page
// of another loopback port gets empty objects.
void TstGuiObjects::hostPageReachesServerAndPost()
{
    // Port 0 lets the system pick a free port; the script gets the chosen number through
    // serverPort().
    QTcpServer foreign;
    QVERIFY(foreign.listen(QHostAddress::LocalHost, 0));
    connect(&foreign, &QTcpServer::newConnection, &foreign, [&foreign] {
        QTcpSocket* socket = foreign.nextPendingConnection();
        // The request is read and dropped, and every connection gets the same page whatever path
        // it asks for.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The title is set after 1.5 seconds to give a channel time to come up. `typeof
            // post.eval` yields 'undefined' only if `post` itself exists; without the object the
            // script would throw and the title would never change.
            const QByteArray page = "<html><body><script>setTimeout(function(){ document.title = 'foreign ' + "
                                    "(typeof post.eval); }, 1500);</script></body></html>";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            // The socket closes only after the bytes still waiting have been written, so the page
            // is not cut short.
            socket->disconnectFromHost();
        });
    });
    GuiTree tree;
    QVERIFY(tree.isReady());
    // The channel comes up some time after the page, so the page polls every 100 ms. It clears the
    // timer before calling, so the post logs once. The log line shows the way from page to post,
    // the port in the title the way back.
    QVERIFY(tree.writeFile(QStringLiteral("stat/page.html"),
                           "<html><body><script>var t = setInterval(function(){ if (typeof post.eval === 'function') {"
                           " clearInterval(t); post.eval(\"post.log('i', 'page reached post')\");"
                           " document.title = 'host ' + server.http_port; } }, 100);</script></body></html>"));
    // titleChanged is connected before the address is set, so no title is missed. The tag tells
    // the two views apart in the log.
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.install('QWebView'); post.install('QUrl');\n"
                                "function open(address, tag) {\n"
                                "  var v = new WebView();\n"
                                "  v.titleChanged.connect(function(t) { post.log('i', tag + ' title ' + t); });\n"
                                "  v.url = new QUrl(address);\n"
                                "  return v;\n"
                                "}\n"
                                "var host = open('http://127.0.0.1:' + server.http_port + '/page.html', 'host');\n"
                                "var other = open('http://127.0.0.1:%1/', 'foreign');\n")
                     .arg(foreign.serverPort()));
    QVERIFY(tree.start());
    // The QTRY macros keep this process's event loop running, which the foreign server needs in
    // order to accept its connection and answer.
    QTRY_VERIFY_WITH_TIMEOUT(tree.output().contains(QStringLiteral("page reached post")), kWebMs);
    // The first "host" is the view's tag, the second comes from the page's title, followed by the
    // port the page read from `server`.
    QTRY_VERIFY_WITH_TIMEOUT(tree.output().contains(QStringLiteral("host title host %1").arg(tree.httpPort())), kWebMs);
    QTRY_VERIFY_WITH_TIMEOUT(tree.output().contains(QStringLiteral("foreign title foreign undefined")), kWebMs);
}

// A page's call of post.eval over the web channel hands its callback the
// value the script gave: a text, a number, an object, null.
void TstGuiObjects::pageGetsTheValueOfPostEval()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // `next` sends one script at a time and takes the following one in the callback, so the values
    // in `got` keep the order of the scripts. Once the list is empty the title carries them all
    // out as JSON.
    QVERIFY(tree.writeFile(QStringLiteral("stat/eval.html"),
                           "<html><body><script>\n"
                           "var got = [];\n"
                           "function next(scripts) {\n"
                           "  if (!scripts.length) { document.title = 'got ' + JSON.stringify(got); return; }\n"
                           "  post.eval(scripts.shift(), function (value) { got.push(value); next(scripts); });\n"
                           "}\n"
                           "var t = setInterval(function () {\n"
                           "  if (typeof post.eval !== 'function') return;\n"
                           "  clearInterval(t);\n"
                           "  next([\"'текст ' + post.postName\", '6 * 7', \"({n: 1, list: ['a', true]})\", 'null']);\n"
                           "}, 100);\n"
                           "</script></body></html>"));
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.install('QWebView'); post.install('QUrl');\n"
                                "var view = new WebView();\n"
                                "view.titleChanged.connect(function (t) { post.log('i', 'title ' + t); });\n"
                                "view.url = new QUrl('http://127.0.0.1:' + server.http_port + '/eval.html');\n"));
    QVERIFY(tree.start());
    // JSON keeps the types visible: 42 has no quotes because it stays a number. The comparison is
    // textual, so key order counts: `list` is expected before `n` although the script writes `n`
    // first.
    const QString got = QStringLiteral("title got [\"текст main\",42,{\"list\":[\"a\",true],\"n\":1},null]");
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(got), qPrintable(tree.output().right(1000)), kWebMs);
}

// A post answers its canvas as JPEG: yellow with a black diagonal from the
// top-left corner. The bytes a script holds do not change with the canvas.
void TstGuiObjects::canvasAnsweredAsJpeg()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // The script keeps the bytes in `first` and their length in `size`, then shrinks the canvas to
    // 0x0. The new data must be empty while `first` keeps its length, and `first` is what is sent
    // as the answer.
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.install('QVORKPainter');\n"),
                 QStringLiteral("function ans(http) {\n"
                                "    var canvas = new Painter();\n"
                                "    canvas.setResolution(64, 48);\n"
                                "    var first = canvas.data();\n"
                                "    var size = first.length;\n"
                                "    canvas.setResolution(0, 0);\n"
                                "    post.log('i', 'kept ' + (first.length == size) + ' empty ' + canvas.data().length);\n"
                                "    http.setBody(first);\n"
                                "    http.setHeader('Content-Type: image/jpeg\\r\\n');\n"
                                "}\n"));
    QVERIFY(tree.start());
    // If the body cannot be decoded the image is null, and the size comparison below fails.
    const QImage image = QImage::fromData(GuiTree::bodyOf(tree.get(QStringLiteral("/main/canvas"))), "JPEG");
    QVERIFY(tree.output().contains(QStringLiteral("kept true empty 0")));
    QCOMPARE(image.size(), QSize(64, 48));
    // (60, 4) and (4, 44) lie in the two corners the diagonal does not touch, one on either side
    // of it.
    QVERIFY(near(image.pixel(60, 4), qRgb(255, 255, 0)));
    QVERIFY(near(image.pixel(4, 44), qRgb(255, 255, 0)));
    // (32, 24) is the middle of the picture, on the diagonal. Yellow has a qGray of 215 and black
    // 0, so 128 separates them even when JPEG blurs the line.
    QVERIFY(qGray(image.pixel(32, 24)) < 128);
}

// The desktop edition loads plug-ins as the service does, side by side with
// its own GUI classes.
void TstGuiObjects::twoPluginsBesideTheWidgets()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // The libraries must be in place before the start, because the post loads them in its first
    // script line.
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginSQL.so"), QStringLiteral("libVornPluginQrCode.so")}));
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("var sql = post.loadPlugin('PluginSQL'), qr = post.loadPlugin('PluginQrCode');\n"
                                "var d = new VORN_SQL('probe_sql'); d.driverName = 'QSQLITE'; d.databaseName = ':memory:';\n"
                                "d.open();\n"
                                "var svg = new QrCode().svg_QrCode('Vorn', 1).indexOf('<svg') >= 0;\n"
                                "post.install('QVORNWidget');\n"
                                "var w = new QVORNWidget();\n"
                                "post.log('i', 'together ' + d.query('select 7 as v').v[0] + ' ' + svg + ' ' + typeof w.softShow);\n"));
    QVERIFY(tree.start());
    // Each word stands for one part: 7 is the value SQLite returned, true means the QR code came
    // out as SVG, and function shows that the widget class still has its own methods.
    QVERIFY2(tree.waitFor(QStringLiteral("together 7 true function")), qPrintable(tree.output().right(1500)));
}

// The test itself needs no display: it runs on QCoreApplication, and QImage works without a GUI
// application. The windows belong to the program it starts.
QTEST_GUILESS_MAIN(TstGuiObjects)
#include "tst_guiobjects.moc"
