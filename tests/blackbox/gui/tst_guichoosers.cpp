// The folder and file choosers as a user meets them: the caption the window
// shows, which files the file chooser's filter lets it list (the name
// field's completion offers only those), and what the script gets back when
// the user picks or cancels. One VornGui opens them one after another; each
// row closes its window.

#include <QtTest>

#include "guitree.h"

namespace {

constexpr int kWindowMs = 30000;

struct Row
{
    const char* name;
    const char* call;    // the chooser's call, "DIR" standing for the test's folder
    const char* caption; // a pattern of the window's title
    const char* typed;   // typed into the file name field before the keys, or null
    const char* keys;    // pressed one after another
    const char* result;  // what the script gets, "DIR" as above
    // The keys go to the completion list that the typed text opens.
    bool completes = false;
};

const Row kRows[] = {
    {"file, default caption", "server.getOpenFileName()", "^Vorn v\\.[0-9.]+: main: Выбрать файл$", nullptr,
     "Escape", ""},
    {"file, own caption and folder", "server.getOpenFileName('DIR', 'Открыть отчёт', '*.txt, *.png')",
     "^Открыть отчёт$", "report.txt", "Return", "DIR/report.txt"},
    // The listed files sort item.dat, item.png, item.txt: the first offered
    // is the PNG file only when the DAT file is left out.
    {"file, filter of two types lists the first", "server.getOpenFileName('DIR', 'Два типа', '*.png, *.txt')",
     "^Два типа$", "item", "Down Return", "DIR/item.png", true},
    {"file, filter of two types lists the second", "server.getOpenFileName('DIR', 'Два типа', '*.png,*.txt')",
     "^Два типа$", "item", "Up Return", "DIR/item.txt", true},
    {"file, filter of a pattern alone", "server.getOpenFileName('DIR', 'Шаблон', 'item.d*')", "^Шаблон$", "item",
     "Down Return", "DIR/item.dat", true},
    {"file, missing folder", "server.getOpenFileName('DIR/none', 'Нет папки')", "^Нет папки$", nullptr, "Escape",
     ""},
    {"folder, default caption", "server.getExistingDirectory()", "^Vorn v\\.[0-9.]+: main: Выбрать папку$",
     nullptr, "Escape", ""},
    {"folder, own caption, start folder chosen", "server.getExistingDirectory('DIR', 'Папка отчётов')",
     "^Папка отчётов$", nullptr, "Return", "DIR"},
};

constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

} // namespace

class TstGuiChoosers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void choosers_data();
    void choosers();

private:
    QString folder() const { return m_tree->install().path(QStringLiteral("reports")); }
    QString withFolder(const char* text) const { return QString::fromUtf8(text).replace(QLatin1String("DIR"), folder()); }

    std::unique_ptr<GuiTree> m_tree;
};

void TstGuiChoosers::initTestCase()
{
    m_tree = std::make_unique<GuiTree>();
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->writeFile(QStringLiteral("reports/report.txt"), "итог\n"));
    for (const char* name : {"item.dat", "item.png", "item.txt"})
        QVERIFY(m_tree->writeFile(QStringLiteral("reports/") + QLatin1String(name), "1\n"));
    QString script;
    for (int i = 0; i < kRowCount; ++i)
        script += QStringLiteral("post.log('i', 'chooser %1: [' + %2 + ']');\n").arg(i).arg(withFolder(kRows[i].call));
    m_tree->addPost(QStringLiteral("main"), script);
    QVERIFY(m_tree->start(0, false));
}

void TstGuiChoosers::choosers_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < kRowCount; ++i)
        QTest::newRow(kRows[i].name) << i;
}

void TstGuiChoosers::choosers()
{
    QFETCH(int, index);
    const Row& row = kRows[index];
    XvfbDisplay& display = m_tree->display();
    const qulonglong window = display.waitForWindow(QString::fromUtf8(row.caption), kWindowMs);
    QVERIFY2(window != 0, qPrintable(m_tree->output().right(2000)));
    const QList<qulonglong> before = display.waitForClass(QStringLiteral("Gui"));
    if (row.typed) {
        display.typeInto(window, {});
        display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"),
                         QString::fromUtf8(row.typed)});
    }
    const QStringList keys = QString::fromUtf8(row.keys).split(QLatin1Char(' '));
    if (row.completes) {
        QVERIFY2(!display.waitForNewWindows(QStringLiteral("Gui"), before, kWindowMs).isEmpty(),
                 "the typed text opened no completion list");
        display.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} + keys);
    } else {
        display.typeInto(window, keys);
    }
    const QString logged = QStringLiteral("chooser %1: \\[%2\\]")
                               .arg(index)
                               .arg(QRegularExpression::escape(withFolder(row.result)));
    QVERIFY2(m_tree->waitFor(logged), qPrintable(m_tree->output().right(2000)));
}

QTEST_GUILESS_MAIN(TstGuiChoosers)
#include "tst_guichoosers.moc"
