#include <QtTest>

#include <unistd.h>

#include "qtservicecontrolchannel.h"

// The control socket is named after the real user and the service.
class tst_QtServiceControlChannel : public QObject
{
    Q_OBJECT
private slots:
    void socketPath_data();
    void socketPath();
    void noListenerAnswersFalse();
};

namespace {

constexpr uid_t kNobody = 65534;

// Runs the check with another real user while the effective one stays, so
// that only the account name changes.
class RealUser
{
public:
    explicit RealUser(uid_t uid)
        : m_saved(::getuid())
    {
        m_ok = ::setresuid(uid, uid_t(-1), uid_t(-1)) == 0;
    }
    ~RealUser()
    {
        if (m_ok)
            (void)::setresuid(m_saved, uid_t(-1), uid_t(-1));
    }
    bool ok() const { return m_ok; }

private:
    uid_t m_saved;
    bool m_ok = false;
};

} // namespace

void tst_QtServiceControlChannel::socketPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("Vorn.Service-1 of nobody") << QStringLiteral("Vorn.Service-1") << QStringLiteral("/var/tmp/nobody.vornservice1");
    QTest::newRow("default name of nobody") << QStringLiteral("VornService") << QStringLiteral("/var/tmp/nobody.vornservice");
    QTest::newRow("nothing left of the name") << QStringLiteral("._") << QStringLiteral("/var/tmp/nobody.");
}

void tst_QtServiceControlChannel::socketPath()
{
    QFETCH(QString, name);
    QFETCH(QString, path);

    if (::geteuid() != 0)
        QSKIP("taking another real user needs root");
    RealUser user(kNobody);
    QVERIFY(user.ok());
    QCOMPARE(QtServiceControlChannel::socketPath(name), path);
}

// A name whose socket nobody holds: no connection, nothing sent.
void tst_QtServiceControlChannel::noListenerAnswersFalse()
{
    const QString name = QStringLiteral("vorn-test-%1-none").arg(::getpid());
    QVERIFY(!QFileInfo::exists(QtServiceControlChannel::socketPath(name)));
    QVERIFY(!QtServiceControlChannel::isListening(name));
    QVERIFY(!QtServiceControlChannel::sendCommand(name, QStringLiteral("alive")));
}

QTEST_GUILESS_MAIN(tst_QtServiceControlChannel)
#include "tst_qtservicecontrolchannel.moc"
