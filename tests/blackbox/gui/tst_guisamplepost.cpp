// The sample installation's post `sample` in the real VornGui: it starts
// without a script error and its two tray items run.

#include <QtTest>

#include "guitree.h"
#include "trayicon.h"

namespace {

constexpr int kWindowMs = 30000;

} // namespace

class TstGuiSamplePost : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void startsWithoutAScriptError();
    void trayItemOpensItsWindow_data();
    void trayItemOpensItsWindow();

private:
    std::unique_ptr<GuiTree> m_tree;
};

// A program of its own for each case: a window that an earlier item opened
// may take the keys meant for the menu before the menu holds the keyboard.
void TstGuiSamplePost::init()
{
    m_tree = std::make_unique<GuiTree>();
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->addSamplePost(QStringLiteral("sample")));
    // The icon of its tray items.
    QVERIFY(m_tree->addStagedFile(QStringLiteral("stat/favicon.png")));
    QVERIFY2(m_tree->start(), qPrintable(m_tree->output().right(2000)));
    QVERIFY(m_tree->waitFor(QStringLiteral("пост sample запущен")));
}

void TstGuiSamplePost::startsWithoutAScriptError()
{
    const QString output = m_tree->output();
    QVERIFY2(!output.contains(QStringLiteral("ошибка при выполнении скрипта")), qPrintable(output.right(2000)));
}

// The items in menu order: the keys that reach one and the window it opens.
void TstGuiSamplePost::trayItemOpensItsWindow_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("title");
    QTest::newRow("Показать окно") << QStringList{QStringLiteral("Down"), QStringLiteral("Return")}
                                   << QStringLiteral("^Vorn: пример$");
    QTest::newRow("Привет") << QStringList{QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}
                            << QStringLiteral("^Vorn$");
}

void TstGuiSamplePost::trayItemOpensItsWindow()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, title);
    XvfbDisplay& display = m_tree->display();
    const qulonglong icon = TrayIcon::window(display);
    QVERIFY(icon != 0);
    TrayIcon::runMenu(display, icon, keys);
    const qulonglong window = display.waitForWindow(title, kWindowMs);
    QVERIFY2(window != 0, qPrintable(m_tree->output().right(2000)));
    // The window holds its label, not an empty frame.
    QVERIFY(display.geometry(window).width() > 100);
}

QTEST_GUILESS_MAIN(TstGuiSamplePost)
#include "tst_guisamplepost.moc"
