// The message boxes of server.dialog…: each stays on top and is still the
// dialog Qt makes of a message box, with its title and its close button,
// as a window manager (openbox) reads it from the window; its button
// closes it.

#include <QRegularExpression>
#include <QtTest>

#include "guitree.h"

namespace {

constexpr int kWindowMs = 30000;
// The Motif hints' bits (function, decoration) a window manager draws by.
constexpr uint kCloseFunction = 0x20;
constexpr uint kTitleDecoration = 0x08;

} // namespace

class TstGuiMessageBoxes : public QObject
{
    Q_OBJECT
private slots:
    void boxStaysOnTopAsADialog_data();
    void boxStaysOnTopAsADialog();
};

void TstGuiMessageBoxes::boxStaysOnTopAsADialog_data()
{
    QTest::addColumn<QString>("function");

    for (const char* function : {"dialogCritical", "dialogInformation", "dialogQuestion", "dialogWarning"})
        QTest::newRow(function) << QString::fromLatin1(function);
}

void TstGuiMessageBoxes::boxStaysOnTopAsADialog()
{
    QFETCH(QString, function);

    GuiTree tree(true);
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("server.singleShot(100, function () {\n"
                                "    server.%1('Текст', 'Заголовок');\n"
                                "    post.log('i', 'box closed');\n"
                                "});\n")
                     .arg(function));
    QVERIFY(tree.start());
    const qulonglong window = tree.display().waitForWindow(QStringLiteral("Заголовок: main"), kWindowMs);
    QVERIFY2(window != 0, qPrintable(tree.output().right(2000)));
    const QString properties = tree.display().properties(
        window, {QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_STATE"), QStringLiteral("_MOTIF_WM_HINTS")});
    QVERIFY2(properties.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(properties));
    QVERIFY2(properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(properties));
    const QRegularExpressionMatch motif =
        QRegularExpression(QStringLiteral("_MOTIF_WM_HINTS\\S* = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")).match(properties);
    QVERIFY2(motif.hasMatch(), qPrintable(properties));
    const uint functions = motif.captured(2).toUInt(nullptr, 16);
    const uint decorations = motif.captured(3).toUInt(nullptr, 16);
    QVERIFY2(functions & kCloseFunction, qPrintable(properties));
    QVERIFY2(decorations & kTitleDecoration, qPrintable(properties));

    tree.display().typeInto(window, {QStringLiteral("Return")});
    QVERIFY2(tree.waitFor(QStringLiteral("box closed")), qPrintable(tree.output().right(2000)));
}

QTEST_MAIN(TstGuiMessageBoxes)
#include "tst_guimessageboxes.moc"
