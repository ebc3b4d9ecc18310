#include <QtTest>

#include "vornpaths.h"

// The temporary names scripts get from the server and from File.
class tst_VornPaths : public QObject
{
    Q_OBJECT
private slots:
    void freeTempFileNameSkipsTakenNames();
};

void tst_VornPaths::freeTempFileNameSkipsTakenNames()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QFile taken(temp.filePath(QStringLiteral("taken.tmp")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    QStringList candidates{QStringLiteral("taken.tmp"), QStringLiteral("taken.tmp"), QStringLiteral("free.tmp")};
    int tries = 0;
    const QString name = freeTempFileName([&] { return candidates.value(tries++); });
    QCOMPARE(name, temp.filePath(QStringLiteral("free.tmp")));
    QCOMPARE(tries, 3);
    QCOMPARE(QFileInfo(name).absolutePath(), tempDirPath());
}

QTEST_GUILESS_MAIN(tst_VornPaths)
#include "tst_vornpaths.moc"
