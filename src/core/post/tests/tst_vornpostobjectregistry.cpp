/*
 * Exercises the object registry of a running post straight from C++, checking which object a name
 * finds, which names are made up and in what order objects go. Before each test a server is
 * started, the start script is written and a post is started from it; after each test the host is
 * stopped. Each test builds its own registry on that post's context and then adds plain Qt
 * children to the post, so what the registry sees follows the live object tree.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vornpostobjectregistry.h"

// The post's objects on their own: lookup order, names made for scripts'
// objects and the order in which a stopping post deletes them.
class tst_VornPostObjectRegistry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newestOfOneNameIsFound();
    void engineChildrenAreObjectsToo();
    void insertNamesAfterTheClass_data();
    void insertNamesAfterTheClass();
    void bareObjectsAreNotTaken();
    void freeNameAvoidsTakenNames();
    void configurationObjectsGoLast();

private:
    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_VornPostObjectRegistry::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    // The script must be on disk before the post is started, since the handler in the
    // configuration names it.
    PostHost::writeFile(QStringLiteral("stuff/p/init.js"), "var started = true;\n");
    m_post = m_host.makePost("<post objectName='p' defDirs='stuff@p'><handlers init='init.js'/></post>");
    m_post->init();
}

void tst_VornPostObjectRegistry::cleanup()
{
    m_host.stop();
}

void tst_VornPostObjectRegistry::newestOfOneNameIsFound()
{
    const VornPostObjectRegistry registry(m_post->context());
    auto* older = new QObject(m_post);
    older->setObjectName(QStringLiteral("twin"));
    auto* newer = new QObject(m_post);
    newer->setObjectName(QStringLiteral("twin"));
    QCOMPARE(registry.find(QStringLiteral("twin")), newer);
    // Once the newer twin is gone the same registry must give the older one, so a lookup may not
    // hold on to an earlier hit.
    delete newer;
    QCOMPARE(registry.find(QStringLiteral("twin")), older);
    QVERIFY(!registry.find(QStringLiteral("nobody")));
}

void tst_VornPostObjectRegistry::engineChildrenAreObjectsToo()
{
    const VornPostObjectRegistry registry(m_post->context());
    // The parent is the engine, not the post, so the search has to go one level below the post's
    // own children.
    auto* child = new QObject(m_post->scriptEngine());
    child->setObjectName(QStringLiteral("inEngine"));
    QCOMPARE(registry.find(QStringLiteral("inEngine")), child);
    QVERIFY(registry.objects().contains(m_post->scriptEngine()));
}

void tst_VornPostObjectRegistry::insertNamesAfterTheClass_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("name given") << "mine" << "^mine$";
    // An empty name makes the registry build one from the lower-cased class name, an underscore
    // and six upper-case hex digits, for example qtimer_0A3F9C.
    QTest::newRow("no name") << "" << "^qtimer_[0-9A-F]{6}$";
}

void tst_VornPostObjectRegistry::insertNamesAfterTheClass()
{
    QFETCH(QString, given);
    QFETCH(QString, pattern);
    VornPostObjectRegistry registry(m_post->context());
    auto* timer = new QTimer(m_post);
    QVERIFY(registry.insertObject(given, timer));
    QVERIFY2(QRegularExpression(pattern).match(timer->objectName()).hasMatch(), qPrintable(timer->objectName()));
    QCOMPARE(registry.find(timer->objectName()), timer);
}

void tst_VornPostObjectRegistry::bareObjectsAreNotTaken()
{
    VornPostObjectRegistry registry(m_post->context());
    // The object lives on the stack and has no parent. The refusal must come before any naming,
    // which is why its name is still empty at the end.
    QObject bare;
    QVERIFY(!registry.insertObject(QStringLiteral("bare"), &bare));
    QVERIFY(!registry.insertObject(QStringLiteral("none"), nullptr));
    QCOMPARE(bare.objectName(), QString());
}

void tst_VornPostObjectRegistry::freeNameAvoidsTakenNames()
{
    const VornPostObjectRegistry registry(m_post->context());
    for (int i = 0; i < 20; ++i) {
        const QString name = registry.genName(QStringLiteral("obj"));
        QVERIFY2(QRegularExpression(QStringLiteral("^obj_[0-9A-F]{6}$")).match(name).hasMatch(), qPrintable(name));
        // The name must be free at this point; the next line then gives it to a child of the post,
        // so every round has one more taken name to avoid.
        QVERIFY(!registry.find(name));
        (new QObject(m_post))->setObjectName(name);
    }
}

// Script objects may still use the configuration objects while they go.
void tst_VornPostObjectRegistry::configurationObjectsGoLast()
{
    VornPostObjectRegistry registry(m_post->context());
    QStringList gone;
    auto* plain = new QObject(m_post);
    plain->setObjectName(QStringLiteral("plain"));
    // Created between the two plain objects on purpose. Deleting strictly from newest to oldest
    // would give newest, config, plain; the expected order is newest, plain, config.
    auto* config = new VornXmlExtendableObject(m_post, m_post->scriptEngine(), QDir());
    config->setObjectName(QStringLiteral("config"));
    auto* newest = new QObject(m_post);
    newest->setObjectName(QStringLiteral("newest"));
    // Each name is copied into its handler when the connection is made, so nothing has to be asked
    // of an object that is being destroyed. The list is captured by reference, so the deletions
    // must happen before this function returns.
    for (QObject* object : {plain, static_cast<QObject*>(config), newest})
        connect(object, &QObject::destroyed, this, [&gone, name = object->objectName()] { gone << name; });
    registry.deleteObjects();
    QCOMPARE(gone.mid(gone.indexOf(QStringLiteral("newest"))),
             (QStringList{QStringLiteral("newest"), QStringLiteral("plain"), QStringLiteral("config")}));
    // The engine counts among the registry's objects, yet deleting the objects must leave it in
    // place.
    QVERIFY(m_post->scriptEngine());
}

VORN_POST_TEST_MAIN(tst_VornPostObjectRegistry)
#include "tst_vornpostobjectregistry.moc"
