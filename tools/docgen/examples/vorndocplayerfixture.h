#ifndef VORNDOCPLAYERFIXTURE_H
#define VORNDOCPLAYERFIXTURE_H

#include "vorndocsamplefixture.h"

// The sample for the media player, in a host of its own: Qt Multimedia
// finds no sound server here and says so in warnings on Qt's message log,
// which would run into the log lines of the examples beside it. The host
// keeps those warnings to itself; its own log is as ever.
class VornDocPlayerFixture : public VornDocSampleFixture
{
public:
    VornDocPlayerFixture()
        : VornDocSampleFixture(Edition::Service)
    {
    }

    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
};

#endif
