#ifndef VORNDOCLDAPFIXTURE_H
#define VORNDOCLDAPFIXTURE_H

#include "slapdserver.h"
#include "vorndocnetworkfixture.h"

// The sample beside a private directory server (Debian's slapd, the
// harness's SlapdServer) on the LDAP and LDAPS ports of a network of the
// run's own, its certificates signed by the test CA the host trusts. The
// directory the pages show (dc1.example.org, dc=example,dc=org) is that
// server (127.0.0.1, dc=localhost) with its account uid=anna.
class VornDocLdapFixture : public VornDocNetworkFixture
{
public:
    QString unavailable() const override;
    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
    QList<VornDocExampleScript::Substitution> substitutions() const override;

private:
    SlapdServer m_slapd;
};

#endif
