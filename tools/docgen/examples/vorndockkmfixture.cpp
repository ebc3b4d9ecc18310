#include "vorndockkmfixture.h"

#include "scratchinstall.h"
#include "vorndocstagedhost.h"
#include "vorndoctreefiles.h"

bool VornDocKkmFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    ScratchInstall& tree = host.install();
    if (!tree.writeFile(QStringLiteral("lib64/libfptr10.so"), VornDocTreeFiles::read(QStringLiteral(VORN_FPTR10_STANDIN)))) {
        error = QStringLiteral("the stand-in driver was not written into %1").arg(tree.root());
        return false;
    }
    tree.setEnv(QStringLiteral("FPTR10_STANDIN_JOURNAL"), tree.path(QStringLiteral("temp/fptr10-journal")));
    return VornDocSampleFixture::prepare(host, port, error);
}
