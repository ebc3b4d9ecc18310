#include <QFile>
#include <QtTest>

#include <csignal>

#include "servicetree.h"

// What a post's scripts find in their engine once it has started: every
// global, its type, its members and its prototype's, against the list kept
// beside this test. A change to it is a change scripts see: once it is
// meant, VORN_GLOBALS_WRITE=1 writes the list anew from what the run saw.
class tst_PostGlobals : public QObject
{
    Q_OBJECT
private slots:
    void globalsAsKept();
};

namespace {

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

void tst_PostGlobals::globalsAsKept()
{
    const QStringList kept = fileLines(QStringLiteral(VORN_GLOBALS_DIR "/globals.txt"));
    QVERIFY(!kept.isEmpty());
    QFile dump(QStringLiteral(VORN_GLOBALS_DIR "/dump.js"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    ServiceTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QString::fromUtf8(dump.readAll()));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    const QStringList seen = QString::fromUtf8(ServiceTree::bodyOf(tree.get(QStringLiteral("/main/")))).split(QLatin1Char('\n'));
    QVERIFY(tree.stop(SIGTERM));
    if (qEnvironmentVariableIntValue("VORN_GLOBALS_WRITE")) {
        QFile list(QStringLiteral(VORN_GLOBALS_DIR "/globals.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(seen.join(QLatin1Char('\n')).toUtf8());
    }
    for (int i = 0; i < qMax(seen.size(), kept.size()); ++i)
        QCOMPARE(seen.value(i), kept.value(i));
}

QTEST_GUILESS_MAIN(tst_PostGlobals)
#include "tst_postglobals.moc"
