/*
 * Tests how a file becomes an HTTP answer, with no connection around it. start() settles the
 * outcome and the range for a path, sendPieces() begins the sending, and the bytes then leave
 * either through readPiece() and piece() or straight to a descriptor through sendDirect(), until
 * finish() ends it. Most tests write one small file into a temporary folder and compare the bytes
 * that come out with the part asked for. The last ones change a file between two answers to see
 * when VornHttpFileCache may still serve what it kept. Its settle time is shared by the whole
 * process, so cleanup() puts it back.
 */
#include <QtTest>

#include "vornhttpfileanswer.h"
#include "vornhttpfilecache.h"
#include "vornmonotonicclock.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = VornHttpFileAnswer::RangeKind;
using Start = VornHttpFileAnswer::Start;

// The data columns hold these enums in a QVariant, which needs them declared as metatypes.
Q_DECLARE_METATYPE(VornHttpFileAnswer::RangeKind)
Q_DECLARE_METATYPE(VornHttpFileAnswer::Start)

// The file answer without a socket: the range a Range header asks for, the
// validator, and the pieces a range is sent in.
class tst_VornHttpFileAnswer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requestedRange_data();
    void requestedRange();
    void etagFollowsNameAndTime();
    void start_data();
    void start();
    void piecesStopAtTheRangeEnd_data();
    void piecesStopAtTheRangeEnd();
    void finishFreesThePieces();
    void folderIsNoFile();
    void fileCutShortIsAnError();
    void directSendGivesTheRange_data();
    void directSendGivesTheRange();
    void directSendToAGonePeer();
    void keptFileFollowsChanges_data();
    void keptFileFollowsChanges();
    void lookServesTheRequestsBeforeIt_data();
    void lookServesTheRequestsBeforeIt();

private:
    QString writeFile(const QByteArray& content);

    // Made by init() and deleted by cleanup(), so it is valid only while a test runs.
    QTemporaryDir* m_dir = nullptr;
};

namespace {

// Repeats the 23 letters a to w, so byte 23 is 'a' again. Bytes taken from a wrong offset differ
// from the expected ones unless the shift is a multiple of 23.
QByteArray sampleContent(int size)
{
    QByteArray content;
    for (int i = 0; i < size; ++i)
        content.append(char('a' + i % 23));
    return content;
}

}  // namespace

void tst_VornHttpFileAnswer::init()
{
    // Qt Test calls init() before every data row too, so no row finds the file of an earlier one.
    m_dir = new QTemporaryDir;
}

void tst_VornHttpFileAnswer::cleanup()
{
    // Deleting the QTemporaryDir also removes the folder and the files in it.
    delete m_dir;
    // Some tests set -1; without this line that value would carry over into the tests after them.
    VornHttpFileCache::setSettleSec(1);
}

// Always writes the same path and truncates what was there, so a second call in one test changes
// the file in place. The QFile closes as it leaves scope, so the content is written out before the
// caller uses the path.
QString tst_VornHttpFileAnswer::writeFile(const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("f.bin"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

void tst_VornHttpFileAnswer::requestedRange_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<VornHttpFileAnswer::RangeKind>("kind");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    // Both ends of a range are inclusive: a whole file of 1000 bytes is 0 to 999.
    QTest::newRow("no header") << QString() << qint64(1000) << Kind::WholeFile << qint64(0) << qint64(999);
    QTest::newRow("empty header") << QString("") << qint64(1000) << Kind::WholeFile << qint64(0) << qint64(999);
    QTest::newRow("open range") << "bytes=100-" << qint64(1000) << Kind::PartOfFile << qint64(100) << qint64(999);
    QTest::newRow("closed range") << "bytes=100-199" << qint64(1000) << Kind::PartOfFile << qint64(100) << qint64(199);
    QTest::newRow("one byte") << "bytes=5-5" << qint64(1000) << Kind::PartOfFile << qint64(5) << qint64(5);
    QTest::newRow("last byte") << "bytes=999-999" << qint64(1000) << Kind::PartOfFile << qint64(999) << qint64(999);
    // An end past the file is cut to the last byte, here 5000 to 999, and the range stays valid.
    QTest::newRow("end past the file") << "bytes=990-5000" << qint64(1000) << Kind::PartOfFile << qint64(990) << qint64(999);
    // A suffix counts from the end: 1000 - 10 gives 990 as the first byte.
    QTest::newRow("suffix") << "bytes=-10" << qint64(1000) << Kind::PartOfFile << qint64(990) << qint64(999);
    // A suffix longer than the file starts at 0. It covers every byte, yet the kind stays
    // PartOfFile because a valid range was asked for.
    QTest::newRow("suffix longer than the file") << "bytes=-5000" << qint64(1000) << Kind::PartOfFile << qint64(0)
                                                 << qint64(999);
    QTest::newRow("open range from 0") << "bytes=0-" << qint64(1000) << Kind::PartOfFile << qint64(0) << qint64(999);
    QTest::newRow("spaces around the parts") << " bytes = 1 - 2 " << qint64(1000) << Kind::PartOfFile << qint64(1)
                                             << qint64(2);
    // One range at most is served. Several ranges, and the malformed headers in the rows below,
    // are treated as if no range had been asked for, not as errors.
    QTest::newRow("several ranges: whole file") << "bytes=0-1,5-6" << qint64(1000) << Kind::WholeFile << qint64(0)
                                                << qint64(999);
    QTest::newRow("reversed: whole file") << "bytes=9-3" << qint64(1000) << Kind::WholeFile << qint64(0) << qint64(999);
    QTest::newRow("no numbers: whole file") << "bytes=-" << qint64(1000) << Kind::WholeFile << qint64(0) << qint64(999);
    QTest::newRow("other unit: whole file") << "items=0-1" << qint64(1000) << Kind::WholeFile << qint64(0) << qint64(999);
    // This number does not fit a qint64. It counts as unreadable and gives the whole file, unlike
    // a readable start past the end, which is Unsatisfiable.
    QTest::newRow("number too large: whole file") << "bytes=99999999999999999999-" << qint64(1000) << Kind::WholeFile
                                                  << qint64(0) << qint64(999);
    // Byte 1000 is the first one past the end. An unsatisfiable range still reports the first and
    // last byte of the whole file.
    QTest::newRow("start past the end") << "bytes=1000-" << qint64(1000) << Kind::Unsatisfiable << qint64(0) << qint64(999);
    QTest::newRow("empty suffix") << "bytes=-0" << qint64(1000) << Kind::Unsatisfiable << qint64(0) << qint64(999);
    // With no bytes the last one is -1, so last - first + 1 still gives a length of 0.
    QTest::newRow("suffix of an empty file") << "bytes=-1" << qint64(0) << Kind::Unsatisfiable << qint64(0) << qint64(-1);
    QTest::newRow("empty file without a range") << QString() << qint64(0) << Kind::WholeFile << qint64(0) << qint64(-1);
}

void tst_VornHttpFileAnswer::requestedRange()
{
    QFETCH(QString, header);
    QFETCH(qint64, size);
    const VornHttpFileAnswer::Range range = VornHttpFileAnswer::requestedRange(header, size);
    QTEST(range.kind, "kind");
    QTEST(range.first, "first");
    QTEST(range.last, "last");
}

void tst_VornHttpFileAnswer::etagFollowsNameAndTime()
{
    const QFileInfo info(writeFile("x"));
    const QString etag = VornHttpFileAnswer::etag(info);
    QCOMPARE(etag.size(), 32);
    // A second QFileInfo for the untouched file must give the same tag, so the tag depends on the
    // file and not on the object that describes it.
    QCOMPARE(VornHttpFileAnswer::etag(QFileInfo(info.absoluteFilePath())), etag);
    QFile file(info.absoluteFilePath());
    // setFileTime() needs an open file, and ReadWrite opens it without truncating, so only the
    // time changes.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(info.lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    // Built anew because a QFileInfo keeps what it has read, and the old one could still tell the
    // earlier time.
    QVERIFY(VornHttpFileAnswer::etag(QFileInfo(info.absoluteFilePath())) != etag);
}

void tst_VornHttpFileAnswer::start_data()
{
    QTest::addColumn<bool>("sameTag");
    QTest::addColumn<QString>("range");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<VornHttpFileAnswer::Start>("start");
    QTest::addColumn<QString>("lines");
    // %1 stands for the tag, which is known only once the test has written its file.
    QTest::newRow("whole file") << false << QString() << true << Start::Sending << "ETag: %1\r\nAccept-Ranges: bytes\r\n";
    QTest::newRow("part") << false << "bytes=2-4" << true << Start::Sending
                          << "ETag: %1\r\nAccept-Ranges: bytes\r\nContent-Range: bytes 2-4/10\r\n";
    // A matching tag decides before the range is looked at: the client has the file already, so no
    // part of it is sent.
    QTest::newRow("same tag") << true << "bytes=2-4" << true << Start::NotModified << QString();
    QTest::newRow("range past the end") << false << "bytes=10-" << true << Start::Unsatisfiable << QString();
    QTest::newRow("file gone") << false << QString() << false << Start::Missing << QString();
}

void tst_VornHttpFileAnswer::start()
{
    QFETCH(bool, sameTag);
    QFETCH(QString, range);
    QFETCH(bool, exists);
    QFETCH(QString, lines);
    const QFileInfo info(writeFile("0123456789"));
    // Taken before the file may be removed, as the tag depends on the file's time.
    const QString etag = VornHttpFileAnswer::etag(info);
    if (!exists)
        QFile::remove(info.absoluteFilePath());
    VornHttpFileAnswer answer;
    // The upper-case copy must still match, so tags are compared without regard to case. The other
    // value is too short to equal a tag of 32 characters.
    QTEST(answer.start(info.absoluteFilePath(), sameTag ? etag.toUpper() : QStringLiteral("0123"), range,
                       VornMonotonicClock::nowNs()),
          "start");
    if (!lines.isEmpty()) {
        QByteArray head;
        answer.appendValidatorLines(head);
        QCOMPARE(QString::fromLatin1(head), lines.arg(etag));
    }
    // start() only prepares: even after it returns Sending, nothing is being sent until
    // sendPieces() is called.
    QVERIFY(!answer.isSending());
}

void tst_VornHttpFileAnswer::piecesStopAtTheRangeEnd_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    const int piece = int(VornHttpFileAnswer::s_pieceSize);
    // Sizes are given in terms of s_pieceSize so that the rows keep their meaning if it changes.
    // This one ends in a short piece of 5 bytes.
    QTest::newRow("whole file of several pieces") << 3 * piece + 5 << QString() << 0 << 3 * piece + 5;
    QTest::newRow("range inside one piece") << 3 * piece << "bytes=10-19" << 10 << 10;
    QTest::newRow("range over several pieces") << 20000 << "bytes=1000-10999" << 1000 << 10000;
    // The range ends exactly where the piece does, so atEnd() must be true after the first read,
    // without an empty read to find out.
    QTest::newRow("range of exactly one piece") << 2 * piece << QString("bytes=0-%1").arg(piece - 1) << 0 << piece;
    QTest::newRow("suffix") << 2 * piece << "bytes=-7" << 2 * piece - 7 << 7;
    // An empty file is still an answer that starts: its length is 0 and the first readPiece()
    // gives nothing, so the reading loop never runs.
    QTest::newRow("empty file") << 0 << QString() << 0 << 0;
}

void tst_VornHttpFileAnswer::piecesStopAtTheRangeEnd()
{
    QFETCH(int, size);
    QFETCH(QString, range);
    QFETCH(int, from);
    QFETCH(int, length);
    const QByteArray content = sampleContent(size);
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(writeFile(content), QString(), range, VornMonotonicClock::nowNs()), Start::Sending);
    QCOMPARE(answer.length(), qint64(length));
    const qint64 head = 123;
    answer.sendPieces(head);
    QVERIFY(answer.isSending());
    QVERIFY(answer.isTransferring());
    QByteArray sent;
    // The loop stops at 0 as well as at an error of -1; the comparison after it tells a complete
    // range from one broken off.
    for (qint64 got = answer.readPiece(); got > 0; got = answer.readPiece()) {
        QVERIFY(got <= VornHttpFileAnswer::s_pieceSize);
        QCOMPARE(answer.inFlight(), got);
        sent.append(answer.piece(), int(got));
        // The end must show with the very piece that completes the range, neither earlier nor one
        // read later.
        QCOMPARE(answer.atEnd(), sent.size() == length);
    }
    QCOMPARE(sent, content.mid(from, length));
}

void tst_VornHttpFileAnswer::finishFreesThePieces()
{
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(writeFile("abc"), QString(), QString(), VornMonotonicClock::nowNs()), Start::Sending);
    answer.sendPieces(10);
    // Called before any piece is read: finish() must also end an answer broken off half way.
    answer.finish();
    QVERIFY(!answer.isSending());
    QVERIFY(!answer.isTransferring());
}

void tst_VornHttpFileAnswer::folderIsNoFile()
{
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(m_dir->path(), QString(), QString(), VornMonotonicClock::nowNs()), Start::NotAFile);
    QVERIFY(!answer.isTransferring());
}

// The head promised the length: a file that shrinks on its way must end
// the answer as failed, not as complete.
void tst_VornHttpFileAnswer::fileCutShortIsAnError()
{
    const int piece = int(VornHttpFileAnswer::s_pieceSize);
    const QString path = writeFile(sampleContent(3 * piece));
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(path, QString(), QString(), VornMonotonicClock::nowNs()), Start::Sending);
    answer.sendPieces(10);
    QCOMPARE(answer.readPiece(), qint64(piece));
    // One piece is already out, so 10 bytes remain of the two pieces still promised. The next read
    // gives those 10, and the one after it finds the file ended early and returns -1.
    QVERIFY(QFile::resize(path, piece + 10));
    QCOMPARE(answer.readPiece(), qint64(10));
    QCOMPARE(answer.readPiece(), qint64(-1));
    // The direct way must blame the file as well: -1 is no socket, yet the result expected is
    // FileError and not PeerGone.
    QCOMPARE(answer.sendDirect(-1), VornHttpFileAnswer::Direct::FileError);
}

void tst_VornHttpFileAnswer::directSendGivesTheRange_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::newRow("whole file") << QString() << 0 << 900000;
    // Both ends count: 500999 - 1000 + 1 makes 500000 bytes.
    QTest::newRow("part") << "bytes=1000-500999" << 1000 << 500000;
    QTest::newRow("suffix") << "bytes=-3" << 900000 - 3 << 3;
}

// Over a socket with a small buffer the system takes the range in several
// calls, none of them past its end.
void tst_VornHttpFileAnswer::directSendGivesTheRange()
{
    QFETCH(QString, range);
    QFETCH(int, from);
    QFETCH(int, length);
    const QByteArray content = sampleContent(900000);
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // Both ends belong to this one thread, so neither may block: a send into a full buffer would
    // wait for a read that never comes, and a read from an empty one for a send.
    const int small = 4096;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(writeFile(content), QString(), range, VornMonotonicClock::nowNs()), Start::Sending);
    answer.sendPieces(10);
    QByteArray received;
    int calls = 0;
    // Each turn makes one send and then empties the other end. That makes room again, so a
    // SocketFull is followed by progress and the loop comes to its end.
    while (!answer.atEnd()) {
        const VornHttpFileAnswer::Direct sent = answer.sendDirect(ends[0]);
        QVERIFY(sent == VornHttpFileAnswer::Direct::Sent || sent == VornHttpFileAnswer::Direct::SocketFull);
        ++calls;
        char buffer[65536];
        for (ssize_t got; (got = ::read(ends[1], buffer, sizeof buffer)) > 0;)
            received.append(buffer, int(got));
    }
    ::close(ends[0]);
    // With the sending end closed, read() gives what is left and then 0, so bytes sent past the
    // range would show in the comparison too.
    char buffer[65536];
    for (ssize_t got; (got = ::read(ends[1], buffer, sizeof buffer)) > 0;)
        received.append(buffer, int(got));
    ::close(ends[1]);
    QVERIFY(received == content.mid(from, length));
    // A range of 3 bytes may go in a single call; only the large ones must have taken several for
    // the test to mean anything.
    QVERIFY(length < 100000 || calls > 1);
}

// The host must outlive a peer that has gone while a file was on its way.
void tst_VornHttpFileAnswer::directSendToAGonePeer()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(writeFile(sampleContent(1000)), QString(), QString(), VornMonotonicClock::nowNs()), Start::Sending);
    answer.sendPieces(10);
    // Writing to a stream whose other end is closed fails with EPIPE and by default also raises
    // SIGPIPE, which ends the process. The call must return PeerGone without that signal killing
    // the test.
    QCOMPARE(answer.sendDirect(ends[0]), VornHttpFileAnswer::Direct::PeerGone);
    ::close(ends[0]);
}

namespace {

// Starts an answer for path and reads all its pieces.
QByteArray sentBytes(VornHttpFileAnswer& answer)
{
    // The caller must have had Sending from start() just before; this goes on from there.
    QByteArray sent;
    answer.sendPieces(1);
    for (qint64 got = answer.readPiece(); got > 0; got = answer.readPiece())
        sent.append(answer.piece(), int(got));
    // Ends this answer so that the caller can start() the same object again.
    answer.finish();
    return sent;
}

// Moves only the modification time and keeps the access time. Two writes close together may get
// the same time from the file system, and a rewrite of equal size would then look unchanged.
void moveTimeOn(const QString& path, int seconds)
{
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    // utimensat() takes the access time first and the modification time second.
    const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + seconds, status.st_mtim.tv_nsec}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

}  // namespace

void tst_VornHttpFileAnswer::keptFileFollowsChanges_data()
{
    // The word names what happens to the file between two answers; an empty one leaves it alone.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("range");
    QTest::addColumn<bool>("sameTag");
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("unchanged") << "" << QString() << false << int(Start::Sending) << QByteArray("abcdefgh");
    QTest::newRow("unchanged, part") << "" << "bytes=2-4" << false << int(Start::Sending) << QByteArray("cde");
    QTest::newRow("unchanged, same tag") << "" << QString() << true << int(Start::NotModified) << QByteArray();
    QTest::newRow("unchanged, past the end") << "" << "bytes=8-" << false << int(Start::Unsatisfiable) << QByteArray();
    QTest::newRow("other size") << "rewrite" << QString() << false << int(Start::Sending) << QByteArray("xyz");
    QTest::newRow("same size, later") << "same size" << QString() << false << int(Start::Sending)
                                      << QByteArray("ABCDEFGH");
    // The client sends the tag of the old content. It no longer matches, so the new content goes
    // out instead of NotModified.
    QTest::newRow("same size, later, old tag") << "same size" << QString() << true << int(Start::Sending)
                                               << QByteArray("ABCDEFGH");
    // "new file" has 8 bytes like the content before it, so the size does not give the change
    // away.
    QTest::newRow("replaced") << "replace" << QString() << false << int(Start::Sending) << QByteArray("new file");
    QTest::newRow("gone") << "remove" << QString() << false << int(Start::Missing) << QByteArray();
}

// With no time to settle every file is kept at once: each change must still
// show on the next answer.
void tst_VornHttpFileAnswer::keptFileFollowsChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, range);
    QFETCH(bool, sameTag);
    // Must come before the first start(), which is the one that gets the file kept.
    VornHttpFileCache::setSettleSec(-1);
    const QString path = writeFile("abcdefgh");
    VornHttpFileAnswer answer;
    QCOMPARE(answer.start(path, QString(), QString(), VornMonotonicClock::nowNs()), Start::Sending);
    QByteArray lines;
    answer.appendValidatorLines(lines);
    // "ETag: " takes 6 characters, so the tag runs from there to the line's end: with 32
    // characters the line end is found at 38, and 38 - 6 gives the length.
    const QString tag = QString::fromLatin1(lines.mid(6, lines.indexOf("\r\n") - 6));
    QCOMPARE(sentBytes(answer), QByteArray("abcdefgh"));
    if (change == "rewrite") {
        writeFile("xyz");
    } else if (change == "same size") {
        writeFile("ABCDEFGH");
        moveTimeOn(path, 5);
    } else if (change == "replace") {
        // The rename puts another file under the same path. A descriptor opened before it would go
        // on reading the old file, so the path itself has to be looked at again.
        const QString other = m_dir->filePath(QStringLiteral("other.bin"));
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("new file");
        file.close();
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    // The time is taken after the change, so this request began later than the last look and
    // cannot be answered from it.
    const Start start = answer.start(path, sameTag ? tag : QString(), range, VornMonotonicClock::nowNs());
    QTEST(int(start), "start");
    if (start == Start::Sending)
        QTEST(sentBytes(answer), "sent");
}

void tst_VornHttpFileAnswer::lookServesTheRequestsBeforeIt_data()
{
    QTest::addColumn<bool>("askedBefore");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("request begun before the last look") << true << QByteArray("abcdefgh");
    QTest::newRow("request begun after it") << false << QByteArray("ABCDEFGH");
}

// A look at a kept file tells of it as it was after every request that
// began before the look: those may be answered without another. A request
// begun after it may follow a change, and looks again.
void tst_VornHttpFileAnswer::lookServesTheRequestsBeforeIt()
{
    QFETCH(bool, askedBefore);
    VornHttpFileCache::setSettleSec(-1);
    const QString path = writeFile("abcdefgh");
    VornHttpFileAnswer answer;
    // One nanosecond less keeps this time below that of the look in start(), even if the clock
    // gives the same value twice.
    const qint64 before = VornMonotonicClock::nowNs() - 1;
    QCOMPARE(answer.start(path, QString(), QString(), VornMonotonicClock::nowNs()), Start::Sending);
    // Taken once start() has returned, so the look it made is not later than this.
    const qint64 after = VornMonotonicClock::nowNs();
    QCOMPARE(sentBytes(answer), QByteArray("abcdefgh"));
    // The file is overwritten in place, so reading it again would give the new bytes. The old ones
    // expected in the first row can come only from content kept in memory.
    writeFile("ABCDEFGH");
    moveTimeOn(path, 5);
    // Both rows make this call after the change; only the time given for the request's beginning
    // decides between the kept content and a new look.
    QCOMPARE(answer.start(path, QString(), QString(), askedBefore ? before : after), Start::Sending);
    QTEST(sentBytes(answer), "sent");
}

QTEST_MAIN(tst_VornHttpFileAnswer)
#include "tst_vornhttpfileanswer.moc"
