/*
 * Runs the cookie store, its files and the command parser directly, with no server behind them.
 * Most file tests follow one path: fill a store, save it, change the files or the store, then load
 * into a second store and compare. The second store matters because save() releases the records it
 * has written, and a fresh store shows what the disk alone gives back. init() empties the folder
 * of kPort, so counts of files start from zero.
 */
#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "vornchannelcommand.h"
#include "vorncookiefiles.h"
#include "vorncookierecord.h"
#include "vorncookiestore.h"
#include "vorn_sslcrypt.h"

// Lets a Check value travel through the data table of brokenRecordsAreSkipped as a column type.
Q_DECLARE_METATYPE(VornCookieRecord::Check)

// The cookie and variable store, its files and the command channel's
// reading of commands, without a server.
class tst_VornCookieStore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row.
    void init();

    void cookieIds();
    void cookiesAndVariables();
    void emptyNamesStoreNothing();
    void renames();
    void unusedCookiesExpire();
    void lifeTimeHasAFloor();
    void connectionsFollowTheCookie();
    void filesRoundTrip();
    void damagedFilesRejected_data();
    void damagedFilesRejected();
    void foreignFileRejected();
    void oversizedFileSkipped();
    void deepFileRefused();
    void emptyStoreKeepsSavedFiles();
    void laterSaveKeepsReleasedCookies();
    void goneAfterTheSaveStaysGone_data();
    void goneAfterTheSaveStaysGone();
    void filesForTheUserAlone();
    void unconvertibleRecordKept();
    void recordChecks();
    void brokenRecordsAreSkipped_data();
    void brokenRecordsAreSkipped();
    void channelCommands_data();
    void channelCommands();
    void keysByLine();

private:
    // One temporary home serves the whole run; init() clears the cookie folder in it between
    // tests.
    QTemporaryDir m_home;
    // Passed to the stores and file objects, which are locals of the tests and so go before it
    // does.
    QObject m_owner;
};

namespace {

// Picks the cookie folder; these tests open no socket on it.
constexpr quint16 kPort = 18080;

// For restoreCookie(), which takes the two times as given. That lets a test make a cookie that was
// last used minutes ago without waiting.
VornCookieStore::Record recordOf(const QVariant& data, qint64 lastUse, qint64 created)
{
    VornCookieStore::Record record;
    record.scriptData = data;
    record.timeLastUse = lastUse;
    record.timeCreate = created;
    return record;
}

// A packed record of the kind named, for that password.
QByteArray brokenRecord(const QString& kind, const QString& password)
{
    // The fields are name, JSON text, last use and creation, in that order.
    const QByteArray whole = VornCookieRecord::encode({QStringLiteral("bad"), QStringLiteral("1"), 1, 1}, password);
    if (kind == QLatin1String("cut")) {
        // The sum made again over what is left, as a writer that stopped
        // short would leave it.
        QByteArray cut = whole.left(whole.size() - 3);
        // The first sum stands in bytes 0 and 1, low byte first, and covers what follows it. Left
        // as it was, the cut record would fail at that sum and not reach the check for missing
        // data.
        const quint16 sum = VornCookieRecord::crc16(cut.mid(2));
        cut[0] = char(sum & 0xFF);
        cut[1] = char(sum >> 8);
        return qCompress(cut);
    }
    if (kind == QLatin1String("huge")) {
        // qCompress puts the unpacked length in front as four bytes, highest first. With 0x7f as
        // the first one the record declares at least 0x7f000000 = 2130706432 bytes, while the
        // packed data stays small.
        QByteArray huge = qCompress(whole);
        huge[0] = char(0x7f);
        return huge;
    }
    // The first four bytes declare 16 unpacked bytes, and the seven that follow are no packed
    // data: 4 + 7 = 11.
    if (kind == QLatin1String("garbage"))
        return QByteArray("\0\0\0\x10garbage", 11);
    // Any other kind gives a record that is whole except for its empty name.
    return VornCookieRecord::pack({QString(), QStringLiteral("1"), 1, 1}, password);
}

QStringList storeFiles()
{
    // A folder that does not exist gives an empty list.
    return QDir(VornCookieFiles::folder(kPort)).entryList({QStringLiteral("*.vorn")}, QDir::Files);
}

} // namespace

void tst_VornCookieStore::init()
{
    // HOME is set before the folder is asked for, so that the removal below works in the temporary
    // home and not in the user's own.
    qputenv("HOME", m_home.path().toLocal8Bit());
    QDir(VornCookieFiles::folder(kPort)).removeRecursively();
}

void tst_VornCookieStore::cookieIds()
{
    VornCookieStore store(&m_owner, nullptr);
    const QString first = store.generateCookie();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{6}-[0-9A-F]{6}$")).match(first).hasMatch());
    QVERIFY(store.generateCookie() != first);
    // Generating an id does not store a cookie under it.
    QVERIFY(!store.getCookie(first).isValid());
}

void tst_VornCookieStore::cookiesAndVariables()
{
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("c"), QVariantMap{{"user", "anna"}});
    store.setVar(QStringLiteral("v"), 42);
    QCOMPARE(store.getCookie(QStringLiteral("c")).toMap().value("user"), QVariant("anna"));
    QCOMPARE(store.getVar(QStringLiteral("v")), QVariant(42));
    QVERIFY(store.isVarExist(QStringLiteral("v")));
    // Cookies and variables are kept apart: the cookie "c" does not count as a variable.
    QVERIFY(!store.isVarExist(QStringLiteral("c")));
    const QVariantMap object = store.getCookieObj(QStringLiteral("c")).toMap();
    QCOMPARE(object.value("name"), QVariant("c"));
    QVERIFY(object.value("elapsed").toLongLong() >= 0);
    QCOMPARE(object.value("timeCreate").toDateTime(), store.getCookieCreateTime(QStringLiteral("c")).toDateTime());
    // For an unknown cookie the answer is false, not an invalid value.
    QCOMPARE(store.getCookieCreateTime(QStringLiteral("none")), QVariant(false));
    store.deleteCookie(QStringLiteral("c"));
    QVERIFY(!store.getCookie(QStringLiteral("c")).isValid());
    store.clearVars();
    QVERIFY(!store.isVarExist(QStringLiteral("v")));
}

void tst_VornCookieStore::emptyNamesStoreNothing()
{
    VornCookieStore store(&m_owner, nullptr);
    store.setVar(QString(), 1);
    store.setCookie(QString(), 1);
    QVERIFY(store.vars().isEmpty());
    QVERIFY(!store.hasCookies());
    // Reading by an empty name gives an invalid value, the same as for a name that was not stored.
    QVERIFY(!store.getVar(QString()).isValid());
}

void tst_VornCookieStore::renames()
{
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("a"), 1);
    store.setCookie(QStringLiteral("taken"), 2);
    // A rename onto a name in use is refused and leaves the cookie free to be renamed afterwards.
    QVERIFY(!store.reNameCookie(QStringLiteral("a"), QStringLiteral("taken")));
    QVERIFY(store.reNameCookie(QStringLiteral("a"), QStringLiteral("b")));
    // After a cookie's rename the old name still answers with the value, beside the new one. A
    // second rename from the old name is refused. Variables differ: there the old name is gone at
    // once.
    QCOMPARE(store.getCookie(QStringLiteral("a")), QVariant(1));
    QCOMPARE(store.getCookie(QStringLiteral("b")), QVariant(1));
    QVERIFY(!store.reNameCookie(QStringLiteral("a"), QStringLiteral("c")));
    store.setVar(QStringLiteral("x"), 5);
    QVERIFY(store.reNameVar(QStringLiteral("x"), QStringLiteral("y")));
    QVERIFY(!store.isVarExist(QStringLiteral("x")));
    QCOMPARE(store.getVar(QStringLiteral("y")), QVariant(5));
    // The renamed variable has a creation time close to now; five seconds leave room for a slow
    // machine.
    QVERIFY(qAbs(store.getVarCreateTime(QStringLiteral("y")).toDateTime().msecsTo(QDateTime::currentDateTime())) < 5000);
}

void tst_VornCookieStore::unusedCookiesExpire()
{
    VornCookieStore store(&m_owner, nullptr);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The limit here is the default life of 600 seconds since the last use: 601 is over it, 599 is
    // not. Both cookies were created 700 seconds ago, so a limit on the time of creation would
    // remove both.
    store.restoreCookie(QStringLiteral("old"), recordOf(1, now - 601 * 1000, now - 700 * 1000));
    store.restoreCookie(QStringLiteral("fresh"), recordOf(2, now - 599 * 1000, now - 700 * 1000));
    store.clearLongNotUseCookies();
    QCOMPARE(store.cookies().keys(), QStringList{"fresh"});
}

void tst_VornCookieStore::lifeTimeHasAFloor()
{
    VornCookieStore store(&m_owner, nullptr);
    // 100 is below the floor and becomes 600; 7200 is above it and is taken as it is.
    store.setLifeSec(100);
    QCOMPARE(store.lifeSec(), 600);
    store.setLifeSec(7200);
    QCOMPARE(store.lifeSec(), 7200);
}

void tst_VornCookieStore::connectionsFollowTheCookie()
{
    QObject mine;
    QObject other;
    // The store finds the connections of a cookie by the "name" in this property. The two objects
    // stand for connections with different cookies, so a change to "s" has to reach the first and
    // leave the second alone.
    mine.setProperty("cookieObjValue", QVariantMap{{"name", "s"}});
    other.setProperty("cookieObjValue", QVariantMap{{"name", "t"}});
    VornCookieStore store(&m_owner, [&] { return QList<QObject*>{&mine, &other}; });
    store.setCookie(QStringLiteral("s"), QStringLiteral("data"));
    QCOMPARE(mine.property("cookieObjValue").toMap().value("scriptData"), QVariant("data"));
    QVERIFY(!other.property("cookieObjValue").toMap().contains("scriptData"));
    QVERIFY(store.reNameCookie(QStringLiteral("s"), QStringLiteral("s2")));
    // A rename also sets the new id as the one to send, since the client still holds the old one.
    QCOMPARE(mine.property("cookieForSend"), QVariant("s2"));
    QCOMPARE(mine.property("cookieObjValue").toMap().value("name"), QVariant("s2"));
    store.deleteCookie(QStringLiteral("s2"));
    // Deleting the cookie replaces the connection's whole object with false.
    QCOMPARE(mine.property("cookieObjValue"), QVariant(false));
}

void tst_VornCookieStore::filesRoundTrip()
{
    VornCookieStore store(&m_owner, nullptr);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The time ends in 123 milliseconds, so a format that kept whole seconds would fail the
    // comparison below.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1500000000123LL, Qt::UTC);
    store.restoreCookie(QStringLiteral("one"), recordOf(QVariantMap{{"n", 1}, {"when", date}}, now - 1000, now - 5000));
    store.restoreCookie(QStringLiteral("two"), recordOf(QStringLiteral("текст"), now - 2000, now - 6000));
    VornCookieFiles(&m_owner, store).save(kPort);
    // Saving released the records, so what the second store holds can come from the files alone.
    QVERIFY(!store.hasCookies());
    QCOMPARE(storeFiles().size(), 2);
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    const VornCookieStore::Records records = restored.cookies();
    QCOMPARE(records.keys(), (QStringList{"one", "two"}));
    QCOMPARE(records.value("one").timeLastUse, now - 1000);
    QCOMPARE(records.value("one").timeCreate, now - 5000);
    QCOMPARE(records.value("one").scriptData.toMap().value("n").toInt(), 1);
    // Compared as milliseconds since the epoch, so that the time zone the date comes back in does
    // not matter.
    QCOMPARE(records.value("one").scriptData.toMap().value("when").toDateTime().toMSecsSinceEpoch(),
             date.toMSecsSinceEpoch());
    QCOMPARE(records.value("two").scriptData, QVariant(QStringLiteral("текст")));
}

void tst_VornCookieStore::damagedFilesRejected_data()
{
    // cut is the number of bytes taken off the end, and flip is the index of the byte to change,
    // with -1 for none. Each row thus does one kind of damage.
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("flip");
    QTest::newRow("truncated") << 16 << -1;
    QTest::newRow("byte changed") << 0 << 20;
}

void tst_VornCookieStore::damagedFilesRejected()
{
    QFETCH(int, cut);
    QFETCH(int, flip);
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("k"), QStringLiteral("v"));
    VornCookieFiles(&m_owner, store).save(kPort);
    const QString path = VornCookieFiles::folder(kPort) + QLatin1Char('/') + storeFiles().value(0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    if (flip >= 0)
        content[flip] = char(content.at(flip) ^ 0x5A);
    content.chop(cut);
    // Emptied before the write, because shorter content would otherwise leave the old end of the
    // file behind it.
    file.resize(0);
    file.write(content);
    file.close();
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QVERIFY(!restored.hasCookies());
    // Loading deletes a file it refuses, so the same damage is not met again at the next start.
    QVERIFY(!QFile::exists(path));
}

void tst_VornCookieStore::foreignFileRejected()
{
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("k"), QStringLiteral("v"));
    VornCookieFiles(&m_owner, store).save(kPort);
    const QString dir = VornCookieFiles::folder(kPort);
    // The content stays whole and just the name changes. The password follows from the path, so
    // under the name of another cookie the file no longer opens, and a file cannot be passed off
    // as a different cookie's.
    const QString moved = dir + QLatin1Char('/') + VornCookieFiles::fileName(QStringLiteral("other"));
    QVERIFY(QFile::rename(dir + QLatin1Char('/') + storeFiles().value(0), moved));
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QVERIFY(!restored.hasCookies());
    QVERIFY(!QFile::exists(moved));
}

void tst_VornCookieStore::oversizedFileSkipped()
{
    QDir().mkpath(VornCookieFiles::folder(kPort));
    const QString path = VornCookieFiles::folder(kPort) + QStringLiteral("/big.vorn");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 16 bytes over the limit. Load takes no cookie from such a file and deletes it.
    file.write(QByteArray(VornCookieFiles::kMaxFileSize + 16, 'x'));
    file.close();
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QVERIFY(!restored.hasCookies());
    QVERIFY(!QFile::exists(path));
}

// A value nested deeper than setCookie takes, written by a store that did
// not check it, is refused at load before it is converted.
void tst_VornCookieStore::deepFileRefused()
{
    // Ends as the number 1 inside 300 lists. It goes in through restoreCookie(), which lets the
    // depth pass, so that the refusal has to come from the load.
    QVariant deep = 1;
    for (int i = 0; i < 300; ++i)
        deep = QVariantList{deep};
    VornCookieStore store(&m_owner, nullptr);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    store.restoreCookie(QStringLiteral("deep"), recordOf(deep, now, now));
    store.restoreCookie(QStringLiteral("flat"), recordOf(QVariantList{1, 2}, now, now));
    VornCookieFiles(&m_owner, store).save(kPort);
    // Both records were written, so the missing one below was refused by the load and not by the
    // save.
    QCOMPARE(storeFiles().size(), 2);
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QCOMPARE(restored.cookies().keys(), QStringList{QStringLiteral("flat")});
    QCOMPARE(storeFiles(), QStringList{VornCookieFiles::fileName(QStringLiteral("flat"))});
}

// The stop saves again after a script's own save released every record:
// what the first save wrote is the only copy and stays.
void tst_VornCookieStore::emptyStoreKeepsSavedFiles()
{
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("k"), 1);
    // One files object makes both saves. By the second one the store is empty, and an empty store
    // must not be taken as an order to clear the folder.
    VornCookieFiles files(&m_owner, store);
    files.save(kPort);
    QCOMPARE(storeFiles().size(), 1);
    files.save(kPort);
    QCOMPARE(storeFiles().size(), 1);
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QCOMPARE(restored.getCookie(QStringLiteral("k")), QVariant(1));
}

void tst_VornCookieStore::laterSaveKeepsReleasedCookies()
{
    VornCookieStore store(&m_owner, nullptr);
    VornCookieFiles files(&m_owner, store);
    store.setCookie(QStringLiteral("a"), 1);
    store.setCookie(QStringLiteral("b"), 2);
    files.save(kPort);
    // The first save released "a" and "b". The second one finds the new "b" and "c" in the store:
    // it has to write 20 over the 2, add "c" and leave the file of "a" alone, which makes three
    // files.
    store.setCookie(QStringLiteral("b"), 20);
    store.setCookie(QStringLiteral("c"), 3);
    files.save(kPort);
    QCOMPARE(storeFiles().size(), 3);
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QCOMPARE(restored.getCookie(QStringLiteral("a")), QVariant(1));
    QCOMPARE(restored.getCookie(QStringLiteral("b")), QVariant(20));
    QCOMPARE(restored.getCookie(QStringLiteral("c")), QVariant(3));
}

// A cookie deleted or expired after its file was written, whether it was
// read back from the file meanwhile or not, does not come back.
void tst_VornCookieStore::goneAfterTheSaveStaysGone_data()
{
    QTest::addColumn<bool>("loadedBack");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("othersHeld");
    // In the rows without loadedBack the store is empty after the first save. othersHeld then
    // decides whether the second save has something to write, since the file of the deleted cookie
    // must go in both cases.
    QTest::newRow("deleted") << false << false << false;
    QTest::newRow("deleted, others held") << false << false << true;
    QTest::newRow("expired") << false << true << false;
    QTest::newRow("loaded back, then deleted") << true << false << false;
    QTest::newRow("loaded back, then expired") << true << true << false;
}

void tst_VornCookieStore::goneAfterTheSaveStaysGone()
{
    QFETCH(bool, loadedBack);
    QFETCH(bool, expired);
    QFETCH(bool, othersHeld);
    VornCookieStore store(&m_owner, nullptr);
    VornCookieFiles files(&m_owner, store);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // "gone" was last used 700 seconds ago. A life of 7200 lets it through the first save, and the
    // drop to 600 below makes it expired, while "kept" was used just now.
    store.setLifeSec(7200);
    store.restoreCookie(QStringLiteral("gone"), recordOf(1, now - 700 * 1000, now - 800 * 1000));
    store.restoreCookie(QStringLiteral("kept"), recordOf(2, now, now));
    files.save(kPort);
    QCOMPARE(storeFiles().size(), 2);
    if (loadedBack)
        files.load(kPort);
    // No call to clearLongNotUseCookies() follows, so the shorter life and the save after it have
    // to be enough to remove the file.
    if (expired)
        store.setLifeSec(600);
    else
        store.deleteCookie(QStringLiteral("gone"));
    if (othersHeld)
        store.setCookie(QStringLiteral("new"), 3);
    files.save(kPort);

    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    // "kept" has to survive in each row, whether it was loaded back and saved again or exists as a
    // file alone.
    QStringList expected{QStringLiteral("kept")};
    if (othersHeld)
        expected << QStringLiteral("new");
    QCOMPARE(restored.cookies().keys(), expected);
    QCOMPARE(storeFiles().size(), expected.size());
}

// The password of a file follows from its path: the files are the
// host's user's alone.
void tst_VornCookieStore::filesForTheUserAlone()
{
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("k"), 1);
    QVERIFY(QDir().mkpath(VornCookieFiles::folder(kPort)));
    // Qt's permissions have one hex digit each for owner, current user, group and others, with 4
    // to read, 2 to write and 1 to enter. 0x7755 therefore lets group and others read and enter
    // the folder, which the save has to take back.
    QVERIFY(QFile::setPermissions(VornCookieFiles::folder(kPort), QFileDevice::Permissions(0x7755)));
    VornCookieFiles(&m_owner, store).save(kPort);
    // The owner's, group's and others' rights, without those Qt adds for the current user.
    const auto rights = [](const QString& path) { return int(QFileInfo(path).permissions()) & 0x7077; };
    // 0x7000 leaves the owner all three rights to the folder, and 0x6000 below leaves the owner
    // reading and writing the file. Group and others have nothing.
    QCOMPARE(rights(VornCookieFiles::folder(kPort)), 0x7000);
    QCOMPARE(rights(VornCookieFiles::folder(kPort) + QLatin1Char('/') + storeFiles().value(0)), 0x6000);
}

void tst_VornCookieStore::unconvertibleRecordKept()
{
    VornCookieStore store(&m_owner, nullptr);
    VornCookieFiles files(&m_owner, store);
    // Saved and loaded back first, so that a file with the value 1 exists when the value turns
    // into one that cannot be written.
    store.setCookie(QStringLiteral("odd"), 1);
    files.save(kPort);
    files.load(kPort);
    store.setCookie(QStringLiteral("good"), 1);
    // JSON has no text for an undefined value.
    store.setCookie(QStringLiteral("odd"), QVariant());
    files.save(kPort);
    // The save released "good", which it could write, and kept "odd" in the store, since nothing
    // on disk holds its present value.
    QCOMPARE(store.cookies().keys(), QStringList{"odd"});
    // Its earlier value is not kept to come back instead.
    QCOMPARE(storeFiles(), QStringList{VornCookieFiles::fileName(QStringLiteral("good"))});
}

void tst_VornCookieStore::recordChecks()
{
    VornCookieStore store(&m_owner, nullptr);
    VornCookieFiles files(&m_owner, store);
    const QString password = files.password(QStringLiteral("/h/Vorn/cookies/1/x.vorn"));
    // The path is put in small letters before it is turned into hex, so "/h/Vorn" and "/h/vorn"
    // give the same password.
    QCOMPARE(password, QString::fromLatin1(QByteArray("v29/h/vorn/cookies/1/x.vorn").toHex()));
    const QByteArray stream = VornCookieRecord::encode({QStringLiteral("n"), QStringLiteral("1"), 5, 6}, password);
    VornCookieRecord::Fields fields;
    QCOMPARE(VornCookieRecord::decode(stream, password, &fields), VornCookieRecord::Check::Ok);
    // The four fields joined are "n", "1", "5" and "6", so one comparison covers them.
    QCOMPARE(fields.name + fields.json + QString::number(fields.lastUse) + QString::number(fields.created),
             QStringLiteral("n156"));
    // The second sum is that of the password. The first one covers the stream alone and still
    // fits, so a wrong password is told apart from damage.
    QCOMPARE(VornCookieRecord::decode(stream, password + "0", &fields), VornCookieRecord::Check::Crc2);
    QByteArray changed = stream;
    // The last byte belongs to the fields. A change there breaks the first sum, although the
    // password is right.
    changed[changed.size() - 1] = 'z';
    QCOMPARE(VornCookieRecord::decode(changed, password, &fields), VornCookieRecord::Check::Crc1);
    // CRC-16/MODBUS of "123456789".
    QCOMPARE(VornCookieRecord::crc16("123456789"), quint16(0x4B37));
}

void tst_VornCookieStore::brokenRecordsAreSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<VornCookieRecord::Check>("check");
    // Each kind names a branch of brokenRecord(), and check is the one reason that unpack() must
    // give for it.
    QTest::newRow("cut") << "cut" << VornCookieRecord::Check::Truncated;
    // Before: the reader asked for the 2 GB the record declared.
    QTest::newRow("declares 2 GB") << "huge" << VornCookieRecord::Check::Oversized;
    QTest::newRow("no deflate stream") << "garbage" << VornCookieRecord::Check::Packing;
    // Before: skipped without a word, and left in the folder.
    QTest::newRow("no name") << "nameless" << VornCookieRecord::Check::Nameless;
}

// A file whose record is cut, huge or malformed is refused with the reason
// and deleted, and the other files load.
void tst_VornCookieStore::brokenRecordsAreSkipped()
{
    QFETCH(QString, kind);
    QFETCH(VornCookieRecord::Check, check);
    VornCookieStore store(&m_owner, nullptr);
    store.setCookie(QStringLiteral("good"), QStringLiteral("v"));
    VornCookieFiles files(&m_owner, store);
    // Writes the good file and makes the folder that the broken one is put into.
    files.save(kPort);
    // The broken record needs the name that belongs to its cookie: load derives the password from
    // the path, and under a different one it would fail at decryption, before the fault under
    // test.
    const QString path = VornCookieFiles::folder(kPort) + QLatin1Char('/') + VornCookieFiles::fileName(QStringLiteral("bad"));
    const QString password = files.password(path);
    const QByteArray packed = brokenRecord(kind, password);
    VornCookieRecord::Fields fields;
    // The exact reason is checked here on the record itself, as the load below shows just that the
    // file was refused.
    QCOMPARE(VornCookieRecord::unpack(packed, password, &fields), check);
    QVERIFY(!VornCookieRecord::checkText(check).isEmpty());
    // Encrypted as the store encrypts its files.
    const QByteArray written = VORN_SSLCrypt::encrypt(packed, password).toByteArray();
    QVERIFY(!written.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(written);
    file.close();
    VornCookieStore restored(&m_owner, nullptr);
    VornCookieFiles(&m_owner, restored).load(kPort);
    QCOMPARE(restored.cookies().keys(), QStringList{QStringLiteral("good")});
    QVERIFY(!QFile::exists(path));
}

void tst_VornCookieStore::channelCommands_data()
{
    QTest::addColumn<QVariant>("value");
    // Carried as an int, so the enum needs no declaration as a metatype.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("key");
    QTest::newRow("restart any case") << QVariant("ReStArT") << int(VornChannelCommand::Restart) << "" << "";
    QTest::newRow("halt") << QVariant("HALT") << int(VornChannelCommand::Halt) << "" << "";
    QTest::newRow("post key") << QVariant("p1:status") << int(VornChannelCommand::PostQuery) << "p1" << "status";
    QTest::newRow("third part ignored") << QVariant("p1:status:x") << int(VornChannelCommand::PostQuery) << "p1"
                                        << "status";
    // A colon at the very start does not split. ":status" has no other one, so it is a question to
    // the server, with post and key left empty.
    QTest::newRow("leading colon") << QVariant(":status") << int(VornChannelCommand::ServerQuery) << "" << "";
    // The search for the colon begins after the first character, so the split falls at the second
    // colon and the first one stays in the post's name.
    QTest::newRow("split after the first character") << QVariant(":p:status") << int(VornChannelCommand::PostQuery)
                                                     << ":p" << "status";
    QTest::newRow("server key") << QVariant("ask") << int(VornChannelCommand::ServerQuery) << "" << "";
    // A value that is no string is told apart from an unknown text and not converted.
    QTest::newRow("no text") << QVariant(5) << int(VornChannelCommand::NotText) << "" << "";
}

void tst_VornCookieStore::channelCommands()
{
    QFETCH(QVariant, value);
    const VornChannelCommand command = VornChannelCommand::parse(value);
    QTEST(int(command.kind), "kind");
    QTEST(command.post, "post");
    QTEST(command.key, "key");
}

void tst_VornCookieStore::keysByLine()
{
    // With true the first two words get a line each and the rest go in pairs: "a", "b", "c d", "e
    // f". With false each word has its own line.
    QCOMPARE(VornChannelCommand::keysByLine("a b c d e f", true), QStringLiteral("a\nb\nc d\ne f"));
    QCOMPARE(VornChannelCommand::keysByLine("a b c", false), QStringLiteral("a\nb\nc"));
    // The question inside the answer is replaced by its key, so "server.info('ask')" becomes "ask"
    // and the text around it stays.
    QCOMPARE(VornChannelCommand::answerText(QStringLiteral("x. server.info('ask') y"), "server.info('ask')", "ask"),
             QStringLiteral("x. ask y"));
    // An answer that is a map is written out as indented JSON, while a plain text comes back
    // without quotes.
    QCOMPARE(VornChannelCommand::answerText(QVariantMap{{"a", 1}}, QString(), QString()), QStringLiteral("{\n  \"a\": 1\n}"));
    QCOMPARE(VornChannelCommand::answerText(QStringLiteral("q"), QString(), QString()), QStringLiteral("q"));
}

QTEST_GUILESS_MAIN(tst_VornCookieStore)
#include "tst_vorncookiestore.moc"
