/*
 * Checks the block format of VORN_SSLCrypt from both sides: the openssl tool opens blocks the
 * library wrote, and the library reads blocks the tool wrote. A block is AES-256-CBC ciphertext
 * followed by its 16-byte IV, and the text form is those bytes in hex. formatKey() and
 * opensslEnc() take no part of the library's own path, so a mistake made alike in encrypt and
 * decrypt still shows. The remaining tests cover round trips through the overloads, refused
 * lengths, a wrong password and use from several threads.
 */
#include "sslfuncresolver.h"
#include "vorn_sslcrypt.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// The key as the stored format defines it, computed apart from the library.
QByteArray formatKey(const QByteArray& password)
{
    // AES-256 needs 32 bytes and SHA-1 gives 20, so the other 12 come from a second hash. That one
    // runs over the 40 lower-case hex characters of the first digest, not its raw bytes;
    // upper-case hex would give another key.
    const QByteArray digest = QCryptographicHash::hash(password, QCryptographicHash::Sha1);
    return digest + QCryptographicHash::hash(digest.toHex(), QCryptographicHash::Sha1).left(12);
}

// Runs the openssl command line tool over the input; empty on failure.
QByteArray opensslEnc(const QStringList& direction, const QByteArray& key, const QByteArray& iv,
                      const QByteArray& input, bool* ok)
{
    QProcess process;
    // With -K and -iv the tool takes the key and IV as they are, so no salt or key derivation of
    // its own enters the result.
    process.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("enc")} + direction
                      + QStringList{QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"), QString::fromLatin1(key.toHex()),
                                    QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())});
    process.write(input);
    // The tool reads its input up to the end of the stream. Without closing the channel it would
    // go on waiting, and the call would run into the 30 second limit.
    process.closeWriteChannel();
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// Encrypts through the resolver with a key and IV chosen by the caller, so the result is the same
// on each run. Only the ciphertext comes back; the caller appends the IV to make a block.
QByteArray rawEncrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough for any length: 17 bytes of data
    // need 32 of the 33 reserved here, and the rest is cut off below.
    QByteArray out(data.size() + 16, '\0');
    bool ok = false;
    const int written = get_ssl_resolver()->encrypt(
        reinterpret_cast<const uchar*>(data.constData()), data.size(), reinterpret_cast<const uchar*>(key.constData()),
        reinterpret_cast<const uchar*>(iv.constData()), reinterpret_cast<uchar*>(out.data()), &ok);
    return ok ? out.left(written) : QByteArray();
}

} // namespace

class tst_VORN_SSLCrypt : public QObject
{
    Q_OBJECT

private slots:
    // Must stay the first slot: Qt Test runs slots in the order of declaration, and any earlier
    // test would already have used the resolver from the main thread.
    void firstUseFromThreads();

    void blockLength_data();
    void blockLength();
    void formatMatchesOpenssl_data();
    void formatMatchesOpenssl();
    void opensslBlockIsRead();
    void emptyDataIsOnePaddingBlock();
    void roundTrip_data();
    void roundTrip();
    void textPasswordEqualsLocalBytes();
    void blockLengthsRefused_data();
    void blockLengthsRefused();
    void textFormLengths_data();
    void textFormLengths();
    void longerIvUsesFirstBlock();
    void wrongPassword();
    void encryptionsDiffer();
    void concurrentUse();
};

// Lets eight threads race for the first use of the resolver, then checks that they all got the
// same object and that it belongs to the application.
void tst_VORN_SSLCrypt::firstUseFromThreads()
{
    constexpr int threadCount = 8;
    // Sized up front and written by each thread at its own index only, so the elements need no
    // lock. The main thread reads them after the joins.
    std::vector<SSLFuncResolver*> seen(threadCount, nullptr);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([i, &seen, &failures] {
            const QByteArray data = QByteArray::number(i);
            const QVariant block = VORN_SSLCrypt::encrypt(data, QByteArray("pw"));
            // A mismatch is counted rather than compared with QCOMPARE here, because a failing
            // QCOMPARE only returns from the function it stands in, which would be this lambda.
            if (VORN_SSLCrypt::decrypt(block.toByteArray(), QStringLiteral("pw")).toByteArray() != data)
                ++failures;
            seen[i] = get_ssl_resolver();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    QVERIFY(seen.front());
    QCOMPARE(std::count(seen.cbegin(), seen.cend(), seen.front()), std::ptrdiff_t(threadCount));
    QCOMPARE(seen.front()->parent(), QCoreApplication::instance());
    // Whichever thread came first, the resolver has to live in the application's thread, since a
    // QObject must share the thread of its parent.
    QCOMPARE(seen.front()->thread(), QCoreApplication::instance()->thread());
    // A second resolver made by a thread that lost the race would show up here as another child,
    // even if no thread had been given it.
    QCOMPARE(QCoreApplication::instance()->findChildren<SSLFuncResolver*>().size(), 1);
}

// The expected size is the plain text padded to the next multiple of 16, plus 16 for the IV. A
// full last block gets a whole block of padding: 15 bytes give 16 + 16 = 32, while 16 bytes give
// 32 + 16 = 48, and 100 bytes give 112 + 16 = 128.
void tst_VORN_SSLCrypt::blockLength_data()
{
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("blockLength");
    QTest::newRow("0") << 0 << 32;
    QTest::newRow("15") << 15 << 32;
    QTest::newRow("16") << 16 << 48;
    QTest::newRow("31") << 31 << 48;
    QTest::newRow("100") << 100 << 128;
}

void tst_VORN_SSLCrypt::blockLength()
{
    QFETCH(int, plainLength);
    QFETCH(int, blockLength);
    const QVariant block = VORN_SSLCrypt::encrypt(QByteArray(plainLength, 'x'), QByteArray("pw"));
    // The type is checked on its own because toByteArray() would also convert a string and hide
    // the difference.
    QCOMPARE(block.userType(), int(QMetaType::QByteArray));
    QCOMPARE(block.toByteArray().size(), blockLength);
}

void tst_VORN_SSLCrypt::formatMatchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("secret");
    QTest::newRow("one block") << QByteArray("0123456789abcdef") << QStringLiteral("secret");
    // The length is given because the data begins with a zero byte, at which the constructor would
    // otherwise stop.
    QTest::newRow("binary") << QByteArray("\x00\x01\xFF\x10zz", 6) << QStringLiteral("пароль");
    // The text is exactly 32 bytes, so its padding fills a third ciphertext block.
    QTest::newRow("empty password") << QByteArray("some longer text over two blocks") << QString();
}

// Takes a block apart by hand and lets the tool decrypt it, which fixes the place of the IV, the
// key derivation and the padding all at once.
void tst_VORN_SSLCrypt::formatMatchesOpenssl()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, password);
    const QByteArray block = VORN_SSLCrypt::encrypt(data, password).toByteArray();
    const QByteArray iv = block.right(16);
    bool ok = false;
    const QByteArray plain = opensslEnc({QStringLiteral("-d")}, formatKey(password.toLocal8Bit()), iv,
                                        block.left(block.size() - 16), &ok);
    QVERIFY(ok);
    QCOMPARE(plain, data);
}

// The opposite direction: the tool encrypts with a known IV, and the library has to read the
// result both as bytes and as hex text. The 26 bytes of data become 32 of ciphertext, so the block
// is 48 bytes or 96 hex characters.
void tst_VORN_SSLCrypt::opensslBlockIsRead()
{
    const QByteArray data("written by another program");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    bool ok = false;
    const QByteArray ciphertext = opensslEnc({QStringLiteral("-e")}, formatKey("secret"), iv, data, &ok);
    QVERIFY(ok);
    QCOMPARE(VORN_SSLCrypt::decrypt(ciphertext + iv, QStringLiteral("secret")).toByteArray(), data);
    QCOMPARE(VORN_SSLCrypt::decrypt(QString::fromLatin1((ciphertext + iv).toHex()), QStringLiteral("secret"))
                 .toByteArray(),
             data);
}

void tst_VORN_SSLCrypt::emptyDataIsOnePaddingBlock()
{
    const QByteArray block = VORN_SSLCrypt::encrypt(QByteArray(), QByteArray("pw")).toByteArray();
    QCOMPARE(block.size(), 32);
    bool ok = false;
    // With -nopad the tool leaves the padding in its output instead of checking and removing it.
    // For empty data that is one block of 16 bytes, each holding the padding length, 0x10.
    const QByteArray padding = opensslEnc({QStringLiteral("-d"), QStringLiteral("-nopad")}, formatKey("pw"),
                                          block.right(16), block.left(16), &ok);
    QVERIFY(ok);
    QCOMPARE(padding, QByteArray(16, '\x10'));
}

void tst_VORN_SSLCrypt::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString() << QStringLiteral("pw");
    QTest::newRow("short") << QStringLiteral("hello") << QStringLiteral("pw");
    QTest::newRow("sixteen") << QStringLiteral("0123456789ABCDEF") << QStringLiteral("pw");
    QTest::newRow("russian") << QStringLiteral("привет, мир") << QStringLiteral("пароль");
    QTest::newRow("empty password") << QStringLiteral("text") << QString();
}

// Sends each text through three ways of decrypting: the whole block as bytes, the block as hex in
// either case, and ciphertext and IV handed over separately with a byte password.
void tst_VORN_SSLCrypt::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, password);
    // Text is encrypted as its local 8-bit bytes, so decrypting gives those bytes back and not a
    // QString.
    const QByteArray expected = text.toLocal8Bit();
    const QByteArray block = VORN_SSLCrypt::encrypt(text, password).toByteArray();
    QCOMPARE(VORN_SSLCrypt::decrypt(block, password).toByteArray(), expected);

    const QString lower = QString::fromLatin1(block.toHex());
    QCOMPARE(VORN_SSLCrypt::decrypt(lower, password).toByteArray(), expected);
    QCOMPARE(VORN_SSLCrypt::decrypt(lower.toUpper(), password).toByteArray(), expected);

    const QByteArray bytesBlock = VORN_SSLCrypt::encrypt(expected, password.toLocal8Bit()).toByteArray();
    QCOMPARE(VORN_SSLCrypt::decrypt(bytesBlock.left(bytesBlock.size() - 16), password.toLocal8Bit(),
                                    bytesBlock.right(16))
                 .toByteArray(),
             expected);
}

// Crosses the overloads in both directions: what a text password encrypts, its local 8-bit bytes
// must decrypt, and the other way round. A non-ASCII password is used because ASCII would look the
// same in most encodings.
void tst_VORN_SSLCrypt::textPasswordEqualsLocalBytes()
{
    const QString password = QStringLiteral("ключ");
    const QByteArray data("payload");
    const QByteArray byTextKey = VORN_SSLCrypt::encrypt(data, password).toByteArray();
    QCOMPARE(VORN_SSLCrypt::decrypt(byTextKey.left(byTextKey.size() - 16), password.toLocal8Bit(), byTextKey.right(16))
                 .toByteArray(),
             data);
    const QByteArray byBytesKey = VORN_SSLCrypt::encrypt(data, password.toLocal8Bit()).toByteArray();
    QCOMPARE(VORN_SSLCrypt::decrypt(byBytesKey, password).toByteArray(), data);
}

// Cuts the rows from one good block of 32 bytes. 16 leaves no room for ciphertext beside the IV,
// 31 is not a multiple of 16, and 40 keeps a whole IV but has 24 bytes of ciphertext.
void tst_VORN_SSLCrypt::blockLengthsRefused_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("valid");
    const QByteArray block = VORN_SSLCrypt::encrypt(QByteArray("abc"), QByteArray("pw")).toByteArray();
    QTest::newRow("16") << block.left(16) << false;
    QTest::newRow("31") << block.left(31) << false;
    QTest::newRow("40") << block.left(24) + block.right(16) << false;
    QTest::newRow("32") << block << true;
}

void tst_VORN_SSLCrypt::blockLengthsRefused()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, valid);
    const QVariant plain = VORN_SSLCrypt::decrypt(block, QStringLiteral("pw"));
    // A refusal is told by the invalid QVariant; toByteArray() alone would give an empty array,
    // just as for decrypted empty data.
    QCOMPARE(plain.isValid(), valid);
    if (valid)
        QCOMPARE(plain.toByteArray(), QByteArray("abc"));
}

// The same limits for hex text, where 64 characters stand for the 32 bytes of a good block. The
// last 32 characters, the IV, are kept whole in each row: 62 leaves 15 bytes of ciphertext, 72
// leaves 20 and 80 leaves 24.
void tst_VORN_SSLCrypt::textFormLengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const QString text = QString::fromLatin1(VORN_SSLCrypt::encrypt(QByteArray("abc"), QByteArray("pw")).toByteArray().toHex());
    QTest::newRow("62") << text.left(30) + text.right(32) << false;
    QTest::newRow("64") << text << true;
    QTest::newRow("72") << text.left(32) + QString(8, QLatin1Char('a')) + text.right(32) << false;
    QTest::newRow("80, 24 ciphertext bytes") << text.left(32) + QString(16, QLatin1Char('a')) + text.right(32) << false;
}

void tst_VORN_SSLCrypt::textFormLengths()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const QVariant plain = VORN_SSLCrypt::decrypt(text, QStringLiteral("pw"));
    QCOMPARE(plain.isValid(), valid);
    if (valid)
        QCOMPARE(plain.toByteArray(), QByteArray("abc"));
}

// An IV of 32 bytes is accepted and its second half ignored, but 15 and 20 bytes are refused, as
// is ciphertext of 15 bytes.
void tst_VORN_SSLCrypt::longerIvUsesFirstBlock()
{
    const QByteArray block = VORN_SSLCrypt::encrypt(QByteArray("abc"), QByteArray("pw")).toByteArray();
    const QByteArray ciphertext = block.left(16);
    const QByteArray iv = block.right(16);
    QCOMPARE(VORN_SSLCrypt::decrypt(ciphertext, QByteArray("pw"), iv + QByteArray(16, 'z')).toByteArray(),
             QByteArray("abc"));
    QVERIFY(!VORN_SSLCrypt::decrypt(ciphertext, QByteArray("pw"), iv.left(15)).isValid());
    QVERIFY(!VORN_SSLCrypt::decrypt(ciphertext, QByteArray("pw"), iv + "1234").isValid());
    QVERIFY(!VORN_SSLCrypt::decrypt(ciphertext.left(15), QByteArray("pw"), iv).isValid());
}

void tst_VORN_SSLCrypt::wrongPassword()
{
    // A fixed block, so the wrong key's padding check fails the same way every run.
    const QByteArray data("the stored secret");
    const QByteArray iv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
    // encrypt() would pick a new IV on each run, and about one wrong decryption in 256 ends in
    // bytes that happen to look like valid padding, so the test would fail now and then.
    const QByteArray ciphertext = rawEncrypt(data, formatKey("right"), iv);
    QCOMPARE(ciphertext.size(), 32);
    QCOMPARE(VORN_SSLCrypt::decrypt(ciphertext + iv, QStringLiteral("right")).toByteArray(), data);
    QVERIFY(!VORN_SSLCrypt::decrypt(ciphertext + iv, QStringLiteral("wrong")).isValid());
    QVERIFY(!VORN_SSLCrypt::decrypt(QString::fromLatin1((ciphertext + iv).toHex()), QStringLiteral("wrong")).isValid());
}

// Equal text and password must still give different blocks, because each call uses a fresh IV.
// Comparing the last 16 bytes shows that the IV itself changed.
void tst_VORN_SSLCrypt::encryptionsDiffer()
{
    const QByteArray first = VORN_SSLCrypt::encrypt(QStringLiteral("same"), QStringLiteral("pw")).toByteArray();
    const QByteArray second = VORN_SSLCrypt::encrypt(QStringLiteral("same"), QStringLiteral("pw")).toByteArray();
    QVERIFY(first != second);
    QVERIFY(first.right(16) != second.right(16));
    QCOMPARE(VORN_SSLCrypt::decrypt(first, QStringLiteral("pw")).toByteArray(), QByteArray("same"));
    QCOMPARE(VORN_SSLCrypt::decrypt(second, QStringLiteral("pw")).toByteArray(), QByteArray("same"));
}

// Runs 8 threads with 200 round trips each, every one with its own data and a password that
// changes by round.
void tst_VORN_SSLCrypt::concurrentUse()
{
    constexpr int threadCount = 8;
    constexpr int rounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < rounds; ++i) {
                // The thread number and a run of its own letter make a mix-up between threads
                // visible: thread 3 in round 2 encrypts "3:dd". The lengths go from 2 to 201 bytes
                // and so cross many block boundaries.
                const QByteArray data = QByteArray::number(t) + ':' + QByteArray(i, char('a' + t));
                const QByteArray password = QByteArray::number(i);
                const QByteArray block = VORN_SSLCrypt::encrypt(data, password).toByteArray();
                if (VORN_SSLCrypt::decrypt(block, QString::fromLatin1(password)).toByteArray() != data)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
}

// Creates the QCoreApplication that firstUseFromThreads() expects as the resolver's parent.
QTEST_GUILESS_MAIN(tst_VORN_SSLCrypt)
#include "tst_vorn_sslcrypt.moc"
