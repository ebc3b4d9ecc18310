#ifndef VORNDOCPHPFIXTURE_H
#define VORNDOCPHPFIXTURE_H

#include "vorndocsamplefixture.h"

// The sample where the PHP pages run in Debian's php-cgi, the interpreter
// the page names; the PHP files are the page's own
// (tools/docgen/examples/pages/plugins/PluginPHP/README/).
class VornDocPhpFixture : public VornDocSampleFixture
{
public:
    VornDocPhpFixture()
        : VornDocSampleFixture(Edition::Service)
    {
    }

    QString unavailable() const override;
};

#endif
