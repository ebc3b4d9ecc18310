// The sample installation's desktop post in the real VornGui, as a user
// starts from it: the canvas as a JPEG over HTTP, the popup window a request
// shows, and the post's item in the tray menu.

#include <QImage>
#include <QtTest>

#include "guitree.h"
#include "trayicon.h"

namespace {

constexpr int kWindowMs = 30000;
// A pattern for the window search; the anchors keep longer titles that merely contain this text
// from matching.
const char kTitle[] = "^Vorn: desktop$";

bool near(QRgb pixel, QRgb expected)
{
    return qAbs(qRed(pixel) - qRed(expected)) < 40 && qAbs(qGreen(pixel) - qGreen(expected)) < 40
        && qAbs(qBlue(pixel) - qBlue(expected)) < 40;
}

} // namespace

// All cases share the one program that initTestCase starts, so whatever a case leaves on the
// screen is there for the next. QtTest runs the slots in the order they are declared.
class TstGuiSample : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void canvasAsJpeg();
    void canvasOfAWrongSize_data();
    void canvasOfAWrongSize();
    void popupByRequest();
    void popupByTrayItem();

private:
    std::unique_ptr<GuiTree> m_tree;
};

// A failed check here makes QtTest skip every case, so the others may rely on a running program.
void TstGuiSample::initTestCase()
{
    m_tree = std::make_unique<GuiTree>();
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->addSamplePost(QStringLiteral("desktop")));
    QVERIFY2(m_tree->start(), qPrintable(m_tree->output().right(2000)));
}

void TstGuiSample::canvasAsJpeg()
{
    const QByteArray answer = m_tree->get(QStringLiteral("/desktop/canvas?width=64&height=48"));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(300).constData());
    QVERIFY(answer.contains("image/jpeg"));
    const QImage image = QImage::fromData(GuiTree::bodyOf(answer), "JPEG");
    QCOMPARE(image.size(), QSize(64, 48));
    // (60, 4) is far from the diagonal and must be yellow; the middle, (32, 24), lies on it and
    // must be dark.
    QVERIFY(near(image.pixel(60, 4), qRgb(255, 255, 0)));
    QVERIFY(qGray(image.pixel(32, 24)) < 128);
}

void TstGuiSample::canvasOfAWrongSize_data()
{
    // Each row spoils one value and keeps the other at one canvasAsJpeg shows to be accepted. The
    // height has a limit of its own: 769 is refused although it lies within 16..1024.
    QTest::addColumn<QString>("query");
    QTest::newRow("too narrow") << QStringLiteral("width=8&height=48");
    QTest::newRow("too high") << QStringLiteral("width=64&height=769");
    QTest::newRow("no number") << QStringLiteral("width=wide&height=48");
}

void TstGuiSample::canvasOfAWrongSize()
{
    QFETCH(QString, query);
    const QByteArray answer = m_tree->get(QStringLiteral("/desktop/canvas?") + query);
    QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.left(300).constData());
    QVERIFY(GuiTree::bodyOf(answer).contains("16..1024"));
}

// The window comes up in the middle of the screen with the request's text.
void TstGuiSample::popupByRequest()
{
    const QByteArray answer = m_tree->request("POST", QStringLiteral("/desktop/popup?text=Смена открыта"));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(300).constData());
    QVERIFY(m_tree->waitFor(QStringLiteral("окно показано: Смена открыта")));
    const qulonglong window = m_tree->display().waitForWindow(QString::fromUtf8(kTitle), kWindowMs);
    QVERIFY(window != 0);
    const QRect frame = m_tree->display().geometry(window);
    QCOMPARE(frame.size(), QSize(320, 120));
    // The slack covers the rounding of QRect::center(): on an 800x600 screen a 320x120 window at
    // (240, 240) has its centre at (399, 299), a distance of 2.
    QVERIFY((frame.center() - QPoint(XvfbDisplay::kWidth / 2, XvfbDisplay::kHeight / 2)).manhattanLength() <= 4);
    // The next case waits for a window of the same title, so this one must be hidden or it could
    // be taken for the one the tray item opens.
    QVERIFY(m_tree->request("POST", QStringLiteral("/desktop/hide")).startsWith("HTTP/1.1 200"));
}

// The post's item is the first of the tray menu.
void TstGuiSample::popupByTrayItem()
{
    XvfbDisplay& display = m_tree->display();
    const qulonglong icon = TrayIcon::window(display);
    QVERIFY(icon != 0);
    // Down moves to the first item and Return runs it, so the case depends on the item's place in
    // the menu.
    TrayIcon::runMenu(display, icon, {QStringLiteral("Down"), QStringLiteral("Return")});
    QVERIFY2(m_tree->waitFor(QStringLiteral("окно показано: Окно открыто из меню")),
             qPrintable(m_tree->output().right(2000)));
    QVERIFY(display.waitForWindow(QString::fromUtf8(kTitle), kWindowMs) != 0);
}

QTEST_GUILESS_MAIN(TstGuiSample)
#include "tst_guisample.moc"
