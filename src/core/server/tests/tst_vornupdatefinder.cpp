/*
 * Queues three answers for one VornUpdateFinder and checks that a single offer comes out, the
 * search ends once as Found, and the finder is then deleted.
 */
#include <QtTest>

#include "vornupdatefinder.h"

// QSignalSpy keeps signal arguments as QVariant, so both types must be known to the metatype
// system.
Q_DECLARE_METATYPE(VornUpdateOffer)
Q_DECLARE_METATYPE(VornUpdateResult)

// Answers that reach the finder together, from several of its receivers or
// several update hosts, name one offer: the first sound one.
class tst_VornUpdateFinder : public QObject
{
    Q_OBJECT
private slots:
    void firstOfAnswersReadTogether();
};

namespace {

QVariantMap offerOf(int rev)
{
    return {{QStringLiteral("distr"), QVariantList{QStringLiteral("tag")}},
            {QStringLiteral("rev"), rev},
            {QStringLiteral("http"), 8111},
            {QStringLiteral("https"), 0},
            {QStringLiteral("post"), QStringLiteral("stat")}};
}

} // namespace

void tst_VornUpdateFinder::firstOfAnswersReadTogether()
{
    qRegisterMetaType<VornUpdateOffer>();
    qRegisterMetaType<VornUpdateResult>();
    VornUpdateHosts hosts;
    hosts.hosts = QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    VornUpdateQuery query;
    query.ownRev = 100;
    query.toolchain = QStringLiteral("tag");
    QPointer<VornUpdateFinder> finder = new VornUpdateFinder(nullptr, hosts, query);
    QSignalSpy offers(finder.data(), &VornUpdateFinder::offerFound);
    QSignalSpy ended(finder.data(), &VornUpdateFinder::searchEnded);
    const QString slot = QStringLiteral("readyRead");
    // The queued calls are all waiting before the event loop runs, so 300 arrives when the search
    // is already decided. Revision 0 is passed over, 200 beats the own revision 100 and wins, and
    // the later 300 is dropped.
    for (const auto& [rev, host] : {std::pair{0, "127.0.0.1"}, {200, "127.0.0.1"}, {300, "127.0.0.2"}})
        QMetaObject::invokeMethod(finder, qPrintable(slot), Qt::QueuedConnection, Q_ARG(QVariant, offerOf(rev)),
                                  Q_ARG(QString, QLatin1String(host)), Q_ARG(quint16, 56026));
    // The spies outlive the finder, so their records can be read after it is gone.
    QTRY_VERIFY(finder.isNull());
    QCOMPARE(offers.count(), 1);
    QCOMPARE(offers.at(0).at(0).value<VornUpdateOffer>().rev, 200);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).value<VornUpdateResult>(), VornUpdateResult::Found);
}

QTEST_GUILESS_MAIN(tst_VornUpdateFinder)
#include "tst_vornupdatefinder.moc"
