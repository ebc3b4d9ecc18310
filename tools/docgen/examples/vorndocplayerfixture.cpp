/*
 * Puts a Qt logging rule that silences warnings into the host's environment, then prepares the
 * sample as usual.
 */
#include "vorndocplayerfixture.h"

#include "scratchinstall.h"
#include "vorndocstagedhost.h"

bool VornDocPlayerFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    host.install().setEnv(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.warning=false"));
    return VornDocSampleFixture::prepare(host, port, error);
}
