/*
 * Hands the host's script constructors and service functions to the layers below, which know them
 * only as function pointers. Three static lists feed two tables: the constructor table, once for
 * the default engines and once for script threads, and the table of classes installed by name.
 * After that two hook structs are filled and installed, one for desktop services and one for
 * serial ports and their queues. It all has to be in place before a server starts, since engines
 * are set up from these tables.
 */
#include "vornhostconstructors.h"

#include "bigintwrapper.h"
#include "biguintwrapper.h"
#include "qcharwrapper.h"
#include "qfileinfowrapper.h"
#include "qhostaddresswrapper.h"
#include "qlocalewrapper.h"
#include "qnetworkcookiewrapper.h"
#include "qpointwrapper.h"
#include "qrectwrapper.h"
#include "qsizewrapper.h"
#include "qurlwrapper.h"
#include "qtimerwrapper.h"
#include "typedarrayinstaller.h"
#include "vornbytearrayclass.h"
#include "vornconstructortable.h"
#include "vorndataqueue.h"
#include "vorndesktophooks.h"
#include "vorndesktopservices.h"
#include "vorndirclass.h"
#include "vornelevator.h"
#include "vornextention.h"
#include "vornfile.h"
#include "uuidwrapper.h"
#include "vornhostinfo.h"
#include "vornhostwrapper.h"
#include "vornhttprequester.h"
#include "vornlpfilter.h"
#include "vornnamedconstructors.h"
#include "vornopenports.h"
#include "vornqserial.h"
#include "vornserial.h"
#include "vornserialhooks.h"
#include "vornserialtaskwrap.h"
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
    VornHostWrapper<VornSerial>::registerWrapper,
    VornHostWrapper<VornQSerial>::registerWrapper,
    VornHostWrapper<VornSerialTaskWrap>::registerWrapper,
    VornHostWrapper<VornLPFilter>::registerWrapper,
    VornThreadWrapper::registerWrapper,
};

// What a script thread's engine gets besides its ByteArray and host
// globals, in installation order.
const VornConstructorTable::Installer kThreadConstructors[] = {
    QTimerWrapper::registerWrapper,
    VornHostWrapper<VornDataQueue>::registerWrapper,
    VornHostWrapper<VornFile>::registerWrapper,
    VornHostWrapper<VornHostInfo>::registerWrapper,
    VornHostWrapper<VornHttpRequester>::registerWrapper,
    VornHostWrapper<VornLPFilter>::registerWrapper,
    VornHostWrapper<VornQSerial>::registerWrapper,
    VornHostWrapper<VornSerialTaskWrap>::registerWrapper,
    VornHostWrapper<VornSerial>::registerWrapper,
    VornHostWrapper<VornStringQueue>::registerWrapper,
    VornHostWrapper<VornTimer>::registerWrapper,
};

// The classes a post installs on request, by name.
const struct
{
    // Name under which a post asks for the class; plain Latin-1, as add() converts it with
    // QLatin1String.
    const char* name;
    // Function that puts the class into an engine. QDir and QFileInfo use the same functions here
    // as in the host list, so both ways lead to the same class.
    VornNamedConstructors::Installer installer;
} kNamedConstructors[] = {
    {"QChar", QCharWrapper::registerWrapper},
    {"QDir", VornDirClass::install},
    {"QFileInfo", QFileInfoWrapper::registerWrapper},
    {"QHostAddress", QHostAddressWrapper::registerWrapper},
    {"QLocale", QLocaleWrapper::registerWrapper},
    {"QNetworkCookie", QNetworkCookieWrapper::registerWrapper},
    {"QPoint", QPointWrapper::registerWrapper},
    {"QRect", QRectWrapper::registerWrapper},
    {"QSize", QSizeWrapper::registerWrapper},
    {"QUrl", QUrlWrapper::registerWrapper},
    {"Uuid", UuidWrapper::registerWrapper},
};

// Connects the serial hooks to VornOpenPorts and VornElevator. The port functions fit as they are,
// while the queue functions are members of the elevator instance and need a lambda around them.
void installSerialHooks()
{
    VornSerialHooks serial;
    // The instance is looked up when the hook is called, not when it is installed. The cast gives
    // the lambda the return type QObject*, so users of the hook need not know the elevator's
    // class.
    serial.elevator = [] { return static_cast<QObject*>(VornElevator::instance()); };
    serial.openPortsCount = VornOpenPorts::openPortsCount;
    serial.haltAllOpenPorts = VornOpenPorts::haltAllOpenPorts;
    serial.listOpenPorts = VornOpenPorts::listOpenPorts;
    serial.openPortInfo = VornOpenPorts::openPortInfo;
    serial.queueCount = [] { return VornElevator::instance()->queueCount(); };
    serial.deleteAllQueues = [] { VornElevator::instance()->deleteAllQueues(); };
    // Without an elevator instance the answer is an empty list.
    serial.queueNames = [] { return VornElevator::instance() ? VornElevator::instance()->queueNames() : QStringList(); };
    serial.queueInfo = [](const QString& port) { return VornElevator::instance()->queueInfo(port); };
    // Comes last, when all nine hooks of the local struct are set.
    VornSerialHooks::install(serial);
}

} // namespace

// Adds entries in list order, which is the installation order the lists are written in. A class
// that both kinds of engine need must stand in both lists, because neither is derived from the
// other.
void VornHostConstructors::add()
{
    for (const auto installer : kHostConstructors)
        VornConstructorTable::add(installer);
    // The second argument limits these entries to the engines of script threads; the loop above
    // leaves it at its default.
    for (const auto installer : kThreadConstructors)
        VornConstructorTable::add(installer, VornConstructorTable::Engines::Thread);
    for (const auto& named : kNamedConstructors)
        VornNamedConstructors::add(QLatin1String(named.name), named.installer);
    // The desktop functions are passed as pointers too, so the code that calls them needs no link
    // to the desktop services.
    VornDesktopHooks desktop;
    desktop.openUrl = desktopOpenUrl;
    desktop.storageLocations = desktopStorageLocations;
    desktop.storageDisplayNames = desktopStorageDisplayNames;
    desktop.unload = desktopServicesUnload;
    VornDesktopHooks::install(desktop);
    installSerialHooks();
}
