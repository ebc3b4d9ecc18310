#include "vorndochidfixture.h"

#include "scratchinstall.h"
#include "vorndocstagedhost.h"
#include "vorndoctreefiles.h"

namespace {

// The stand-in's script: the device, then the report a read returns.
const char kDevices[] =
    "device|0x0C2E|0x0B61|0|/dev/hidraw0|SN-0042|Metrologic|Barcode Scanner|0x0100|free\n"
    "input|/dev/hidraw0|020D0000003436303132\n";

}  // namespace

bool VornDocHidFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    ScratchInstall& tree = host.install();
    if (!tree.writeFile(QStringLiteral("lib64/libhidapi.so"), VornDocTreeFiles::read(QStringLiteral(VORN_FAKE_HIDAPI)))
        || !tree.writeFile(QStringLiteral("temp/hid-devices"), kDevices)) {
        error = QStringLiteral("the stand-in hidapi or its devices were not written into %1").arg(tree.root());
        return false;
    }
    // This must name the same file that was written above. Both variables hold paths inside the
    // tree, so separate trees do not share a script or a journal.
    tree.setEnv(QStringLiteral("FAKE_HIDAPI_SCRIPT"), tree.path(QStringLiteral("temp/hid-devices")));
    tree.setEnv(QStringLiteral("FAKE_HIDAPI_JOURNAL"), tree.path(QStringLiteral("temp/hid-journal")));
    return VornDocSampleFixture::prepare(host, port, error);
}
