#ifndef VORNDOCSOUNDFIXTURE_H
#define VORNDOCSOUNDFIXTURE_H

#include "vorndocsamplefixture.h"

// The sample on a sound device of its own, as the sound plug-in's service
// test has it: the host runs in a mount namespace where /dev/dsp is a plain
// file, with the tests' OSS shim preloaded, which answers the device's
// requests and plays at the sample clock. Needs root.
class VornDocSoundFixture : public VornDocSampleFixture
{
public:
    VornDocSoundFixture()
        : VornDocSampleFixture(Edition::Service)
    {
    }

    QString unavailable() const override;
    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
};

#endif
