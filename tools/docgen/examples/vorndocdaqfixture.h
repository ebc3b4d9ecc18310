#ifndef VORNDOCDAQFIXTURE_H
#define VORNDOCDAQFIXTURE_H

#include "vorndocsamplefixture.h"

// The sample where the vendor's DAQ library the pages load
// (server.loadLib('libbiodaq.so')) is the Advantech tests' stand-in: the
// boards "PCI-1761,BID#0" with one digital port and "USB-4750,BID#1" with
// four.
class VornDocDaqFixture : public VornDocSampleFixture
{
public:
    VornDocDaqFixture()
        : VornDocSampleFixture(Edition::Service)
    {
    }

    QList<VornDocExampleScript::Substitution> substitutions() const override
    {
        return VornDocSampleFixture::substitutions()
               << VornDocExampleScript::Substitution{QStringLiteral("'libbiodaq.so'"),
                                                     QStringLiteral("'" VORN_DAQ_STANDIN "'")};
    }
};

#endif
