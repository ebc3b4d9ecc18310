// The desktop edition's main window, as a user meets it on an X display:
// the message window, the boxes, a busy port and the halt command.

#include <QImage>
#include <QtTest>

#include <QTcpServer>

#include "guitree.h"
#include "vornversion.h"

namespace {

constexpr int kShotMs = 30000;

} // namespace

// Each case starts a program of its own in a fresh GuiTree, because several of them end the
// program or leave a box open. What the user would see is checked through the display, what the
// scripts got through the output.
class TstGuiShell : public QObject
{
    Q_OBJECT
private slots:
    void dialogMessageCentresTheWindow();
    void modalBoxesCloseFromATimer();
    void busyPortShowsTheStartError();
    void scriptThreadGetsNoWindows();
    void haltAfterThePostsEndedDoesNotWait();
    void libraryFoldersBesideTheProgramAreSearchedFirst();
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
    // The comma expression measures the window again at every poll, since it may still be moving
    // after it appears. `frame` keeps the last measurement, the one the width check below uses.
    QTRY_VERIFY_WITH_TIMEOUT(
        (frame = tree.display().geometry(window), (frame.center() - screenCentre).manhattanLength() <= 4), kShotMs);
    QVERIFY(frame.width() >= 475);
}

// A modal box holds the script at the line that opened it while timers go on firing. The timer is
// therefore set before the box opens; its dialogMessage closes the box at 1.5 seconds, and only
// then can "box closed" be logged. The two bad calls that follow must throw errors the script can
// catch, and open no box.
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
    // The brackets are escaped because the awaited text is a pattern, in which bare ones would
    // form a group.
    QVERIFY(tree.waitFor(QStringLiteral("caught TypeError: использовать как dialogWarning\\(msg\\)  or  "
                                        "dialogWarning\\(msg, title\\)")));
}

void TstGuiShell::busyPortShowsTheStartError()
{
    // Listening on a port the system picks keeps it taken until the test returns, so the program
    // started on the same number cannot have it.
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::Any, 0));
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'up');\n"));
    QVERIFY(tree.start(busy.serverPort(), false));
    const qulonglong box = tree.display().waitForWindow(QStringLiteral("Ошибка запуска"), kShotMs);
    QVERIFY(box != 0);
    // The box holds the program until it is answered; Return closes it, and the program then ends
    // with code 1.
    tree.display().typeInto(box, {QStringLiteral("Return")});
    QVERIFY(tree.waitForExit());
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 1);
}

// Boxes and choosers open in the GUI thread only: a script thread gets a
// script error instead of a window.
void TstGuiShell::scriptThreadGetsNoWindows()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // `tryIt` turns the outcome into plain text, 'opened' or the error's text, so the worker hands
    // back a string rather than an error object.
    QVERIFY(tree.writeFile(QStringLiteral("stuff/main/worker.js"),
                           "function tryIt(name) {\n"
                           "    try { server[name]('/tmp', 'Окно'); return 'opened'; } catch (e) { return String(e); }\n"
                           "}\n"));
    // The calls wait for isEval, so that `tryIt` is already defined in the worker when they
    // arrive.
    tree.addPost(QStringLiteral("main"),
                 QStringLiteral("var worker = new Thread('worker.js');\n"
                                "worker.isEval.connect(function () {\n"
                                "    ['getOpenFileName', 'getExistingDirectory', 'dialogWarning'].forEach(function (name) {\n"
                                "        worker.eval('tryIt', [name], function (result) { post.log('i', name + ' in thread: ' + result); });\n"
                                "    });\n"
                                "});\n"));
    QVERIFY(tree.start());
    // arg() replaces both %1 marks, so the line for dialogWarning must read "dialogWarning in
    // thread: TypeError: dialogWarning: ..." and an error naming another function does not match.
    for (const char* name : {"getOpenFileName", "getExistingDirectory", "dialogWarning"})
        QVERIFY2(tree.waitFor(QStringLiteral("%1 in thread: TypeError: %1: окна открываются только в главном потоке")
                                  .arg(QLatin1String(name))),
                 qPrintable(tree.output().right(2000)));
}

// Posts ended by server.end() leave the server at rest: the channel's halt
// command ends the program then without waiting out timeout_end.
void TstGuiShell::haltAfterThePostsEndedDoesNotWait()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("server.timeout_end = 5000;\n"
                                                        "server.singleShot(100, function () { server.end(); });\n"));
    QVERIFY(tree.start());
    // The halt must be sent only after the posts have ended; sent earlier, it would have to end
    // them itself and the case would test something else.
    QVERIFY2(tree.waitFor(QStringLiteral("завершения работы постов окончено")), qPrintable(tree.output().right(2000)));
    QProcess command;
    command.setProcessEnvironment(tree.install().environment());
    command.setWorkingDirectory(tree.install().path(QStringLiteral("bin")));
    // With -cmd the same binary acts as a client: it passes "halt" to the instance on the given
    // port and exits.
    command.start(tree.install().path(QStringLiteral("bin/VornGui")),
                  {QStringLiteral("-cmd"), QStringLiteral("%1:halt").arg(tree.httpPort())});
    QVERIFY(command.waitForFinished(kShotMs));
    QVERIFY2(tree.waitForExit(), qPrintable(tree.output().right(2000)));
    // The check rests on the log, not on a clock: the line about posts that have not finished must
    // be absent, and the line about the program's end present.
    QVERIFY2(!tree.output().contains(QStringLiteral("не закончили работу")), qPrintable(tree.output().right(2000)));
    QVERIFY2(tree.output().contains(QStringLiteral("приложение завершено")), qPrintable(tree.output().right(2000)));
}

// Qt plug-ins shipped beside the program (SQL drivers, image formats) are
// found as the service edition finds them: "./lib64" before "../lib64",
// both before the plug-in folder.
void TstGuiShell::libraryFoldersBesideTheProgramAreSearchedFirst()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    // Empty folders are enough, since only the order of the paths is checked. They are made before
    // the start so that they exist when the program sets up its search paths.
    QVERIFY(QDir().mkpath(tree.install().path(QStringLiteral("lib64"))));
    QVERIFY(QDir().mkpath(tree.install().path(QStringLiteral("bin/lib64"))));
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'paths ' + server.libraryPaths().join('|'));\n"));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitFor(QStringLiteral("paths ")), qPrintable(tree.output().right(2000)));
    // Takes the text between the first "paths " and the end of that line, without the log's prefix
    // or trailing white space.
    const QString line = tree.output().section(QStringLiteral("paths "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    const QStringList paths = line.split(QLatin1Char('|'));
    // canonicalFilePath() resolves symbolic links, so both sides compare as real paths; for a
    // folder that does not exist it returns an empty string.
    const auto canonical = [&tree](const char* relative) {
        return QFileInfo(tree.install().path(QLatin1String(relative))).canonicalFilePath();
    };
    const QStringList expected{canonical("bin/lib64"), canonical("lib64"), canonical(VORN_PLUGIN_SUBDIR)};
    // More than three entries are required, so the program's folders must come in front of other
    // search paths, not replace them.
    QVERIFY2(paths.size() > 3, qPrintable(line));
    QCOMPARE(paths.mid(0, 3), expected);
}

QTEST_GUILESS_MAIN(TstGuiShell)
#include "tst_guishell.moc"
