// The desktop edition's main window and tray, as a user meets them on an X
// display: the message window, the boxes, the tray emulation and its
// position file, the tray menu run by XTEST and a busy port.

#include <QImage>
#include <QtTest>

#include <QTcpServer>

#include "guitree.h"

namespace {

const char kItemIcon[] = "stuff/main/item.png";
constexpr int kShotMs = 30000;

QString iconPath(GuiTree& tree)
{
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    icon.save(tree.install().path(QLatin1String(kItemIcon)));
    return tree.install().path(QLatin1String(kItemIcon));
}

// The tray emulation window: the one visible window of the program.
qulonglong emulationWindow(GuiTree& tree)
{
    const QList<qulonglong> windows = tree.display().waitForClass(QStringLiteral("VornGui"));
    return windows.isEmpty() ? 0 : windows.first();
}

} // namespace

class TstGuiShell : public QObject
{
    Q_OBJECT
private slots:
    void dialogMessageCentresTheWindow();
    void modalBoxesCloseFromATimer();
    void emulationKeepsWhereItWasDragged();
    void trayItemAndPostsSubmenuRun();
    void quitAsksAndHalts();
    void busyPortShowsTheStartError();
    void tableOfEditionTexts();
};

void TstGuiShell::dialogMessageCentresTheWindow()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("server.dialogMessage('Привет', 'Окно сообщения');\n"));
    QVERIFY(tree.start());
    const qulonglong window = tree.display().waitForWindow(QStringLiteral("Окно сообщения"), kShotMs);
    QVERIFY(window != 0);
    QRect frame;
    const QPoint screenCentre(XvfbDisplay::kWidth / 2, XvfbDisplay::kHeight / 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        (frame = tree.display().geometry(window), (frame.center() - screenCentre).manhattanLength() <= 4), kShotMs);
    QVERIFY(frame.width() >= 475);
}

void TstGuiShell::modalBoxesCloseFromATimer()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("server.singleShot(1500, function() { server.dialogMessage('после окна'); });\n"
                                "server.dialogInformation('модальное окно', 'Окно');\n"
                                "post.log('i', 'box closed');\n"
                                "try { server.dialogWarning(); } catch (e) { post.log('i', 'caught ' + e); }\n"
                                "try { server.dialogWarning(5); } catch (e) { post.log('i', 'caught ' + e); }\n"));
    QVERIFY(tree.start(0, false));
    QVERIFY(tree.display().waitForWindow(QStringLiteral("Окно: main"), kShotMs) != 0);
    QVERIFY(tree.waitFor(QStringLiteral("box closed")));
    QVERIFY(tree.waitFor(QStringLiteral("caught TypeError: dialogWarning: нет аргументов")));
    QVERIFY(tree.waitFor(QStringLiteral("caught TypeError: использовать как dialogWarning\\(msg\\)  or  "
                                        "dialogWarning\\(msg, title\\)")));
}

void TstGuiShell::emulationKeepsWhereItWasDragged()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.setEnv(QStringLiteral("VORN_USE_TRAY_BEHAVIOR"), QStringLiteral("Y"));
    QVERIFY(tree.writeFile(QStringLiteral("etc/tray_position.cfg"), "100;200;1\n"));
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'up');\n"),
                 QStringLiteral("function ans(http) { http.respJSON({halt: true}); server.waitEvalFinish(); }\n"));
    QVERIFY(tree.start());
    const qulonglong tray = emulationWindow(tree);
    QVERIFY(tray != 0);
    QTRY_COMPARE_WITH_TIMEOUT(tree.display().geometry(tray).topLeft(), QPoint(100, 200), kShotMs);
    XvfbDisplay& display = tree.display();
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("105"), QStringLiteral("205")});
    display.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("250")});
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("305"), QStringLiteral("255")});
    display.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(display.geometry(tray).topLeft(), QPoint(300, 250), kShotMs);
    tree.get(QStringLiteral("/main/"));
    QVERIFY(tree.waitForExit());
    QCOMPARE(QString::fromLocal8Bit(tree.install().readFile(QStringLiteral("etc/tray_position.cfg"))),
             QStringLiteral("300;250;1\nConfiguration position tray icon menu\nposX;posY;enableDragIconAndRec2file\n"));
}

// Keys walk the menu: the script item first, then the about entry, then the
// posts submenu (separators are skipped).
void TstGuiShell::trayItemAndPostsSubmenuRun()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.setEnv(QStringLiteral("VORN_USE_TRAY_BEHAVIOR"), QStringLiteral("Y"));
    const QString icon = iconPath(tree);
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.menu_add('%1', 'Запустить', function() { post.log('i', 'item ran'); });\n"
                                "post.log('i', 'item added');\n")
                     .arg(icon));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("item added")));
    const qulonglong tray = emulationWindow(tree);
    QVERIFY(tray != 0);
    XvfbDisplay& display = tree.display();
    const QPoint at = display.geometry(tray).center();
    display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    display.xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QTest::qWait(0);
    QVERIFY(!display.waitForClass(QStringLiteral("VornGui")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(display.waitForClass(QStringLiteral("VornGui"), 100).size() >= 2, kShotMs);
    display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Down"),
                     QStringLiteral("Return")});
    QVERIFY(tree.waitFor(QStringLiteral("item ran")));

    display.xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(display.waitForClass(QStringLiteral("VornGui"), 100).size() >= 2, kShotMs);
    display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Down"),
                     QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Return")});
    const QString expected = QStringLiteral("http://127.0.0.1:%1/main/").arg(tree.httpPort());
    QTRY_VERIFY_WITH_TIMEOUT(tree.openedUrls().contains(expected), kShotMs);
}

void TstGuiShell::quitAsksAndHalts()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.setEnv(QStringLiteral("VORN_USE_TRAY_BEHAVIOR"), QStringLiteral("Y"));
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'up');\n"));
    QVERIFY(tree.start());
    const qulonglong tray = emulationWindow(tree);
    QVERIFY(tray != 0);
    XvfbDisplay& display = tree.display();
    const QPoint at = display.geometry(tray).center();
    display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    display.xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(display.waitForClass(QStringLiteral("VornGui"), 100).size() >= 2, kShotMs);
    display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Up"),
                     QStringLiteral("Return")});
    const qulonglong box = display.waitForWindow(QStringLiteral("Vorn: Подтвердите выгрузку"), kShotMs);
    QVERIFY(box != 0);
    const QRect frame = display.geometry(box);
    display.xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                     QString::number(frame.center().y())});
    display.xdotool({QStringLiteral("key"), QStringLiteral("y")});
    QVERIFY(tree.waitForExit());
    QVERIFY(tree.output().contains(QStringLiteral("приложение завершено")));
}

void TstGuiShell::busyPortShowsTheStartError()
{
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::Any, 0));
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'up');\n"));
    QVERIFY(tree.start(busy.serverPort(), false));
    const qulonglong box = tree.display().waitForWindow(QStringLiteral("Ошибка запуска"), kShotMs);
    QVERIFY(box != 0);
    const QRect frame = tree.display().geometry(box);
    tree.display().xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()),
                            QString::number(frame.center().y())});
    tree.display().xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(tree.waitForExit());
}

void TstGuiShell::tableOfEditionTexts()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.log('i', 'edition ' + server.gui + ' ' + server.isGuiApp() + ' ' + server.isService"
                                " + ' ' + server.serviceName + ' ' + server.serviceNameExt);\n"
                                "post.log('i', 'install ' + post.install('QWidget') + ' ' + post.install('QWidget')"
                                " + ' ' + post.install_gui('qwidget') + ' ' + post.install_gui('Q')"
                                " + ' ' + post.install_gui('QWebEngineView') + ' ' + post.install_gui('QVORNUi')"
                                " + ' ' + typeof Ui + ' ' + typeof QVORNUi);\n"
                                "post.install('QHBoxLayout');\n"
                                "var w = new QWidget(); var l = new QHBoxLayout(w);\n"
                                "post.log('i', 'layout ' + l.objectName + ' ' + (w.layout === undefined));\n"
                                "var t = new QPushButton(new QTimer());\n"
                                "post.log('i', 'button ' + (t.parent === null || t.parent === undefined));\n"
                                "post.log('i', 'tray ' + server.trayInformation(3000, 'balloon'));\n"));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("edition true 1 false Gui Приложение: VornGui")));
    QVERIFY(tree.waitFor(QStringLiteral("install true true false false false true function undefined")));
    QVERIFY(tree.waitFor(QStringLiteral("не найдена обертка для 'qwidget'")));
    QVERIFY(tree.waitFor(QStringLiteral("layout qboxlayout_[0-9A-F]{6}")));
}

QTEST_GUILESS_MAIN(TstGuiShell)
#include "tst_guishell.moc"
