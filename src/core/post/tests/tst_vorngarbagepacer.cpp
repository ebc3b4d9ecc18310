/*
 * Feeds a fresh pacer a row of request times in milliseconds, notes the times at which it says a
 * collection is due, and compares them with the expected ones.
 */
#include <QtTest>

#include "vorngarbagepacer.h"

// Requests that keep arriving collect once per spacing, whatever their
// number; the first request after a quiet spell collects at once.
class tst_VornGarbagePacer : public QObject
{
    Q_OBJECT
private slots:
    void collections_data();
    void collections();
};

void tst_VornGarbagePacer::collections_data()
{
    QTest::addColumn<QList<qint64>>("requestsMs");
    QTest::addColumn<QList<qint64>>("collectedMs");
    const qint64 s = VornGarbagePacer::kRequestSpacingMs;
    QTest::newRow("first request") << QList<qint64>{5} << QList<qint64>{5};
    QList<qint64> burst;
    // Ten requests fall in each spacing, and the end at 3 * s is left out, so no fourth collection
    // is expected.
    for (qint64 t = 0; t < 3 * s; t += s / 10)
        burst << t;
    QTest::newRow("a steady stream") << burst << QList<qint64>{0, s, 2 * s};
    // The refused request at s - 1 does not push the next collection back: the spacing runs from
    // 0.
    QTest::newRow("just under the spacing") << QList<qint64>{0, s - 1, s} << QList<qint64>{0, s};
    QTest::newRow("after a quiet spell") << QList<qint64>{0, 10, 60 * s} << QList<qint64>{0, 60 * s};
}

void tst_VornGarbagePacer::collections()
{
    QFETCH(QList<qint64>, requestsMs);
    VornGarbagePacer pacer;
    QList<qint64> collected;
    for (qint64 t : requestsMs) {
        if (pacer.dueAfterRequest(t)) {
            pacer.collected(t);
            collected << t;
        }
    }
    QTEST(collected, "collectedMs");
}

QTEST_APPLESS_MAIN(tst_VornGarbagePacer)
#include "tst_vorngarbagepacer.moc"
