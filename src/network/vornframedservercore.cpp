/*
 * Holds the settings, client table and counters behind a server's slots. A setter changes the
 * server's own value first and, for most settings, then passes it to the client threads in the
 * table. A client enters through admit, its signals come back through the server's slots to the
 * count and answering methods, and retire takes it out. The server must call endClients before
 * this object goes, because the clients refer to its settings.
 */
#include "vornframedservercore.h"

#include <QCoreApplication>
#include <QScriptEngine>

#include "vornclientthread.h"

namespace {

constexpr int kMinTimeoutMs = 10;
constexpr int kMaxTimeoutMs = 30000;

// The class is no QObject and so inherits no tr; this one looks texts up under the class's name.
QString tr(const char* text)
{
    return QCoreApplication::translate("VornFramedServerCore", text);
}

} // namespace

// A local client encrypts only beside the header extension and has no frame
// deadline; a TCP client encrypts whatever its header says and must finish
// a frame within `timeout`.
const VornFramedServerCore::Kind VornFramedServerCore::kLocalServer = {
    333, 1, {true, false}, VornFraming::PasswordChunks::Digits3, true};
const VornFramedServerCore::Kind VornFramedServerCore::kTcpServer = {
    2000, 5, {false, true}, VornFraming::PasswordChunks::Word16, false};

// m_clients comes after m_report in the class, so the report it is given is already set. The trace
// callbacks capture `this` and read the flag at each call, so a later setTraceLog takes effect
// without setting them again.
VornFramedServerCore::VornFramedServerCore(const Kind& kind, Report report)
    : VornFramedServerSettings(kind.timeoutMs, kind.intrvalMs, kind.rules)
    , m_report(std::move(report))
    , m_passwordChunks(kind.passwordChunks)
    , m_unsignedDescriptors(kind.unsignedDescriptors)
    , m_clients(m_report, [this] { return m_traceLog; })
{
    m_framing.setReport(m_report, [this] { return m_traceLog; });
}

VornFramedServerCore::~VornFramedServerCore()
{
    m_framing.wipePassword();
}

void VornFramedServerCore::setTimeout(int ms)
{
    // A value outside 10 to 30000 ms is ignored: the old timeout stays, for the server and its
    // clients.
    if (ms < kMinTimeoutMs || ms > kMaxTimeoutMs)
        return;
    m_timeout = ms;
    m_clients.setOnAll(&VORNClientThread::setTimeout, ms);
}

void VornFramedServerCore::setMaxFrameSize(uint bytes)
{
    VORNFramedSettings::setMaxFrameSize(bytes);
    // Reads the size back from the framing instead of passing the argument on, so the clients get
    // the value the server holds.
    m_clients.setOnAll(&VORNClientThread::setMaxFrameSize, maxFrameSize());
}

void VornFramedServerCore::protoSelf(uchar version)
{
    m_framing.setProtoSelf(version);
    m_clients.setOnAll<uchar>(&VORNClientThread::protoSelf, m_framing.protoSelf());
}

void VornFramedServerCore::setCrypt(bool on)
{
    // Touches only the server's framing. Clients already there keep their setting, and one made
    // later copies this one.
    m_framing.setCrypt(on, m_passwordChunks, false);
}

void VornFramedServerCore::setStopChar(int c)
{
    VornStopRule::setStopChar(c);
    m_clients.setOnAll(&VORNClientThread::setStopChar, m_stopChar);
}

void VornFramedServerCore::setStopWord(const QString& word)
{
    VornStopRule::setStopWord(word);
    m_clients.setOnAll(&VORNClientThread::setStopWord, word);
}

void VornFramedServerCore::setIdleTimeout(int ms)
{
    // A negative time is stored as 0, so -5 turns the limit off.
    m_idleTimeoutMs = qMax(ms, 0);
    m_clients.setOnAll(&VORNClientThread::setIdleTimeout, m_idleTimeoutMs);
}

void VornFramedServerCore::setTraceLog(bool on)
{
    // Setting the same value again writes no log line.
    if (on == m_traceLog)
        return;
    m_traceLog = on;
    m_report("setTraceLog", tr("трассировка %1").arg(on ? tr("включена") : tr("выключена")), 1);
}

bool VornFramedServerCore::refusesNewClient() const
{
    // With a limit of 256, the 256th client is still admitted and the 257th refused. The caller
    // has to close the refused connection itself.
    if (clientCount() < m_clientLimit)
        return false;
    m_report("incomingConnection", tr("превышено число клиентов %1, соединение закрыто").arg(m_clientLimit), 0);
    return true;
}

// By signature texts: the slots are the servers' own, private ones among them.
void VornFramedServerCore::admit(qint64 descriptor, VORNClientThread* thread, QObject* server)
{
    m_clients.add(descriptor, thread);
    QObject::connect(thread, SIGNAL(readyRead(QVariant)), server, SLOT(ReadyRead(QVariant)));
    QObject::connect(thread, SIGNAL(served()), server, SLOT(clientConnected()));
    QObject::connect(thread, SIGNAL(disconnected()), server, SLOT(clientDisconnected()));
    // Queued, so the slot that retires the thread runs from the server's event loop and not inside
    // the thread's own emission.
    QObject::connect(thread, SIGNAL(servingEnded()), server, SLOT(clientThreadFinished()), Qt::QueuedConnection);
    QObject::connect(thread, SIGNAL(inc_in(qlonglong)), server, SLOT(inc_in(qlonglong)));
    QObject::connect(thread, SIGNAL(inc_out(qlonglong)), server, SLOT(inc_out(qlonglong)));
}

void VornFramedServerCore::countIn(const VORNClientThread* thread, qlonglong bytes)
{
    // A null thread leaves the counters alone, so a script that calls the slot can't change them.
    if (thread)
        m_traffic.countIn(bytes);
}

void VornFramedServerCore::countOut(const VORNClientThread* thread, qlonglong bytes)
{
    if (thread)
        m_traffic.countOut(bytes);
}

VornClientTable::MessageScope VornFramedServerCore::answering(VORNClientThread* thread)
{
    // Noted before the message reaches the script, so protoDest then tells the version of the
    // client being answered. The thread must not be null.
    m_protoDest = thread->protoDest();
    return VornClientTable::MessageScope(m_clients, thread);
}

void VornFramedServerCore::retire(VORNClientThread* thread)
{
    if (!thread)
        return;
    // Leaves the table first: deleteLater only deletes once events run, and until then no lookup
    // or sendAll should reach the thread.
    m_clients.forget(thread);
    thread->deleteLater();
}

qint64 VornFramedServerCore::sendTo(VORNClientThread* thread, const QVariant& message) const
{
    // A null thread, as for an unknown descriptor, gives 0, the same as a send that took nothing.
    return thread ? thread->sendValue(message) : 0;
}

void VornFramedServerCore::sendAll(const QVariant& message) const
{
    for (VORNClientThread* thread : m_clients.threads())
        thread->sendValue(message);
}

void VornFramedServerCore::endClients(QObject* server)
{
    m_clients.stopAll();
    // Searches the server's direct children, not the table, since a replaced client is no longer
    // listed there. Only threads that have the server as their parent are found.
    qDeleteAll(server->findChildren<VORNClientThread*>(QString(), Qt::FindDirectChildrenOnly));
}

bool VornFramedServerCore::adoptScriptThis(const QObject* self, const QScriptValue& value)
{
    // Takes the value only if it wraps this very object, so a script can't pass another object off
    // as the server.
    if (!value.isQObject() || value.toQObject() != self)
        return false;
    m_scriptThis = value;
    return true;
}

QScriptValue VornFramedServerCore::clientScriptValue(qint64 descriptor, QScriptEngine* engine) const
{
    VORNClientThread* thread = client(descriptor);
    // An unknown descriptor gives the script `false`, not an undefined value.
    return thread ? thread->getScriptValueThis(engine) : QScriptValue(false);
}
