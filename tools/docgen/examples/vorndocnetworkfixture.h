#ifndef VORNDOCNETWORKFIXTURE_H
#define VORNDOCNETWORKFIXTURE_H

#include "privatenetwork.h"
#include "vorndocsamplefixture.h"

// The sample in a network namespace of the run's own: the ports the
// network and ping pages name (7000, 8081, 9000, 5432) are free there or
// nothing listens on them, and what the examples send reaches nothing else.
// The host's own port is where the pages name 8080; the local sockets they
// name ("vorn-control") are files in the tree.
class VornDocNetworkFixture : public VornDocSampleFixture
{
public:
    VornDocNetworkFixture();

    QString unavailable() const override { return m_network.unavailable(); }
    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
    QList<VornDocExampleScript::Substitution> substitutions() const override;

private:
    PrivateNetwork m_network;
    quint16 m_port = 0;
    QString m_socketFolder;
};

#endif
