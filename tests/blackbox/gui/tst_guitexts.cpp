// The desktop edition's own texts and answers as a script meets them: the
// edition's names, which class names post.install takes (and the log line
// of each it refuses), and the errors and answers of the dialog and tray
// functions. The posts start from the event loop, once the main window is
// there.

#include <QtTest>

#include "guitree.h"
#include "scriptrows.h"

namespace {

// Checks the desktop program's script-visible texts by having one running instance evaluate a
// table of expressions and comparing the answers. initTestCase gives the tree a single post made
// from the whole table, starts it and waits for the line that ends the run. After that the test
// functions only read the collected output: the data function makes one test per table row, and
// each test finds its answer by the row's index. That index is the sole link between an expression
// and its check, so the script must be built from the table in its own order.
struct Row
{
    const char* name;
    // May be several statements, in which case the value of the last one is the answer.
    const char* expression;
    // Compared as exact text, so booleans are written out and a thrown exception reads "error "
    // plus its own text.
    const char* expected;
    const char* logged = nullptr; // a line the row logs, or null
};

// Order counts: "install it again" means something only after the row that installs QWidget first.
const Row kRows[] = {
    {"edition is gui", "server.gui + ' ' + server.isGuiApp() + ' ' + server.isService", "true 1 false"},
    {"service name", "server.serviceName", "Gui"},
    {"service name with the program", "server.serviceNameExt", "Приложение: VornGui"},

    {"install a widget", "post.install('QWidget') + ' ' + typeof QWidget", "true function"},
    {"install it again", "post.install('QWidget')", "true"},
    {"horizontal layout is a box layout",
     "post.install('QHBoxLayout'); var w = new QWidget(); var l = new QHBoxLayout(w); "
     "l.objectName.replace(/_[0-9A-F]{6}$/, '_N')",
     "qboxlayout_N"},
    {"two labels, two names",
     "post.install('QLabel'); var a = new QLabel(), b = new QLabel(); a.objectName != b.objectName", "true"},
    {"web view brings three", "post.install('QWebView') + ' ' + [typeof WebView, typeof QWebView, typeof QWebPage]",
     "true function,function,function"},
    {"form loader is Ui", "post.install('QVORNUi') + ' ' + typeof Ui + ' ' + typeof QVORNUi",
     "true function undefined"},
    {"canvas is Painter", "post.install('QVORKPainter') + ' ' + typeof Painter", "true function"},
    {"popup keeps its name", "post.install('QVORNWidget') + ' ' + typeof QVORNWidget", "true function"},
    {"value type by name", "post.install('QCursor') + ' ' + typeof QCursor", "true function"},
    {"font from the related types", "post.install('QFont')", "true"},
    {"other letter case refused", "post.install('QWIDGET')", "false", "не найдена обертка для 'QWIDGET'"},
    {"lower case refused first", "post.install('qwidget')", "false",
     "имя устанавливаемого объекта должно начинаться на символ 'Q'"},
    {"empty name refused", "post.install('')", "false", "не указано имя устанавливаемого объекта"},
    {"one letter refused", "post.install('Q')", "false", "не найдена обертка для 'Q'"},
    {"web engine name refused", "post.install('QWebEngineView')", "false",
     "не найдена обертка для 'QWebEngineView'"},
    {"unknown class refused", "post.install('QSpreadsheet')", "false", "не найдена обертка для 'QSpreadsheet'"},

    {"dialog without arguments", "server.dialogWarning()", "error TypeError: dialogWarning: нет аргументов"},
    {"dialog without a message",
     "server.dialogInformation(5, '')",
     "error TypeError: использовать как dialogInformation(msg)  or  dialogInformation(msg, title)"},
    {"message window", "server.dialogMessage('Отчёт готов', 'Касса') === server", "true"},
    {"tray without arguments", "server.trayMessage()", "error TypeError: trayMessage: нет аргументов"},
    {"tray without a message", "server.trayWarning(3000)",
     "error TypeError: использовать как trayWarning(ms=[ > 500 ms], msg)  or  trayWarning(ms=[ > 500 ms], msg, "
     "title)"},
    {"tray balloon", "server.trayInformation(3000, 'Смена открыта') === server", "true"},
};

constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

QString scriptOf()
{
    QStringList expressions;
    // Goes through the table in order, so the expression at position n answers for kRows[n].
    for (const Row& row : kRows)
        expressions << QString::fromUtf8(row.expression);
    return ScriptRows::script(expressions);
}

} // namespace

class TstGuiTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void texts_data();
    void texts();

private:
    // Filled by initTestCase and shared by the rows; it must outlive them, as they read its
    // output.
    std::unique_ptr<GuiTree> m_tree;
};

void TstGuiTexts::initTestCase()
{
    m_tree = std::make_unique<GuiTree>();
    QVERIFY(m_tree->isReady());
    m_tree->addPost(QStringLiteral("main"), scriptOf());
    QVERIFY(m_tree->start());
    // Answers are looked up by index later, so the run has to be complete first. On failure the
    // last 3000 characters of output are shown.
    QVERIFY2(m_tree->waitFor(ScriptRows::doneLine()), qPrintable(m_tree->output().right(3000)));
}

void TstGuiTexts::texts_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < kRowCount; ++i)
        QTest::newRow(kRows[i].name) << i;
}

void TstGuiTexts::texts()
{
    QFETCH(int, index);
    const Row& row = kRows[index];
    const QString output = m_tree->output();
    QCOMPARE(ScriptRows::result(output, index), QString::fromUtf8(row.expected));
    // The line is searched for in the whole output, not just near this row's answer.
    if (row.logged)
        QVERIFY2(output.contains(QString::fromUtf8(row.logged)), row.logged);
}

// The windows belong to the program under test, so this process needs no GUI application object.
QTEST_GUILESS_MAIN(TstGuiTexts)
#include "tst_guitexts.moc"
