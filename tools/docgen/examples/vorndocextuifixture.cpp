/*
 * Copies VornUi into the host's tree before the sample's own setup; a failed copy ends the
 * preparation with its reason.
 */
#include "vorndocextuifixture.h"

#include "scratchinstall.h"
#include "vorndocstagedhost.h"

bool VornDocExtUiFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    if (!host.install().copyProgram(QStringLiteral("VornUi"))) {
        error = QStringLiteral("the staged VornUi was not copied into %1").arg(host.install().root());
        return false;
    }
    return VornDocSampleFixture::prepare(host, port, error);
}
