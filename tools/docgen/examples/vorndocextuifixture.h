#ifndef VORNDOCEXTUIFIXTURE_H
#define VORNDOCEXTUIFIXTURE_H

#include "vorndocsamplefixture.h"

// The desktop sample with the staged form loader VornUi beside VornGui,
// where an installation has it; the forms are the pages' own files.
class VornDocExtUiFixture : public VornDocSampleFixture
{
public:
    VornDocExtUiFixture()
        : VornDocSampleFixture(Edition::Desktop)
    {
    }

    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
};

#endif
