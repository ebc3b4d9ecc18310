/*
 * Tests the library search, the binding and the behaviour without libcrypto. Small helper classes
 * catch Qt's critical messages and the standard error stream, so tests can count failed searches
 * and read fallback notices. Searches are steered by pointing LD_LIBRARY_PATH at temporary
 * directories, which init() and cleanup() save and restore around each test. Several tests need a
 * real libcrypto on the machine, while others pass an explicit list so that none can load.
 */
#include "sslfuncresolver.h"
#include "sslfuncresolver_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Global because a Qt message handler is a plain function with no object of its own; captures that
// overlap would share this list.
QStringList g_critical;

void collectCritical(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg)
        g_critical << message;
}

// Collects the critical messages written while it lives.
class CriticalCapture
{
public:
    // Empties the list, so each capture counts from zero.
    CriticalCapture()
        : m_previous(qInstallMessageHandler(collectCritical))
    {
        g_critical.clear();
    }
    ~CriticalCapture() { qInstallMessageHandler(m_previous); }

    int count(const QString& text) const
    {
        int found = 0;
        // Matches the end only, since the log may put other text in front of the message.
        for (const QString& message : qAsConst(g_critical))
            found += message.endsWith(text) ? 1 : 0;
        return found;
    }
    QStringList unresolved() const
    {
        QStringList names;
        for (const QString& message : qAsConst(g_critical)) {
            const int at = message.indexOf(QLatin1String("libcrypto: cannot resolve "));
            // 26 is the length of the searched text, so the rest of the message is the bare
            // function name.
            if (at >= 0)
                names << message.mid(at + 26);
        }
        return names;
    }

private:
    QtMessageHandler m_previous;
};

// Collects what is written to the standard error stream while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        // Text still buffered belongs to the old target and must leave before the descriptor is
        // switched.
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        // From here on, output to descriptor 2 lands in the temporary file, including what C code
        // writes with fputs.
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QByteArray text()
    {
        restore();
        // The duplicated descriptor shares its offset with the file, so the writes have moved it
        // to the end.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // Runs its work once: text() may restore early, and the destructor then finds m_saved at -1
    // and does nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Pushes buffered output into the file before the descriptor goes back, or text() would
        // miss it.
        fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// QVERIFY returns only from this helper; a failure is recorded, but the calling test goes on.
void touch(const QString& path, const QByteArray& content = "not a library")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// dladdr names the loaded object that contains qVersion, which gives the directory QtCore really
// came from.
QString qtCoreDir()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&qVersion), &info);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

class tst_SSLFuncResolver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, so a changed path does
    // not leak into the next one.
    void init();
    void cleanup();

    void versionOrder_data();
    void versionOrder();
    void candidatesNewestFirst();
    void searchDirectoryOrder();
    void fakeLibrarySkipped();
    void bindsSystemLibrary();
    void resolverOfModule();
    void randomRanges();
    void withoutLibcrypto();
    void rawLengthsWithoutLibcrypto();

private:
    QByteArray m_savedPath;
    // Tells an unset variable from an empty one; qgetenv returns an empty array for both.
    bool m_hadPath = false;
};

void tst_SSLFuncResolver::init()
{
    m_hadPath = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
    m_savedPath = qgetenv("LD_LIBRARY_PATH");
}

void tst_SSLFuncResolver::cleanup()
{
    if (m_hadPath)
        qputenv("LD_LIBRARY_PATH", m_savedPath);
    else
        qunsetenv("LD_LIBRARY_PATH");
}

void tst_SSLFuncResolver::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("aFirst");

    QTest::newRow("3 before 1.1") << "libcrypto.so.3" << "libcrypto.so.1.1" << true;
    QTest::newRow("1.1 after 3") << "libcrypto.so.1.1" << "libcrypto.so.3" << false;
    QTest::newRow("1.1 before 1.0.2") << "libcrypto.so.1.1" << "libcrypto.so.1.0.2" << true;
    QTest::newRow("1.0.2 after 1.1") << "libcrypto.so.1.0.2" << "libcrypto.so.1.1" << false;
    QTest::newRow("1.0.2 before so") << "libcrypto.so.1.0.2" << "libcrypto.so" << true;
    QTest::newRow("so after 1.1") << "libcrypto.so" << "libcrypto.so.1.1" << false;
    // Parts that are not both numbers compare as text in descending order, which puts "so" ahead
    // of "a".
    QTest::newRow("so before a") << "libcrypto.so" << "libcrypto.a" << true;
    QTest::newRow("a after so") << "libcrypto.a" << "libcrypto.so" << false;
    QTest::newRow("numbers, not text") << "libcrypto.so.10" << "libcrypto.so.9" << true;
    // Only the base names differ in a's favour; with them ignored, 1 against 3 decides.
    QTest::newRow("base name ignored") << "a.so.1" << "z.so.3" << false;
    QTest::newRow("equal is not before") << "libcrypto.so.3" << "libcrypto.so.3" << false;
}

void tst_SSLFuncResolver::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, aFirst);
    QCOMPARE(myLibGreaterThan(a, b), aFirst);
}

void tst_SSLFuncResolver::candidatesNewestFirst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QDir's name filter ignores case by default, so the upper-case name counts as a match, while
    // libssl does not.
    for (const char* name : {"libcrypto.a", "libcrypto.so", "libcrypto.so.1.0.2", "libcrypto.so.3",
                             "LIBCRYPTO.so.2", "libcrypto.so.1.1", "libssl.so.3"})
        touch(dir.filePath(QString::fromLatin1(name)));
    // A directory with a matching name and the highest version must not appear, since the search
    // lists files only.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("libcrypto.so.7")));
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(dir.path()));

    QStringList expected;
    for (const char* name : {"libcrypto.so.3", "LIBCRYPTO.so.2", "libcrypto.so.1.1", "libcrypto.so.1.0.2",
                             "libcrypto.so", "libcrypto.a"})
        expected << dir.filePath(QString::fromLatin1(name));
    // Compares just the first six entries; files from the system directories may follow.
    QCOMPARE(myFindAllLibCrypto().mid(0, expected.size()), expected);
}

void tst_SSLFuncResolver::searchDirectoryOrder()
{
    // The empty entry between the two colons must be dropped.
    qputenv("LD_LIBRARY_PATH", "/opt/a::/opt/b");
    const QStringList expected{"/opt/a", "/opt/b", "/lib", "/usr/lib", "/usr/local/lib", "/lib64",
                               "/usr/lib64", "/usr/local/lib64", "/lib32", "/usr/lib32", "/usr/local/lib32"};
    const QStringList dirs = myLibCryptoDirs();
    QCOMPARE(dirs.mid(0, expected.size()), expected);
    // The directories of loaded objects come from a set, so only their presence is tested, not
    // their order.
    QVERIFY(dirs.mid(expected.size()).contains(qtCoreDir()));
}

void tst_SSLFuncResolver::fakeLibrarySkipped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fake = dir.filePath(QStringLiteral("libcrypto.so.9"));
    touch(fake);
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(dir.path()));
    QCOMPARE(myFindAllLibCrypto().value(0), fake);

    // Covers both ways past a file that cannot be loaded: the resolver's own search, then an
    // explicit list with the fake in front.
    SSLFuncResolver searching;
    QCOMPARE(searching.init(), 0);
    QVERIFY(searching.encrypt(QByteArray("data"), QByteArray("pw")).isValid());

    SSLFuncResolver listed(QStringList{fake} + myFindAllLibCrypto());
    QCOMPARE(listed.init(), 0);
    QVERIFY(listed.encrypt(QByteArray("data"), QByteArray("pw")).isValid());
}

void tst_SSLFuncResolver::bindsSystemLibrary()
{
    // Must be made before the resolver, whose constructor already binds and writes the traces.
    CriticalCapture capture;
    SSLFuncResolver resolver;
    QCOMPARE(resolver.objectName(), QStringLiteral("ssl_resolver"));
    // True means the constructor has bound a library, and in that case the call clears nothing.
    QVERIFY(resolver.SSLFuncNullptr());
    QCOMPARE(capture.count(QStringLiteral("libcrypto: no load library")), 0);
    // OpenSSL 3 has no RAND_pseudo_bytes; it is the one name allowed to be missing.
    const QStringList unresolved = capture.unresolved();
    QVERIFY2(unresolved.isEmpty() || unresolved == QStringList{"RAND_pseudo_bytes"},
             qPrintable(unresolved.join(QLatin1Char(','))));

    QCOMPARE(resolver.init(), 0);
    // A second init() returns early, so it adds no new traces.
    QCOMPARE(capture.unresolved(), unresolved);
    QCOMPARE(resolver.genIV(16).size(), 16);
    QVERIFY(resolver.genIV(16) != resolver.genIV(16));
}

void tst_SSLFuncResolver::resolverOfModule()
{
    SSLFuncResolver* resolver = get_ssl_resolver();
    QVERIFY(resolver);
    // The second call must return the stored pointer, not build another resolver.
    QCOMPARE(get_ssl_resolver(), resolver);
    QCOMPARE(resolver->parent(), QCoreApplication::instance());
    QCOMPARE(resolver->objectName(), QStringLiteral("ssl_resolver"));
}

void tst_SSLFuncResolver::randomRanges()
{
    SSLFuncResolver* resolver = get_ssl_resolver();
    QSet<quint16> seen;
    for (int i = 0; i < 2000; ++i) {
        QCOMPARE(resolver->random_uint32(0), 0u);
        QCOMPARE(resolver->random_uint32(1), 0u);
        // The limit itself is excluded, so 0xFFFF allows at most 0xFFFE.
        QVERIFY(resolver->random_uint16(0xFFFF) != 0xFFFF);
        QVERIFY(resolver->random_uint64(1000) < 1000);
        seen << resolver->random_uint16(3);
        const double value = resolver->random_double();
        QVERIFY(value >= 0.0 && value < 1.0);
    }
    // With 2000 draws from three values, missing one by chance is practically impossible.
    QCOMPARE(seen, (QSet<quint16>{0, 1, 2}));
    QVERIFY(resolver->random_double() != resolver->random_double());
}

void tst_SSLFuncResolver::withoutLibcrypto()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fake = dir.filePath(QStringLiteral("libcrypto.so.9"));
    touch(fake);

    CriticalCapture capture;
    SSLFuncResolver resolver(QStringList{fake});
    // Clearing does not search, so the count of 1 below comes from the constructor alone; the
    // explicit init() then makes it 2.
    QVERIFY(!resolver.SSLFuncNullptr());
    QCOMPARE(capture.count(QStringLiteral("libcrypto: no load library")), 1);
    QVERIFY(g_critical.value(0).contains(QLatin1String("~~~~ init")));
    QCOMPARE(resolver.init(), -1);
    QCOMPARE(capture.count(QStringLiteral("libcrypto: no load library")), 2);

    StderrCapture oneNumber;
    QVERIFY(resolver.random_uint32(10) < 10);
    // One number prints one notice. The search traces go to the message handler instead, so they
    // do not show up here.
    QCOMPARE(oneNumber.text(), QByteArray("Can't get random bytes!\n"));
    // Each binding read searches again: RAND_bytes, then RAND_pseudo_bytes.
    QCOMPARE(capture.count(QStringLiteral("libcrypto: no load library")), 4);

    // Keeps the notices of the many fallback draws below out of the test output.
    StderrCapture quiet;
    for (int i = 0; i < 200; ++i) {
        QVERIFY(resolver.random_uint16(0xFFFF) != 0xFFFF);
        QCOMPARE(resolver.random_uint32(1), 0u);
        QVERIFY(resolver.random_uint64(7) < 7);
        const double value = resolver.random_double();
        QVERIFY(value >= 0.0 && value < 1.0);
    }
    QCOMPARE(resolver.genIV(16).size(), 16);
    // 40 is longer than a SHA-1 digest, so this also covers the random bytes appended after it.
    QCOMPARE(resolver.genIV(40).size(), 40);
    QVERIFY(resolver.genIV(16) != resolver.genIV(16));
    // Ciphers have no fallback, unlike random numbers, so the result must be invalid.
    QVERIFY(!resolver.encrypt(QByteArray("secret"), QByteArray("pw")).isValid());
}

void tst_SSLFuncResolver::rawLengthsWithoutLibcrypto()
{
    CriticalCapture quiet;
    // An empty list leaves nothing to load, so each binding reads as null and every cipher step
    // fails.
    SSLFuncResolver resolver(QStringList{});
    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'i');
    const QByteArray in(32, 'p');
    // The filler byte shows at the end of the test that neither direction wrote into the buffer.
    QByteArray out(48, '\x5A');
    bool ok = true;
    const auto* inBytes = reinterpret_cast<const uchar*>(in.constData());
    const auto* keyBytes = reinterpret_cast<const uchar*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const uchar*>(iv.constData());
    QCOMPARE(resolver.encrypt(inBytes, in.size(), keyBytes, ivBytes, reinterpret_cast<uchar*>(out.data()), &ok), 0);
    QVERIFY(!ok);
    // Set back to true, so that the false checked afterwards must come from decrypt().
    ok = true;
    QCOMPARE(resolver.decrypt(inBytes, in.size(), keyBytes, ivBytes, reinterpret_cast<uchar*>(out.data()), &ok), 0);
    QVERIFY(!ok);
    QCOMPARE(out, QByteArray(48, '\x5A'));
    // Both sizes pass the length checks, so the refusal comes from the cipher steps.
    QVERIFY(!resolver.decrypt(in, QByteArray("pw"), iv).isValid());
}

// Creates a QCoreApplication without a GUI, which resolverOfModule() expects as the parent of the
// shared resolver.
QTEST_GUILESS_MAIN(tst_SSLFuncResolver)
#include "tst_sslfuncresolver.moc"
