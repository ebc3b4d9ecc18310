/*
 * Makes the socket classes available to scripts. One table pairs each class name with the function
 * that registers its wrapper; the constructor takes the names from it, and install() runs the
 * functions on an engine. Three of the classes also get a direct path for their send method,
 * through the install functions handed to their wrappers. Client descriptors are converted to and
 * from script numbers by a pair of templates registered for each engine.
 */
#include "plugin_network.h"

#include <QScriptEngine>

#include "vornlocalclient.h"
#include "vornlocalserver.h"
#include "vornnativeslot.h"
#include "vornnetworkwrapper.h"
#include "vornsockettypes.h"
#include "vorntcpclient.h"
#include "vorntcpscaner.h"
#include "vorntcpserver.h"
#include "vornudprecv.h"
#include "vornwebsocketclient.h"
#include "vornwebsocketserver.h"

namespace {

using Register = void (*)(QScriptEngine*);

// The sends scripts make for every message, past the engine's slot call.
void installTcpServerSlots(QScriptValue& wrapper)
{
    using Send = qlonglong (VORNTcpServer::*)(const QScriptValue&, const QScriptValue&);
    // Send names the exact signature, so the pointer stays definite even where sendClient is
    // overloaded.
    VornNativeSlot<static_cast<Send>(&VORNTcpServer::sendClient)>::install(wrapper, "sendClient(QScriptValue,QScriptValue)");
}

void installTcpClientSlots(QScriptValue& wrapper)
{
    VornNativeSlot<&VORNTcpSocketObject::sendMessage>::install(wrapper, "sendMessage(QScriptValue)");
}

void installWebSocketServerSlots(QScriptValue& wrapper)
{
    using Send = qlonglong (VORNWebSocketServer::*)(const QScriptValue&, const QScriptValue&);
    VornNativeSlot<static_cast<Send>(&VORNWebSocketServer::sendClient)>::install(wrapper,
                                                                               "sendClient(QScriptValue,QScriptValue)");
}

// A new socket class needs one row in the table below; both its name and its registration follow
// from it.
struct NetworkClass
{
    const char* name;
    Register registerWrapper;
};

// In the order install registers them.
const NetworkClass kClasses[] = {
    {"VORNLocalServer", &VornNetworkWrapper<VORNLocalServer>::registerWrapper},
    {"VORNLocalClient", &VornNetworkWrapper<VORNLocalClient>::registerWrapper},
    {"VORNTcpServer", &VornNetworkWrapper<VORNTcpServer, &installTcpServerSlots>::registerWrapper},
    {"VORNTcpClient", &VornNetworkWrapper<VORNTcpClient, &installTcpClientSlots>::registerWrapper},
    {"VORNTcpScaner", &VornNetworkWrapper<VORNTcpScaner>::registerWrapper},
    {"VORNUdpRecv", &VornNetworkWrapper<VORNUdpRecv>::registerWrapper},
    {"VORNWebSocketClient", &VornNetworkWrapper<VORNWebSocketClient>::registerWrapper},
    {"VORNWebSocketServer", &VornNetworkWrapper<VORNWebSocketServer, &installWebSocketServerSlots>::registerWrapper},
};

// Client descriptors reach scripts as numbers; the engine alone would wrap
// these integer types as opaque values.
template <class T>
QScriptValue descriptorToScript(QScriptEngine* engine, const T& descriptor)
{
    // A double holds whole numbers exactly up to 2^53, far above the descriptors a system hands
    // out.
    return QScriptValue(engine, double(descriptor));
}

template <class T>
void descriptorFromScript(const QScriptValue& value, T& descriptor)
{
    // A value without a number in it, such as undefined, becomes 0.
    descriptor = T(value.toVariant().toLongLong());
}

} // namespace

Plugin_Network::Plugin_Network(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_Network"));
    for (const NetworkClass& networkClass : kClasses) {
        const QString name = QLatin1String(networkClass.name);
        if (!m_ctorNames.contains(name))
            m_ctorNames << name;
    }
    // Sorted for objects() only: VORNLocalClient is named before VORNLocalServer, though
    // registered after it.
    m_ctorNames.sort(Qt::CaseSensitive);
    VornSocketTypes::registerAll();
}

QScriptValue Plugin_Network::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    // Without an engine nothing is registered, and the script gets false.
    if (!engine)
        return QScriptValue(false);
    qScriptRegisterMetaType<qintptr>(engine, descriptorToScript<qintptr>, descriptorFromScript<qintptr>);
    qScriptRegisterMetaType<quintptr>(engine, descriptorToScript<quintptr>, descriptorFromScript<quintptr>);
    for (const NetworkClass& networkClass : kClasses)
        networkClass.registerWrapper(engine);
    // The `this` of the running script call is handed back on success.
    return engine->currentContext()->thisObject();
}

QString Plugin_Network::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}
