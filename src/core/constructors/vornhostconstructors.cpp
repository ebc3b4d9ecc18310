#include "vornhostconstructors.h"

#include "bigintwrapper.h"
#include "biguintwrapper.h"
#include "qfileinfowrapper.h"
#include "qtimerwrapper.h"
#include "typedarrayinstaller.h"
#include "vornbytearrayclass.h"
#include "vornconstructortable.h"
#include "vorndataqueue.h"
#include "vorndesktophooks.h"
#include "vorndesktopservices.h"
#include "vorndirclass.h"
#include "vornextention.h"
#include "vornfile.h"
#include "vornhostinfo.h"
#include "vornhostwrapper.h"
#include "vornhttprequester.h"
#include "vornstringqueue.h"
#include "vornthreadwrapper.h"
#include "vorntimer.h"

namespace {

// One entry per host class with a script constructor, in installation order;
// each subsystem adds its classes here as they come. The process-wide `jsext`
// reaches every engine the same way.
const VornConstructorTable::Installer kHostConstructors[] = {
    QTimerWrapper::registerWrapper,
    VornByteArrayClass::install,
    QFileInfoWrapper::registerWrapper,
    VornDirClass::install,
    VornExtention::registerGlobal,
    VornHostWrapper<VornDataQueue>::registerWrapper,
    VornHostWrapper<VornStringQueue>::registerWrapper,
    VornHostWrapper<VornTimer>::registerWrapper,
    VornHostWrapper<VornFile>::registerWrapper,
    VornHostWrapper<VornHttpRequester>::registerWrapper,
    VornHostWrapper<VornHostInfo>::registerWrapper,
    installTypedArrays,
    BigIntWrapper::registerWrapper,
    BigUintWrapper::registerWrapper,
    VornThreadWrapper::registerWrapper,
};

// What a script thread's engine gets besides its ByteArray and host
// globals, in installation order; the serial port classes join between
// HttpRequester and StringQueue.
const VornConstructorTable::Installer kThreadConstructors[] = {
    QTimerWrapper::registerWrapper,
    VornHostWrapper<VornDataQueue>::registerWrapper,
    VornHostWrapper<VornFile>::registerWrapper,
    VornHostWrapper<VornHostInfo>::registerWrapper,
    VornHostWrapper<VornHttpRequester>::registerWrapper,
    VornHostWrapper<VornStringQueue>::registerWrapper,
    VornHostWrapper<VornTimer>::registerWrapper,
};

} // namespace

void VornHostConstructors::add()
{
    for (const auto installer : kHostConstructors)
        VornConstructorTable::add(installer);
    for (const auto installer : kThreadConstructors)
        VornConstructorTable::add(installer, VornConstructorTable::Engines::Thread);
    VornDesktopHooks desktop;
    desktop.openUrl = desktopOpenUrl;
    desktop.storageLocations = desktopStorageLocations;
    desktop.storageDisplayNames = desktopStorageDisplayNames;
    desktop.unload = desktopServicesUnload;
    VornDesktopHooks::install(desktop);
}
