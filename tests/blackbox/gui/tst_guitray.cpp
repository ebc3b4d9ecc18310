// The tray of the desktop edition as a user works it on a display without a
// tray: its emulation window, where it is kept, and the tray menu driven by
// XTEST (the script's items, the posts submenu, "Перегрузить", "Выгрузить");
// and with a tray on the desktop, the icon in it and its menu.

#include <QDeadlineTimer>
#include <QImage>
#include <QThread>
#include <QtTest>

#include "guitree.h"
#include "trayicon.h"

namespace {

constexpr int kWindowMs = 30000;
const char kPositionFile[] = "etc/tray_position.cfg";
const char kQuitTitle[] = "Vorn: Подтвердите выгрузку";
const char kRestartTitle[] = "Vorn: Подтвердите перегрузку";

QString number(int value)
{
    return QString::number(value);
}

void pointAt(XvfbDisplay& display, const QPoint& at)
{
    display.xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y())});
}

// Answers a question box by its mnemonic, with the keyboard given to the
// box (a window manager may hold it elsewhere).
bool answer(XvfbDisplay& display, const QString& title, const QString& key)
{
    const qulonglong box = display.waitForWindow(title, kWindowMs);
    if (box == 0)
        return false;
    display.typeInto(box, {key});
    return true;
}

// The tray menu from the bottom: "Выгрузить", "Перегрузить", the posts.
const QStringList kQuitKeys{QStringLiteral("Up"), QStringLiteral("Return")};
const QStringList kRestartKeys{QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")};
const QStringList kFirstPostKeys{QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                                 QStringLiteral("Right"), QStringLiteral("Return")};
const QStringList kFirstItemKeys{QStringLiteral("Down"), QStringLiteral("Return")};

bool quitByMenu(GuiTree& tree, qulonglong emulation)
{
    TrayIcon::runMenu(tree.display(), emulation, kQuitKeys);
    return answer(tree.display(), QString::fromUtf8(kQuitTitle), QStringLiteral("alt+y")) && tree.waitForExit();
}

// tint2's panel, whose tray takes the icons of a display under openbox.
class TrayPanel
{
public:
    TrayPanel(GuiTree& tree)
        : m_display(tree.display())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        environment.insert(QStringLiteral("HOME"), tree.install().path(QStringLiteral("temp")));
        m_panel.setProcessEnvironment(environment);
        m_panel.start(QStringLiteral("tint2"), QStringList());
    }
    ~TrayPanel()
    {
        m_panel.terminate();
        m_panel.waitForFinished();
    }

    // The panel's bar once its tray is there; empty when it never came.
    QRect waitForTray()
    {
        const qulonglong bar = m_panel.waitForStarted() ? m_display.waitForWindow(QStringLiteral("^tint2$"), kWindowMs) : 0;
        if (bar == 0 || !m_display.waitForSelectionOwner("_NET_SYSTEM_TRAY_S0", kWindowMs))
            return QRect();
        return m_display.geometry(bar);
    }

private:
    XvfbDisplay& m_display;
    QProcess m_panel;
};

// The icon in the panel's bar once the panel has laid it out: the same
// place on two reads one poll apart (the bar moves an icon that comes in).
qulonglong settledIconIn(XvfbDisplay& display, const QRect& bar)
{
    QDeadlineTimer deadline(kWindowMs);
    QRect last;
    do {
        const qulonglong icon = TrayIcon::window(display);
        const QRect now = icon ? display.geometry(icon) : QRect();
        if (icon && bar.contains(now) && now == last)
            return icon;
        last = now;
        QThread::msleep(200);
    } while (!deadline.hasExpired());
    return 0;
}

} // namespace

class TstGuiTray : public QObject
{
    Q_OBJECT
private slots:
    void emulationPlacedAndKept_data();
    void emulationPlacedAndKept();
    void quitAsksFirst();
    void restartAsksAndRestarts();
    void scriptItemAndPostsSubmenu();
    void iconAndItsMenuInTheDesktopsTray();
};

void TstGuiTray::emulationPlacedAndKept_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QPoint>("placed");
    QTest::addColumn<bool>("kept");
    QTest::newRow("drag on") << QByteArray("100;200;1\n") << QPoint(100, 200) << true;
    QTest::newRow("two fields") << QByteArray("100;200\n") << QPoint(100, 200) << true;
    QTest::newRow("drag off") << QByteArray("100;200;0\n") << QPoint(100, 200) << false;
    QTest::newRow("description first")
        << QByteArray("Configuration position tray icon menu\n100;200;1\n") << QPoint(3, 3) << true;
    QTest::newRow("negative") << QByteArray("-5;200;1\n") << QPoint(3, 3) << true;
}

// The stored position places the window; a drag moves it, and the halt
// writes where it was left with the two descriptive lines, unless dragging
// is off.
void TstGuiTray::emulationPlacedAndKept()
{
    QFETCH(QByteArray, stored);
    QFETCH(QPoint, placed);
    QFETCH(bool, kept);
    GuiTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeFile(QLatin1String(kPositionFile), stored));
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'up');\n"));
    QVERIFY(tree.start());
    XvfbDisplay& display = tree.display();
    const qulonglong emulation = TrayIcon::window(display);
    QVERIFY(emulation != 0);
    QTRY_COMPARE_WITH_TIMEOUT(display.geometry(emulation).topLeft(), placed, kWindowMs);

    const QPoint grip = display.geometry(emulation).topLeft() + QPoint(4, 4);
    const QPoint shift(60, 40);
    pointAt(display, grip);
    display.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 4; ++step)
        pointAt(display, grip + shift * step / 4);
    display.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QPoint left = kept ? placed + shift : placed;
    QTRY_COMPARE_WITH_TIMEOUT(display.geometry(emulation).topLeft(), left, kWindowMs);

    QVERIFY(quitByMenu(tree, emulation));
    const QByteArray written = kept ? QStringLiteral("%1;%2;1\nConfiguration position tray icon menu\n"
                                                     "posX;posY;enableDragIconAndRec2file\n")
                                          .arg(left.x())
                                          .arg(left.y())
                                          .toLatin1()
                                    : stored;
    QCOMPARE(tree.install().readFile(QLatin1String(kPositionFile)), written);
}

// "Выгрузить" asks; "No" keeps the program, "Yes" ends it.
void TstGuiTray::quitAsksFirst()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'up');\n"));
    QVERIFY(tree.start());
    const qulonglong emulation = TrayIcon::window(tree.display());
    QVERIFY(emulation != 0);
    TrayIcon::runMenu(tree.display(), emulation, kQuitKeys);
    QVERIFY(answer(tree.display(), QString::fromUtf8(kQuitTitle), QStringLiteral("alt+n")));
    QVERIFY(!tree.get(QStringLiteral("/")).isEmpty());
    QVERIFY(quitByMenu(tree, emulation));
}

// "Перегрузить" asks, then runs the posts again.
void TstGuiTray::restartAsksAndRestarts()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'post started');\n"));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("post started")));
    const qulonglong emulation = TrayIcon::window(tree.display());
    QVERIFY(emulation != 0);
    TrayIcon::runMenu(tree.display(), emulation, kRestartKeys);
    QVERIFY(answer(tree.display(), QString::fromUtf8(kRestartTitle), QStringLiteral("alt+y")));
    QTRY_COMPARE_WITH_TIMEOUT(tree.output().count(QStringLiteral("post started")), 2, kWindowMs);
    QVERIFY(quitByMenu(tree, TrayIcon::window(tree.display())));
}

// A script's item runs its function; the posts submenu opens the post's
// address in the browser.
void TstGuiTray::scriptItemAndPostsSubmenu()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.menu_add('%1', 'Пункт скрипта', function() { post.log('i', 'item ran'); });\n"
                                "post.log('i', 'item added');\n")
                     .arg(tree.install().path(QStringLiteral("stuff/main/item.png"))));
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    QVERIFY(icon.save(tree.install().path(QStringLiteral("stuff/main/item.png")), "PNG"));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("item added")));
    const qulonglong emulation = TrayIcon::window(tree.display());
    QVERIFY(emulation != 0);
    TrayIcon::runMenu(tree.display(), emulation, kFirstItemKeys);
    QVERIFY(tree.waitFor(QStringLiteral("item ran")));
    TrayIcon::runMenu(tree.display(), emulation, kFirstPostKeys);
    const QString address = QStringLiteral("http://127.0.0.1:%1/main/").arg(tree.httpPort());
    QTRY_VERIFY_WITH_TIMEOUT(tree.openedUrls().contains(address), kWindowMs);
    QVERIFY(quitByMenu(tree, emulation));
}

// With a tray on the desktop (tint2's panel under openbox) the icon goes
// into it instead of the emulation window, and its menu runs a script's
// item. The keys go to the menu once it is on screen (it holds the keyboard
// then).
void TstGuiTray::iconAndItsMenuInTheDesktopsTray()
{
    GuiTree tree(true);
    QVERIFY(tree.isReady());
    XvfbDisplay& display = tree.display();
    TrayPanel panel(tree);
    const QRect bar = panel.waitForTray();
    QVERIFY(!bar.isEmpty());
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("post.menu_add('%1', 'Пункт скрипта', function() { post.log('i', 'item ran'); });\n")
                     .arg(tree.install().path(QStringLiteral("stuff/main/item.png"))));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(tree.install().path(QStringLiteral("stuff/main/item.png")), "PNG"));
    QVERIFY(tree.start());
    const qulonglong icon = settledIconIn(display, bar);
    QVERIFY2(icon != 0, "the icon never settled in the tray");
    QVERIFY2(TrayIcon::openMenu(display, icon) != 0, "no menu came for the icon");
    display.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")}
                    + kFirstItemKeys);
    QVERIFY2(tree.waitFor(QStringLiteral("item ran")), qPrintable(tree.output().right(2000)));
    QVERIFY(tree.install().stop());
}

QTEST_GUILESS_MAIN(TstGuiTray)
#include "tst_guitray.moc"
