/*
 * Checks writing and removing a file that holds the process id, with real files in one temporary
 * folder. Writing must leave the bare digits, replace what stood at the path, and fail when the
 * folder is missing. Removing must go by the content and refuse a symlink. The tests share the
 * folder, and each uses file names of its own.
 */
#include <QtTest>

#include <unistd.h>

#include "vornpidfile.h"

class tst_VornPidFile : public QObject
{
    Q_OBJECT
private slots:
    // Has to stay the first test: it expects its file to be alone in the shared folder, and Qt
    // Test runs the slots in the order of declaration.
    void writesDigitsOnly();
    void replacesExistingFile();
    void symlinkIsReplacedNotFollowed();
    void removesOnlyOwnFile_data();
    void removesOnlyOwnFile();
    void unwritableFolderFails();

private:
    QTemporaryDir m_dir;
};

void tst_VornPidFile::writesDigitsOnly()
{
    const QString path = m_dir.filePath("Vorn-a.pid");
    QVERIFY(VornPidFile::write(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::number(qint64(::getpid())));
    // No helper file may stay behind; hidden ones would not show in this listing.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"Vorn-a.pid"});
}

void tst_VornPidFile::replacesExistingFile()
{
    const QString path = m_dir.filePath("Vorn-b.pid");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than a usual process id and ended by a newline, so overwriting without cutting the
    // old content would leave a tail.
    old.write("99999999\n");
    old.close();
    QVERIFY(VornPidFile::write(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), VornPidFile::content());
}

void tst_VornPidFile::symlinkIsReplacedNotFollowed()
{
    const QString victim = m_dir.filePath("victim.txt");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    const QString path = m_dir.filePath("Vorn-c.pid");
    QVERIFY(QFile::link(victim, path));
    QVERIFY(VornPidFile::write(path));
    QVERIFY(!QFileInfo(path).isSymLink());
    // Reopens the link's former target, which must still hold its old text.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

void tst_VornPidFile::removesOnlyOwnFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("removed");
    QTest::newRow("own") << VornPidFile::content() << true;
    QTest::newRow("another process") << QByteArray("1") << false;
}

void tst_VornPidFile::removesOnlyOwnFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, removed);
    const QString path = m_dir.filePath("Vorn-d.pid");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(VornPidFile::removeOwn(path), removed);
    QCOMPARE(QFile::exists(path), !removed);
    QFile::remove(path);
}

void tst_VornPidFile::unwritableFolderFails()
{
    // The parent folder does not exist, and write() is expected to fail rather than create it.
    QVERIFY(!VornPidFile::write(m_dir.filePath("missing/Vorn-e.pid")));
    const QString link = m_dir.filePath("Vorn-f.pid");
    const QString target = m_dir.filePath("target.txt");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // With our own id in the target, the content cannot be what makes the removal fail.
    file.write(VornPidFile::content());
    file.close();
    QVERIFY(QFile::link(target, link));
    // A symlink to a file holding our id is still not ours to delete through.
    QVERIFY(!VornPidFile::removeOwn(link));
    QVERIFY(QFile::exists(target));
}

QTEST_GUILESS_MAIN(tst_VornPidFile)
#include "tst_vornpidfile.moc"
