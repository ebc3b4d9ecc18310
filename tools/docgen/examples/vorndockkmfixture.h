#ifndef VORNDOCKKMFIXTURE_H
#define VORNDOCKKMFIXTURE_H

#include "vorndocsamplefixture.h"

// The sample over the fiscal register tests' stand-in driver libfptr10.so
// (its full variant), in lib64/ where an installation puts the driver: a
// register that opens, prints and closes as the driver's calls say.
class VornDocKkmFixture : public VornDocSampleFixture
{
public:
    VornDocKkmFixture()
        : VornDocSampleFixture(Edition::Service)
    {
    }

    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
};

#endif
