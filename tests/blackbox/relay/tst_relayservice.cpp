#include <QtTest>

#include "relaytestcase.h"

namespace {

const QString serviceName = QStringLiteral("RelayTest");

} // namespace

// The relay run as the kit runs a service, controlled through its socket.
class tst_RelayService : public RelayTestCase
{
    Q_OBJECT
private slots:
    void pausesTheDeviceLinkUntilResumed();
    void stopsOnTheKitsTerminate();
};

// A paused relay stays away from the device: the link does not come back
// on its own, and the pid file is gone until the relay is resumed.
void tst_RelayService::pausesTheDeviceLinkUntilResumed()
{
    QVERIFY(m_device->listen(RelayTree::port));
    QVERIFY(m_tree->startAsService(serviceName));
    QVERIFY(m_device->waitForRelay());
    const QString pidFile = m_tree->tempFile(QStringLiteral("VornKep_streamer-3005.pid"));
    // The control socket opens before the service starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile), 20000);
    QCOMPARE(m_tree->control(QStringLiteral("-p"), serviceName), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(pidFile), 20000);
    // Nothing to wait for but time: longer than the 1 s a lost link waits
    // before it is tried again.
    const int connections = m_device->connections();
    QTest::qWait(2500);
    QCOMPARE(m_device->connections(), connections);
    QCOMPARE(m_tree->control(QStringLiteral("-r"), serviceName), 0);
    QVERIFY(m_device->waitForRelay());
}

void tst_RelayService::stopsOnTheKitsTerminate()
{
    QVERIFY(m_device->listen(RelayTree::port));
    QVERIFY(m_tree->startAsService(serviceName));
    QVERIFY(m_device->waitForRelay());
    QVERIFY(m_tree->waitForLog(QStringLiteral("инициализация завершена")));
    QCOMPARE(m_tree->control(QStringLiteral("-t"), serviceName), 0);
    QVERIFY(m_tree->waitForExit());
    QCOMPARE(m_tree->install().exitCode(), 0);
    QVERIFY(m_tree->waitForLog(QStringLiteral("приложение завершено")));
}

VORN_RELAY_MAIN(tst_RelayService)
#include "tst_relayservice.moc"
