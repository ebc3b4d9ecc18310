/*
 * Runs tables of host texts, ports and domain names through the functions of VornLdapAddress and
 * compares what comes back. Each slot ending in _data fills a table, and Qt Test then runs the
 * slot of the same name without that ending once per row. Rows share no state, so one can be added
 * without touching the others.
 */
#include <QtTest>

#include "vornldapaddress.h"

// Server texts as the host setter reads them, the URIs they open and the
// search base of a domain.
class tst_VornLdapAddress : public QObject
{
    Q_OBJECT
private slots:
    void parseHost_data();
    void parseHost();
    void uri_data();
    void uri();
    void baseDn_data();
    void baseDn();
    void loopback_data();
    void loopback();
};

void tst_VornLdapAddress::parseHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Port 0 means that the text named no port. A colon with nothing readable after it gives 389
    // instead.
    QTest::newRow("host") << "dc1" << "dc1" << 0;
    QTest::newRow("host and port") << "dc1:636" << "dc1" << 636;
    QTest::newRow("unreadable port") << "dc1:abc" << "dc1" << 389;
    QTest::newRow("empty port") << "dc1:" << "dc1" << 389;
    QTest::newRow("third part") << "dc1:636:x" << "dc1" << 636;
    // 65925 is 65536 + 389, so its low 16 bits equal the port that unreadable text gives.
    QTest::newRow("port beyond 16 bits") << "dc1:65925" << "dc1" << 389;
    // A URI is kept whole as the host, its own port included, so the port field stays 0. The
    // scheme is recognised in either letter case.
    QTest::newRow("ldap URI") << "ldap://dc1:1389" << "ldap://dc1:1389" << 0;
    QTest::newRow("ldaps URI") << "LDAPS://dc1" << "LDAPS://dc1" << 0;
    // Colons inside the brackets belong to the address; only one after the closing bracket starts
    // a port.
    QTest::newRow("bracketed v6") << "[::1]" << "[::1]" << 0;
    QTest::newRow("bracketed v6 and port") << "[::1]:636" << "[::1]" << 636;
    QTest::newRow("empty") << "" << "" << 0;
}

void tst_VornLdapAddress::parseHost()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const VornLdapAddress::Host parsed = VornLdapAddress::parseHost(text);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.port, port);
}

void tst_VornLdapAddress::uri_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("uri");
    QTest::newRow("plain") << "dc1" << 389 << "ldap://dc1:389";
    // Ports 636 and 3269 select ldaps, while 389 gives plain ldap.
    QTest::newRow("ldaps") << "dc1" << 636 << "ldaps://dc1:636";
    QTest::newRow("global catalog") << "dc1" << 3269 << "ldaps://dc1:3269";
    // A bare IPv6 address gains brackets, which keep its colons apart from the port's.
    QTest::newRow("bare v6") << "::1" << 389 << "ldap://[::1]:389";
    QTest::newRow("bracketed v6") << "[::1]" << 636 << "ldaps://[::1]:636";
    // The port argument, 3269 here, has no effect on a host that is already a URI.
    QTest::newRow("URI as given") << "ldap://dc1:1389" << 3269 << "ldap://dc1:1389";
}

void tst_VornLdapAddress::uri()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, uri);
    QCOMPARE(VornLdapAddress::uri(host, quint16(port)), uri);
}

void tst_VornLdapAddress::baseDn_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("dn");
    QTest::newRow("two parts") << "x.y" << "DC=X,DC=Y";
    QTest::newRow("one part") << "corp" << "DC=CORP";
    // The empty part between the dots yields "DC=" and is not skipped.
    QTest::newRow("empty part kept") << "a..b" << "DC=A,DC=,DC=B";
}

void tst_VornLdapAddress::baseDn()
{
    QFETCH(QString, domain);
    QFETCH(QString, dn);
    QCOMPARE(VornLdapAddress::baseDn(domain), dn);
}

void tst_VornLdapAddress::loopback_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("v4 loopback") << "127.0.0.1" << true;
    QTest::newRow("other v4 loopback") << "127.3.4.5" << true;
    QTest::newRow("v6 loopback") << "[::1]" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("URI") << "ldap://127.0.0.1:389" << true;
    QTest::newRow("documentation address") << "192.0.2.7" << false;
    QTest::newRow("v6 documentation address") << "[2001:db8::1]" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_VornLdapAddress::loopback()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(VornLdapAddress::isLoopback(host), loopback);
}

QTEST_GUILESS_MAIN(tst_VornLdapAddress)
#include "tst_vornldapaddress.moc"
