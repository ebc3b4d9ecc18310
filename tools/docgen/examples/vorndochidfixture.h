#ifndef VORNDOCHIDFIXTURE_H
#define VORNDOCHIDFIXTURE_H

#include "vorndocsamplefixture.h"

// The sample over the HID tests' stand-in hidapi, in lib64/ where an
// installation puts the library, with one device: a barcode scanner
// 0x0C2E:0x0B61 that hands over one report.
class VornDocHidFixture : public VornDocSampleFixture
{
public:
    VornDocHidFixture()
        : VornDocSampleFixture(Edition::Service)
    {
    }

    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
};

#endif
