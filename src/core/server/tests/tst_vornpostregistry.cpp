/*
 * Checks the registry of posts: walks in both directions, lookups, the making of free names,
 * restart counters, delivery and status queries. Posts owns the post objects and the registry
 * merely refers to them, so a test can delete one behind the registry's back and see how the dead
 * entry is treated. The restart counters are static and outlive every registry, so init() clears
 * them before each row to keep tests independent of their order.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <QtXml/QDomDocument>

#include <memory>
#include <vector>

#include "vornlog.h"
#include "vornpost.h"
#include "vornpostregistry.h"

namespace {

// Posts without a server: the registry only needs their names and flags.
class Posts
{
public:
    // The returned pointer stays owned by this object. It remains valid while more posts are made,
    // since a growing vector moves the unique_ptrs and not the posts.
    VornPost* make(const QString& name)
    {
        QDomElement element = m_document.createElement(QStringLiteral("post"));
        element.setAttribute(QStringLiteral("objectName"), name);
        m_posts.emplace_back(new VornPost(nullptr, element, QDir(), QString()));
        return m_posts.back().get();
    }
    // Empties the slot instead of erasing it. A pointer that matches no slot is ignored, so
    // killing the same post twice does no harm.
    void kill(VornPost* post)
    {
        for (auto& owned : m_posts) {
            if (owned.get() == post)
                owned.reset();
        }
    }

private:
    QDomDocument m_document;
    std::vector<std::unique_ptr<VornPost>> m_posts;
};

// Returning true keeps the walk going. The walk also removes dead entries, so calling this can
// lower registry.count().
QStringList namesOf(VornPostRegistry& registry, VornPostRegistry::Order order)
{
    QStringList names;
    registry.forEachLive(order, [&names](VornPost* post) {
        names << post->objectName();
        return true;
    });
    return names;
}

} // namespace

class tst_VornPostRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void walkSkipsAndDropsDeadEntries_data();
    void walkSkipsAndDropsDeadEntries();
    void walkStopsWhenAsked();
    void postDeletedDuringWalkIsNotVisited();
    void lookups();
    void freeNamesAvoidOtherNames();
    void correctName_data();
    void correctName();
    void restartCounters();
    void deliverFindsTheReceiver();
    void statusOfAMissingPostSaysSo();

private:
    QTemporaryDir m_logs;
    QObject m_owner;
    // Names the registry must avoid although no post bears them; freeNamesAvoidOtherNames() hands
    // them over through a callback.
    QStringList m_namesInUse;
};

// The log goes to a folder of the test's own.
void tst_VornPostRegistry::initTestCase()
{
    QVERIFY(m_logs.isValid());
    setLogDir(m_logs.path() + QLatin1Char('/'));
}

void tst_VornPostRegistry::init()
{
    VornPostRegistry::restartCounters().clear();
    m_namesInUse.clear();
    m_owner.setObjectName(QStringLiteral("server"));
}

void tst_VornPostRegistry::walkSkipsAndDropsDeadEntries_data()
{
    QTest::addColumn<QStringList>("dead");
    QTest::addColumn<QStringList>("forward");
    QTest::newRow("none dead") << QStringList{} << QStringList{"a", "b", "c"};
    QTest::newRow("first dead") << QStringList{"a"} << QStringList{"b", "c"};
    QTest::newRow("middle dead") << QStringList{"b"} << QStringList{"a", "c"};
    QTest::newRow("all dead") << QStringList{"a", "b", "c"} << QStringList{};
}

void tst_VornPostRegistry::walkSkipsAndDropsDeadEntries()
{
    QFETCH(QStringList, dead);
    QFETCH(QStringList, forward);
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    QMap<QString, VornPost*> byName;
    for (const char* name : {"a", "b", "c"}) {
        byName.insert(QLatin1String(name), posts.make(QLatin1String(name)));
        registry.append(byName.value(QLatin1String(name)));
    }
    for (const QString& name : dead)
        posts.kill(byName.value(name));
    // Deleting a post does not shorten the list; the walk does. With "a" dead the count is 3
    // before the walk and 2 after it, and position 0 then holds "b".
    QCOMPARE(registry.count(), 3);
    QCOMPARE(namesOf(registry, VornPostRegistry::Order::Forward), forward);
    QCOMPARE(registry.count(), forward.size());
    for (int i = 0; i < forward.size(); ++i)
        QCOMPARE(registry.nameAt(i), forward.at(i));
    QCOMPARE(registry.anyLive(), !forward.isEmpty());
    // value(0) gives an empty string for an empty list, which matches the case where firstLive()
    // returns null.
    QCOMPARE(registry.firstLive() ? registry.firstLive()->objectName() : QString(), forward.value(0));
    // Reversed in place, so this has to follow the checks that need the forward order.
    std::reverse(forward.begin(), forward.end());
    QCOMPARE(namesOf(registry, VornPostRegistry::Order::Reverse), forward);
}

void tst_VornPostRegistry::walkStopsWhenAsked()
{
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    for (const char* name : {"a", "b", "c"})
        registry.append(posts.make(QLatin1String(name)));
    QStringList visited;
    registry.forEachLive(VornPostRegistry::Order::Reverse, [&visited](VornPost* post) {
        visited << post->objectName();
        // Returning false ends the walk after the current post: "c" goes on, "b" stops, and "a" is
        // not reached.
        return post->objectName() != QLatin1String("b");
    });
    QCOMPARE(visited, (QStringList{"c", "b"}));
}

void tst_VornPostRegistry::postDeletedDuringWalkIsNotVisited()
{
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    VornPost* a = posts.make(QStringLiteral("a"));
    VornPost* b = posts.make(QStringLiteral("b"));
    registry.append(a);
    registry.append(b);
    QStringList visited;
    registry.forEachLive(VornPostRegistry::Order::Forward, [&](VornPost* post) {
        visited << post->objectName();
        // Runs while "a" is being visited, so the registry has to test each entry when it gets
        // there and not rely on a check made at the start.
        posts.kill(b);
        return true;
    });
    QCOMPARE(visited, QStringList{"a"});
    QCOMPARE(namesOf(registry, VornPostRegistry::Order::Forward), QStringList{"a"});
}

void tst_VornPostRegistry::lookups()
{
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    VornPost* main = posts.make(QStringLiteral("main"));
    registry.append(main);
    registry.append(posts.make(QStringLiteral("second")));
    QCOMPARE(registry.livePostNamed(QStringLiteral("main")), main);
    // Finding a post respects case, but nameTaken() ignores it: "MAIN" finds no post and is still
    // refused as a new name because of "main".
    QCOMPARE(registry.livePostNamed(QStringLiteral("MAIN")), nullptr);
    QVERIFY(registry.nameTaken(QStringLiteral("MAIN")));
    QVERIFY(!registry.nameTaken(QStringLiteral("third")));
    // Posts that were never started count as stopped.
    QVERIFY(registry.allStopped());
    QVERIFY(!registry.anyEvaluating());
    // The argument is a lower limit: "second" has 6 letters, so 3 gives 6 and 11 stays 11.
    QCOMPARE(registry.longestName(3), 6);
    QCOMPARE(registry.longestName(11), 11);
    // Taking a post out does not delete it, and the later ones move up. A second take reports
    // false, and positions out of range give an empty name.
    QVERIFY(registry.take(main));
    QVERIFY(!registry.take(main));
    QCOMPARE(registry.nameAt(0), QStringLiteral("second"));
    QCOMPARE(registry.nameAt(1), QString());
    QCOMPARE(registry.nameAt(-1), QString());
}

void tst_VornPostRegistry::freeNamesAvoidOtherNames()
{
    Posts posts;
    VornPostRegistry registry(&m_owner, [this](const QString& name) { return m_namesInUse.contains(name); });
    // Takes all 4096 names from full_000000 to full_000FFF, odd numbers through the callback and
    // even ones as posts, so freeName() has to respect both sources and ends up with an empty
    // result.
    for (int i = 0; i < 0x1000; ++i) {
        const QString name = QString::asprintf("full_%06X", i);
        if (i % 2)
            m_namesInUse << name;
        else
            registry.append(posts.make(name));
    }
    QCOMPARE(registry.freeName(QStringLiteral("full")), QString());
    // 0x123 is 291, an odd number, so its name is in this list. It becomes the one free name, and
    // freeName() must find it however it searches.
    m_namesInUse.removeAll(QStringLiteral("full_000123"));
    QCOMPARE(registry.freeName(QStringLiteral("full")), QStringLiteral("full_000123"));
}

void tst_VornPostRegistry::correctName_data()
{
    // The results are patterns because a replacement for a taken name carries a number the test
    // cannot foresee. "TAKEN" clashes with the post "taken" and becomes "take_" with six
    // hexadecimal digits, such as take_00012A. The missing name becomes post_2 because one post is
    // already registered.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("free name kept") << "fresh" << "^fresh$";
    QTest::newRow("missing name numbered") << "" << "^post_2$";
    QTest::newRow("non-word characters") << "my post-1" << "^my_post_1$";
    QTest::newRow("taken in other case") << "TAKEN" << "^take_000[0-9A-F]{3}$";
}

void tst_VornPostRegistry::correctName()
{
    QFETCH(QString, written);
    QFETCH(QString, pattern);
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    registry.append(posts.make(QStringLiteral("taken")));
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("post"));
    // For the empty row the attribute is left out altogether, not set to an empty text.
    if (!written.isEmpty())
        element.setAttribute(QStringLiteral("objectName"), written);
    QVERIFY(registry.correctName(element));
    // correctName() writes its result back into the element.
    const QString name = element.attribute(QStringLiteral("objectName"));
    QVERIFY2(QRegularExpression(pattern).match(name).hasMatch(), qPrintable(name));
}

// A position that had a post before counts a restart when a post takes it
// again; new positions start at zero.
void tst_VornPostRegistry::restartCounters()
{
    Posts posts;
    {
        // This registry ends with the block while its counters stay; the posts live on in the
        // outer scope.
        VornPostRegistry first(&m_owner, nullptr);
        first.append(posts.make(QStringLiteral("a")));
        first.append(posts.make(QStringLiteral("b")));
    }
    QCOMPARE(VornPostRegistry::restartCounters(), (QList<int>{0, 0}));
    VornPostRegistry second(&m_owner, nullptr);
    // Counting goes by position and not by name: the first append raises position 0 to 1, the next
    // raises position 1, and "c" opens position 2 with 0.
    second.append(posts.make(QStringLiteral("a")));
    QCOMPARE(VornPostRegistry::restartCounters(), (QList<int>{1, 0}));
    second.append(posts.make(QStringLiteral("b")));
    second.append(posts.make(QStringLiteral("c")));
    QCOMPARE(VornPostRegistry::restartCounters(), (QList<int>{1, 1, 0}));
    // countRestart() finds the position by name, so "c" raises the third counter; the unknown "d"
    // returns false and changes nothing.
    QVERIFY(second.countRestart(QStringLiteral("c")));
    QVERIFY(!second.countRestart(QStringLiteral("d")));
    QCOMPARE(VornPostRegistry::restartCounters(), (QList<int>{1, 1, 1}));
}

void tst_VornPostRegistry::deliverFindsTheReceiver()
{
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    registry.append(posts.make(QStringLiteral("a")));
    // The last argument is the receiver: "a" is registered but "b" is not, so delivery fails.
    QVERIFY(!registry.deliver(QVariant(1), QStringLiteral("a"), QStringLiteral("b")));
    VornPostRegistry empty(&m_owner, nullptr);
    QVERIFY(!empty.deliver(QVariant(1), QStringLiteral("a"), QStringLiteral("a")));
    // An empty receiver is accepted even by a registry without posts.
    QVERIFY(empty.deliver(QVariant(1), QStringLiteral("a"), QString()));
}

// A script that asks for the status of a post not there gets a text that
// says so, or -1; a dead entry counts as not there.
void tst_VornPostRegistry::statusOfAMissingPostSaysSo()
{
    Posts posts;
    VornPostRegistry registry(&m_owner, nullptr);
    VornPost* live = posts.make(QStringLiteral("live"));
    registry.append(live);
    VornPost* dead = posts.make(QStringLiteral("dead"));
    registry.append(dead);
    // Killed after being appended, so its entry was in the list, unlike "none", which was never
    // added; both must get the same answers.
    posts.kill(dead);
    // For a live post the registry passes on the post's own text and code unchanged.
    QCOMPARE(registry.statusText(QStringLiteral("live")), live->status());
    QCOMPARE(registry.statusCode(QStringLiteral("live")), live->statusInt());
    for (const QString& name : {QStringLiteral("dead"), QStringLiteral("none")}) {
        QCOMPARE(registry.statusText(name), QStringLiteral("пост %1 не найден").arg(name));
        QCOMPARE(registry.statusCode(name), -1);
    }
}

QTEST_GUILESS_MAIN(tst_VornPostRegistry)
#include "tst_vornpostregistry.moc"
