/*
 * Calls the desktop service functions from install trees that differ in the library they hold, and
 * checks what comes back with and without it. The library is looked for relative to the current
 * directory, so enterTree() decides which one the next load finds. A loaded library stays in use
 * until desktopServicesUnload(), which is why a test that changes trees after a load unloads
 * first. init and cleanup save and restore the directory and DISPLAY, both shared by the whole
 * process.
 */
#include <QtTest>

#include "vorndesktophooks.h"
#include "vorndesktopservices.h"
#include "vornhostconstructors.h"

// The desktop services over test builds of the UI driver library, in
// install trees of their own: one complete, one without the display names,
// and one without the library.
class tst_VornDesktopServices : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutTheLibrary();
    void opensUnderALocalDisplay_data();
    void opensUnderALocalDisplay();
    void remoteDisplay();
    void storageLocations();
    void reloadsAfterUnload();
    void missingFunction();
    void unloadWithoutLibrary();
    void serverHooksReachTheLibrary();

private:
    static void enterTree(const char* tree);

    QString m_startDir;
    QByteArray m_display;
};

void tst_VornDesktopServices::enterTree(const char* tree)
{
    const QString bin = QStringLiteral(VORN_DESKTOP_TREES "/%1/bin").arg(QLatin1String(tree));
    // The directory must exist before it can be entered, and a tree without a library may not have
    // one yet.
    QDir().mkpath(bin);
    // A failure here ends enterTree alone; the calling test is marked as failed but goes on in the
    // old directory.
    QVERIFY(QDir::setCurrent(bin));
}

void tst_VornDesktopServices::init()
{
    m_startDir = QDir::currentPath();
    m_display = qgetenv("DISPLAY");
    // A local display, which openUrl requires; remoteDisplay shows the other cases.
    qputenv("DISPLAY", ":0");
    enterTree("complete");
}

void tst_VornDesktopServices::cleanup()
{
    // The library outlives a test otherwise, and the next one would work with it whatever tree it
    // enters.
    desktopServicesUnload();
    qputenv("DISPLAY", m_display);
    QDir::setCurrent(m_startDir);
}

void tst_VornDesktopServices::withoutTheLibrary()
{
    enterTree("empty");
    // absoluteFilePath keeps the ".." in the path, as the logged message does. The path is escaped
    // below because its dots would match any character.
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("../" VORN_PLUGIN_PATH "/libVornPluginExtUi.so"));
    const QRegularExpression message(QStringLiteral("lib->isLoaded\\(\\) FALSE \"%1\"").arg(QRegularExpression::escape(file)));
    QTest::ignoreMessage(QtCriticalMsg, message);
    QVERIFY(!desktopOpenUrl(QStringLiteral("http://a/")));
    // An expected message is used up by one match, so it is announced again for each call: a
    // failed load is tried and reported anew every time.
    QTest::ignoreMessage(QtCriticalMsg, message);
    QVERIFY(!desktopStorageLocations().isValid());
    QTest::ignoreMessage(QtCriticalMsg, message);
    QVERIFY(!desktopStorageDisplayNames().isValid());
    QTest::ignoreMessage(QtCriticalMsg, message);
    QVERIFY(!desktopServicesInit());
}

void tst_VornDesktopServices::opensUnderALocalDisplay_data()
{
    QTest::addColumn<QVariant>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("text") << QVariant(QStringLiteral("http://example.org/")) << true;
    QTest::newRow("url") << QVariant(QUrl(QStringLiteral("https://example.org/x"))) << true;
    // Neither text nor a URL, so nothing is opened, though the library itself loads, as
    // desktopServicesInit() confirms.
    QTest::newRow("number") << QVariant(5) << false;
}

void tst_VornDesktopServices::opensUnderALocalDisplay()
{
    QFETCH(QVariant, url);
    QFETCH(bool, opened);
    QCOMPARE(desktopOpenUrl(url), opened);
    QVERIFY(desktopServicesInit());
}

void tst_VornDesktopServices::remoteDisplay()
{
    // DISPLAY is read at each call, so the change takes effect without a new load. It stops the
    // opening of URLs but not the loading of the library.
    qputenv("DISPLAY", "remote:0");
    QVERIFY(!desktopOpenUrl(QStringLiteral("http://example.org/")));
    QVERIFY(desktopServicesInit());
    // An empty display counts as not local, too.
    qputenv("DISPLAY", "");
    QVERIFY(!desktopOpenUrl(QStringLiteral("http://example.org/")));
}

void tst_VornDesktopServices::storageLocations()
{
    const QStringList keys{"applications", "cache",  "data",     "desktop", "documents", "fonts",
                           "home",         "movies", "music",    "pictures", "temp"};
    QStringList sorted = keys;
    // QVariantMap lists its keys in sorted order, so the expected list is sorted as well and may
    // be written in any order.
    sorted.sort();
    const QVariantMap locations = desktopStorageLocations().toMap();
    QCOMPARE(locations.keys(), sorted);
    // Locations end with a slash, which QDir::homePath() does not add.
    QCOMPARE(locations.value(QStringLiteral("home")).toString(), QDir::homePath() + QLatin1Char('/'));
    const QVariantMap names = desktopStorageDisplayNames().toMap();
    QCOMPARE(names.keys(), sorted);
    // The wording of a display name depends on the system, so it is enough that there is one.
    QVERIFY(!names.value(QStringLiteral("home")).toString().isEmpty());
}

void tst_VornDesktopServices::reloadsAfterUnload()
{
    QVERIFY(desktopOpenUrl(QStringLiteral("http://example.org/")));
    desktopServicesUnload();
    enterTree("partial");
    // The functions are looked up together at load, so the missing one is reported even though
    // this call opens a URL and does not need it.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ERR: resolve storageDisplayNames")));
    QVERIFY(desktopOpenUrl(QStringLiteral("http://example.org/")));
    desktopServicesUnload();
    enterTree("complete");
    // The names are back once the complete library is loaded, so the failed lookup is not
    // remembered beyond an unload.
    QVERIFY(desktopStorageDisplayNames().isValid());
}

// A function missing at load stays missing, quietly, until the next load.
void tst_VornDesktopServices::missingFunction()
{
    enterTree("partial");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ERR: resolve storageDisplayNames")));
    QVERIFY(!desktopStorageDisplayNames().isValid());
    QVERIFY(!desktopStorageDisplayNames().isValid());
    // One missing function does not make the library unusable; the others still answer.
    QVERIFY(desktopStorageLocations().isValid());
}

void tst_VornDesktopServices::unloadWithoutLibrary()
{
    enterTree("empty");
    // Nothing has been loaded yet, and below the load has failed; unloading must do no harm in
    // either case.
    desktopServicesUnload();
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("lib->isLoaded\\(\\) FALSE")));
    QVERIFY(!desktopServicesInit());
    desktopServicesUnload();
    enterTree("complete");
    // A failed load does not block later ones: the next call looks again, now in a tree that has
    // the library.
    QVERIFY(desktopServicesInit());
}

// What the programs hand the server: its openUrl and storage functions end
// in the library.
void tst_VornDesktopServices::serverHooksReachTheLibrary()
{
    // Has to come before the hooks are read, since it puts the functions in place.
    VornHostConstructors::add();
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    QVERIFY(desktop.openUrl(QStringLiteral("http://example.org/")));
    QCOMPARE(desktop.storageLocations().toMap().value(QStringLiteral("home")).toString(), QDir::homePath() + QLatin1Char('/'));
    // The hook releases the library that the direct functions use, so the next call searches the
    // empty tree and fails.
    desktop.unload();
    enterTree("empty");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("lib->isLoaded")));
    QVERIFY(!desktop.storageDisplayNames().isValid());
}

// Runs without a GUI application, so the changes to DISPLAY do not disturb the test program
// itself.
QTEST_GUILESS_MAIN(tst_VornDesktopServices)
#include "tst_vorndesktopservices.moc"
