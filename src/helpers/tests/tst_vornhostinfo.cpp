/*
 * Checks that a HostInfo object runs one lookup at a time, hands the answer to its lookedUp
 * handlers and becomes idle again after success, failure, clear() or an abort. init() creates h
 * and a handler that collects the answers in results; a test starts a lookup and then polls
 * results.length or isFinished(), which lets the event loop deliver the answer. An answer may
 * overtake the id that lookupHost() returns, so tests accept -1 in place of an id and count
 * answers from a number taken beforehand where earlier ones may have come through.
 */
#include <QtTest>

#include "posthost.h"
#include "vornhostinfo.h"
#include "vornlog.h"

// HostInfo as the scripts of a post use it. Lookups of localhost and of the
// empty name need no name server; the thread orders they meet are what the
// tests try.
class tst_VornHostInfo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void belongsToTheEngine();
    void looksUpAnAddress();
    void failedLookup();
    void refusedFromItsOwnHandler();
    void oneAfterAnother();
    void acceptsLookupsAfterClear();
    void acceptsLookupsAfterAbortingItsOwn();
    void abortOfAnotherObjectsLookup();
    void deletedWhileLooking();

private:
    QString text(const QString& code) { return m_ext.attempt(code); }
    VornHostInfo* info() { return qobject_cast<VornHostInfo*>(m_ext.run(QStringLiteral("h")).toQObject()); }

    PostHost m_ext;
};

void tst_VornHostInfo::init()
{
    setLogThreshold(2);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
    // Connected before any handler of a test, so the answer is already in results when such a
    // handler runs.
    m_ext.run(QStringLiteral("var results = []; var h = new HostInfo('resolver');"
                             "h.lookedUp.connect(function (r) { results.push(r); });"));
}

void tst_VornHostInfo::cleanup()
{
    m_ext.stop();
}

void tst_VornHostInfo::belongsToTheEngine()
{
    QVERIFY(info());
    QCOMPARE(info()->parent(), m_ext.scriptPost()->scriptEngine());
    QCOMPARE(info()->objectName(), QStringLiteral("resolver"));
    // Called without new and without a name, HostInfo still makes an object and gives it a
    // generated name.
    QVERIFY(text(QStringLiteral("HostInfo().objectName")).startsWith(QStringLiteral("HostInfo_")));
}

void tst_VornHostInfo::looksUpAnAddress()
{
    const int id = text(QStringLiteral("h.lookupHost('localhost')")).toInt();
    QTRY_COMPARE(text(QStringLiteral("results.length")), QStringLiteral("1"));
    // A successful answer has no errorString key at all; failedLookup() finds it as a string.
    QCOMPARE(text(QStringLiteral("var r = results[0]; [r.hostName, r.error, r.addresses.indexOf('127.0.0.1') >= 0,"
                                 " 'errorString' in r].join()")),
             QStringLiteral("localhost,0,true,false"));
    // The id comes back unless the answer was quicker than the id.
    if (id > 0)
        QCOMPARE(text(QStringLiteral("results[0].lookupId")), QString::number(id));
    else
        QCOMPARE(id, -1);
    QCOMPARE(text(QStringLiteral("Object.keys(results[0]).join()")).startsWith(QStringLiteral("hostName,error")), true);
    // The object is still busy while its handlers run, so being finished is waited for separately
    // from the answer.
    QTRY_VERIFY(info()->isFinished());
}

void tst_VornHostInfo::failedLookup()
{
    m_ext.run(QStringLiteral("h.lookupHost('')"));
    QTRY_COMPARE(text(QStringLiteral("results.length")), QStringLiteral("1"));
    // The 1 is QHostInfo::HostNotFound. The address list is there but empty, so a script can read
    // its length without a check.
    QCOMPARE(text(QStringLiteral("var r = results[0]; [r.error, r.addresses.length, typeof r.errorString].join()")),
             QStringLiteral("1,0,string"));
    QVERIFY(m_ext.logHas(QStringLiteral("ошибка: ") + text(QStringLiteral("results[0].errorString"))));
}

void tst_VornHostInfo::refusedFromItsOwnHandler()
{
    // The inner call comes while the object is still delivering its answer, so it gets -1 and a
    // message in the log, and adds no second result.
    m_ext.run(QStringLiteral("var inner = 0; h.lookedUp.connect(function () { inner = h.lookupHost('localhost'); });"
                             "h.lookupHost('localhost');"));
    QTRY_COMPARE(text(QStringLiteral("results.length")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("inner")), QStringLiteral("-1"));
    QVERIFY(m_ext.logHas(QStringLiteral("ожидайте завершения предыдущего вызова")));
    // The object is idle again afterwards.
    m_ext.run(QStringLiteral("h.lookupHost('localhost')"));
    QTRY_COMPARE(text(QStringLiteral("results.length")), QStringLiteral("2"));
}

void tst_VornHostInfo::oneAfterAnother()
{
    // The next lookup goes through a timer because a call straight from the handler would be
    // refused. Answers 1 to 19 each start one more, and the 20th makes ++next < 20 false, so 20
    // results arrive.
    m_ext.run(QStringLiteral("var next = 0; h.lookedUp.connect(function () {"
                             "  if (++next < 20) server.singleShot(5, function () { h.lookupHost('localhost'); }); });"
                             "h.lookupHost('localhost');"));
    QTRY_COMPARE(text(QStringLiteral("results.length")), QStringLiteral("20"));
    QCOMPARE(text(QStringLiteral("results[19].error")), QStringLiteral("0"));
    QTRY_VERIFY(info()->isFinished());
}

void tst_VornHostInfo::acceptsLookupsAfterClear()
{
    // Several rounds, because the answer may come before or after clear(), and the object must
    // become idle in either order.
    for (int round = 0; round < 10; ++round) {
        m_ext.run(QStringLiteral("h.lookupHost('localhost'); h.clear();"));
        QTRY_VERIFY(info()->isFinished());
    }
    // Some rounds may have delivered their answer before clear(), so just the growth from here on
    // is fixed.
    const int before = text(QStringLiteral("results.length")).toInt();
    m_ext.run(QStringLiteral("h.lookupHost('')"));
    QTRY_COMPARE(text(QStringLiteral("results.length")).toInt(), before + 1);
    // The error shows that the new answer belongs to the empty name and is not a late one for
    // localhost.
    QCOMPARE(text(QStringLiteral("results[results.length - 1].error")), QStringLiteral("1"));
}

void tst_VornHostInfo::acceptsLookupsAfterAbortingItsOwn()
{
    // There is an id to abort only if the answer has not overtaken it.
    m_ext.run(QStringLiteral("var id = h.lookupHost('localhost'); if (id > 0) h.abortHostLookup(id);"));
    QTRY_VERIFY(info()->isFinished());
    const int before = text(QStringLiteral("results.length")).toInt();
    // A -1 is accepted, since the answer may be quicker than the id, but -2 would mean that the
    // aborted lookup still stands in the way.
    QVERIFY(text(QStringLiteral("h.lookupHost('localhost')")).toInt() != -2);
    QTRY_COMPARE(text(QStringLiteral("results.length")).toInt(), before + 1);
}

void tst_VornHostInfo::abortOfAnotherObjectsLookup()
{
    // An id that other did not start must have no effect: h still gets its answer and other's
    // handler stays silent.
    m_ext.run(QStringLiteral("var other = new HostInfo('other'); var theirs = [];"
                             "other.lookedUp.connect(function (r) { theirs.push(r); });"
                             "var id = h.lookupHost('localhost'); other.abortHostLookup(id + 1000);"));
    QTRY_COMPARE(text(QStringLiteral("results.length")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("theirs.length")), QStringLiteral("0"));
}

void tst_VornHostInfo::deletedWhileLooking()
{
    m_ext.run(QStringLiteral("h.lookupHost('localhost');"));
    delete info();
    // Lets an answer that was already under way arrive after the object is gone. Zero or one
    // result is right, depending on which came first.
    QCoreApplication::processEvents();
    QCOMPARE(text(QStringLiteral("results.length")).toInt() <= 1, true);
}

VORN_POST_TEST_MAIN(tst_VornHostInfo)
#include "tst_vornhostinfo.moc"
