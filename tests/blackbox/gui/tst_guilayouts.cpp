// Layouts that scripts build: the widgets a script makes inside a widget
// with a layout are laid out by it, and the window takes the layout's size,
// read back from the window on the display.

#include <QRegularExpression>
#include <QtTest>

#include "guitree.h"

namespace {

constexpr int kWindowMs = 30000;

// The window "panel" with a button and a label in a layout made by the
// constructor given, before or after them; the script logs the size hint
// and the children's places once it is shown, then sets the size.
QString panelScript(const QString& layout, bool layoutFirst)
{
    const QString makeLayout = QStringLiteral("var layout = new %1(w);\n").arg(layout);
    return QStringLiteral("post.install('QWidget'); post.install('%1'); post.install('QPushButton');\n"
                          "post.install('QLabel'); post.install('QSize');\n"
                          "var w = new QWidget();\n"
                          "w.windowTitle = 'panel';\n")
               .arg(layout)
        + (layoutFirst ? makeLayout : QString())
        + QStringLiteral("var b = new QPushButton(w);\n"
                         "b.text = 'a button with a rather long text';\n"
                         "var l = new QLabel(w);\n"
                         "l.text = 'label';\n")
        + (layoutFirst ? QString() : makeLayout)
        + QStringLiteral("function rect(r) { return r.x + ',' + r.y + ' ' + r.width + 'x' + r.height; }\n"
                         "w.show();\n"
                         "server.singleShot(200, function () {\n"
                         "    post.log('i', 'shown ' + w.width + 'x' + w.height + ' hint ' + w.sizeHint.width + 'x'\n"
                         "             + w.sizeHint.height + ' button ' + rect(b.geometry) + ' label ' + rect(l.geometry));\n"
                         "    w.size = new QSize(400, 300);\n"
                         "    server.singleShot(200, function () {\n"
                         "        post.log('i', 'resized ' + w.width + 'x' + w.height + ' button ' + rect(b.geometry));\n"
                         "    });\n"
                         "});\n");
}

QRect rectOf(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+),(\\d+) (\\d+)x(\\d+)$")).match(text);
    return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                        : QRect();
}

} // namespace

class TstGuiLayouts : public QObject
{
    Q_OBJECT
private slots:
    void windowTakesItsLayoutsSize_data();
    void windowTakesItsLayoutsSize();
};

void TstGuiLayouts::windowTakesItsLayoutsSize_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("layoutFirst");

    QTest::newRow("QVBoxLayout, then widgets") << QStringLiteral("QVBoxLayout") << true;
    QTest::newRow("widgets, then QVBoxLayout") << QStringLiteral("QVBoxLayout") << false;
    QTest::newRow("QHBoxLayout, then widgets") << QStringLiteral("QHBoxLayout") << true;
    QTest::newRow("QFormLayout, then widgets") << QStringLiteral("QFormLayout") << true;
    QTest::newRow("widgets, then QFormLayout") << QStringLiteral("QFormLayout") << false;
}

void TstGuiLayouts::windowTakesItsLayoutsSize()
{
    QFETCH(QString, layout);
    QFETCH(bool, layoutFirst);

    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), panelScript(layout, layoutFirst));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("resized ")), qPrintable(tree.output().right(2000)));
    const QString out = tree.output();
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("shown (\\d+)x(\\d+) hint (\\d+)x(\\d+) button ([\\d, x]+) label ([\\d, x]+)\\n"))
            .match(out);
    QVERIFY2(shown.hasMatch(), qPrintable(out.right(2000)));
    const QSize size(shown.captured(1).toInt(), shown.captured(2).toInt());
    const QSize hint(shown.captured(3).toInt(), shown.captured(4).toInt());
    const QRect button = rectOf(shown.captured(5));
    const QRect label = rectOf(shown.captured(6));
    // The button's text alone is wider than Qt's empty layout of 22 by 22.
    QVERIFY2(hint.width() > 100, qPrintable(shown.captured(0)));
    QCOMPARE(size, hint);
    QVERIFY2(QRect(QPoint(0, 0), size).contains(button) && QRect(QPoint(0, 0), size).contains(label),
             qPrintable(shown.captured(0)));
    QVERIFY2(!button.intersects(label), qPrintable(shown.captured(0)));

    const qulonglong window = tree.display().waitForWindow(QStringLiteral("panel"), kWindowMs);
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(tree.display().geometry(window).size(), QSize(400, 300), kWindowMs);
    const QRegularExpressionMatch resized =
        QRegularExpression(QStringLiteral("resized 400x300 button ([\\d, x]+)\\n")).match(tree.output());
    QVERIFY2(resized.hasMatch(), qPrintable(tree.output().right(2000)));
    // The layout follows the new size.
    QVERIFY2(rectOf(resized.captured(1)) != button, qPrintable(resized.captured(0)));
}

QTEST_MAIN(TstGuiLayouts)
#include "tst_guilayouts.moc"
