/*
 * Keeps the listening sockets, one VornHttpServer for each port in m_listeners, and the
 * connections made from the sockets that reach them. settleHttpPort fixes the port that
 * openHttpListener binds, and setUpHttps prepares the listener that listen() then starts. A client
 * passes admitPlaces before openConnection makes a connection of it. Connections and forwarded
 * pairs draw on one limit, so a change in either count has to be followed by updateGate(), or the
 * gate would decide on old numbers. Listeners are held by QPointer and may read as null once
 * destroyed.
 */
#include "vornlistenerset.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

#include "vornconfigdom.h"
#include "vornfreeports.h"
#include "vornhttpconnection.h"
#include "vornhttpserver.h"
#include "vornserverlog.h"
#include "vornserversettings.h"

namespace {

const char kDefaultCertPort[] = "8080";
// Asked for as the HTTP port, like 0 and 1, it lets the listener choose.
constexpr quint16 kAnyPort = 65535;
constexpr int kPendingMin = 5;
constexpr int kPendingMax = 50;
// The key and certificate block of an HTTPS listener shows from this level on.
constexpr int kCertBlockLevel = 4;
const char kSeparator[] = "-----------------------------------------------------";

// Pairs a certificate subject field with the label it has in the log; the order of the table below
// is the order of the logged lines.
struct CertField
{
    QSslCertificate::SubjectInfo info;
    const char* label;
};

const CertField kCertFields[] = {
    {QSslCertificate::Organization, "O : "},
    {QSslCertificate::CommonName, "CN: "},
    {QSslCertificate::LocalityName, "LN: "},
    {QSslCertificate::OrganizationalUnitName, "OU: "},
    {QSslCertificate::CountryName, "CT: "},
    {QSslCertificate::StateOrProvinceName, "PN: "},
};

// Keeps the list sorted and free of repeats; adding a port that is already there changes nothing.
void addOnce(QList<quint16>& ports, quint16 port)
{
    if (ports.contains(port))
        return;
    ports.append(port);
    std::sort(ports.begin(), ports.end());
}

} // namespace

VornListenerSet::VornListenerSet(QObject* owner, Watch watch)
    : m_owner(owner)
    , m_watch(std::move(watch))
    , m_certificateFiles(owner)
    , m_addressSpells(owner)
    , m_gate(owner, [this] {
        // Collected anew whenever the gate asks, so a listener registered later is included
        // without the gate being told.
        QList<VornHttpServer*> listeners;
        for (const QPointer<VornHttpServer>& listener : qAsConst(m_listeners))
            listeners << listener.data();
        return listeners;
    })
{
    // The list of idle connections reports here when it gains its first or loses its last entry,
    // but only while updateGate() has switched the watching on.
    m_connections.idleList().setWatch([this](bool anyIdle) { m_gate.idleChanged(anyIdle); });
}

void VornListenerSet::setConnectionLimit(int limit)
{
    // A lowered limit may be reached already by the connections there are, so the gate is brought
    // up to date at once instead of at the next client.
    m_gate.setLimit(limit);
    updateGate();
}

void VornListenerSet::setAddressLimit(int limit)
{
    // No updateGate() follows, as this limit is weighed for each client when it asks to be
    // admitted, not against the total.
    m_gate.setAddressLimit(limit);
}

void VornListenerSet::updateGate()
{
    // The count includes the sockets of forwarded pairs, which are not in the connection table.
    // Whether any connection is idle matters at the limit, where an idle one can give up its
    // place, so watching is on only then. atLimit() has to be read after update(), which gives it
    // the new count.
    m_gate.update(m_connections.size() + forwardedSockets(), m_connections.anyIdle());
    m_connections.idleList().setWatching(m_gate.atLimit());
}

void VornListenerSet::watchListener(VornHttpServer* listener)
{
    m_gate.watch(listener);
    // A listener registered again under a new port keeps one connection;
    // the gate dies with this set, so no call reaches a set that has gone.
    QObject::disconnect(listener, &VornHttpServer::forwardingChanged, &m_gate, nullptr);
    QObject::connect(listener, &VornHttpServer::forwardingChanged, &m_gate, [this] { updateGate(); });
}

// Each forwarded pair has two sockets, the client's and the destination's: three pairs count as
// six.
int VornListenerSet::forwardedSockets() const
{
    int sockets = 0;
    for (const QPointer<VornHttpServer>& listener : m_listeners) {
        if (listener)
            sockets += 2 * listener->forwardedPairs();
    }
    return sockets;
}

// A 0 stands for a port that was not asked for and leaves the earlier value in place, so the two
// ports can be set by separate calls.
void VornListenerSet::askPorts(quint16 httpPort, quint16 httpsPort)
{
    if (httpPort)
        m_httpPort = httpPort;
    if (httpsPort)
        m_httpsPort = httpsPort;
}

void VornListenerSet::settleHttpPort(const QString& portText)
{
    // A port asked for before wins over the configured text. Text that is no number gives 0, and
    // larger numbers are cut to 16 bits: 65537 becomes 1, which the next step turns into an
    // automatic choice.
    if (m_httpPort == 0)
        m_httpPort = quint16(portText.toUInt() & 0xFFFF);
    if (m_httpPort <= 1 || m_httpPort == kAnyPort)
        m_httpPort = 0;
}

bool VornListenerSet::openHttpListener()
{
    // The automatic listener is remembered apart from the map, because port 0 is no key there.
    // Starting again with 0 thus finds the same listener instead of creating a second one.
    const quint16 asked = m_httpPort;
    VornHttpServer* listener = asked == 0 ? m_autoHttpListener.data() : m_listeners.value(asked).data();
    if (!listener)
        listener = new VornHttpServer(m_owner);
    if (asked == 0)
        m_autoHttpListener = listener;
    // A listener held across a restart is bound already and counted once.
    const bool held = listener->isListening();
    bool listening = listener->startListen(asked);
    // A port chosen automatically before a restart may have been taken by
    // someone else meanwhile: choose again instead of failing the start.
    if (!listening && asked != 0 && m_httpPortChosen)
        listening = listener->startListen(0);
    if (listening) {
        // The system chose the port, either because 0 was asked for or because the fallback was
        // taken. The flag is remembered, as the next start will ask for this number as if it had
        // been configured, and may then choose again.
        if (listener->serverPort() != asked)
            m_httpPortChosen = true;
        m_httpPort = listener->serverPort();
        if (!held)
            noteListening(m_httpPort);
    }
    // Registered before the check below, so a listener that failed to open is in the map too and a
    // later start finds it under its port instead of making another.
    registerListener(listener, m_httpPort, QStringLiteral("server_http_%1"));
    if (!listener->isListening()) {
        VLOG_OWNER(tr("init() завершено с ошибкой"), -1);
        return false;
    }
    VLOG_OWNER(tr("открыт порт %1 для прослушивания").arg(m_httpPort), 1);
    return true;
}

// An automatic listener keeps its place in the map when a restart binds it
// to another port.
void VornListenerSet::registerListener(VornHttpServer* listener, quint16 port, const QString& nameFormat)
{
    if (m_listeners.value(port) == listener)
        return;
    // The listener may still stand under the port of an earlier start. Its old entry goes first,
    // or one listener would be reachable under two ports.
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        if (it.value() == listener)
            it = m_listeners.erase(it);
        else
            ++it;
    }
    // A living listener under this port keeps its place. An entry whose listener has been
    // destroyed reads as null and is overwritten by the insert below.
    if (m_listeners.value(port))
        return;
    m_watch(listener);
    listener->setMaxPendingConnections(m_maxPendingConnections);
    listener->setObjectName(nameFormat.arg(port));
    m_listeners.insert(port, listener);
    watchListener(listener);
}

void VornListenerSet::setForwarding(const QMap<quint16, QString>& rules)
{
    m_forwarding = rules;
    // Listeners that exist already take their rule at once, later ones in listen(). A port no
    // longer named in the rules is not touched here; its listener is given an empty rule at the
    // next listen().
    for (auto it = m_forwarding.cbegin(); it != m_forwarding.cend(); ++it) {
        if (VornHttpServer* listener = m_listeners.value(it.key()))
            listener->setForwarding(it.value());
    }
}

void VornListenerSet::setUpHttps(VornConfigDom& config, bool sslEnabled)
{
    // The pair of an earlier start is dropped before anything can fail, so that none of the early
    // returns below leaves an old certificate in use.
    m_sslKey.reset();
    m_sslCertificate.reset();
    QDomElement ssl = config.configElementAt({QStringLiteral("ssl")});
    // Without the folder no TLS library is loaded at all.
    const QString dirText = ssl.attribute(QStringLiteral("dir"));
    m_sslDir = VornServerSettings::absoluteForm(dirText.isEmpty() ? QLatin1String(VornCertificateFiles::kDefaultDir)
                                                                  : dirText);
    if (m_sslDir.isEmpty() || !QFileInfo(m_sslDir).isDir()) {
        VLOG_OWNER(tr("не найден каталог!!! %1").arg(m_sslDir), 0);
        VLOG_OWNER(tr("Поддержки SSL не будет!"), 0);
        refuseHttps(ssl);
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        VLOG_OWNER(tr("Нет поддержки OpenSSL со стороны операционной системы") + QStringLiteral(": ")
                       + tr("Поддержки SSL не будет!"),
                   0);
        refuseHttps(ssl);
        return;
    }
    // "enabled" switches HTTPS on by itself: without -ps the port comes from
    // the first enabled cert element that names one, else a free port.
    if (m_httpsPort == 0 && sslEnabled)
        m_httpsPort = VornCertificateFiles::configuredPort(ssl);
    // The search starts at port 0, where the bind lets the system pick, so normally the first
    // probe already brings a port. The test stands after configuredPort, whose result may be this
    // same marker.
    if (m_httpsPort == VornCertificateFiles::kChooseFreePort)
        m_httpsPort = quint16(VornFreePorts::tcp(0, kAnyPort, false));
    // loadCertificates looks for a cert element with this port, so one has to exist before it
    // runs. dirText is the folder as it was written, read before the attribute is replaced by the
    // absolute form below.
    if (m_httpsPort != 0)
        VornCertificateFiles::ensureCertElement(config.document(), ssl, m_httpsPort, dirText);
    ssl.setAttribute(QStringLiteral("dir"), m_sslDir);
    if (m_httpsPort == 0 && !sslEnabled)
        return;
    // HTTPS counts as off until a listener with a certificate is really listening: listen() sets
    // the flag, or installCertificate for a listener that is being reused.
    m_https = false;
    loadCertificates(ssl);
}

// A QDomElement is a handle to a shared node, so this changes the configuration in memory, and
// whoever reads "enabled" afterwards finds HTTPS off.
void VornListenerSet::refuseHttps(QDomElement& ssl)
{
    m_https = false;
    ssl.setAttribute(QStringLiteral("enabled"), QStringLiteral("false"));
}

void VornListenerSet::loadCertificates(const QDomElement& ssl)
{
    bool loaded = false;
    // Several enabled elements may name the port. The second then finds the listener created for
    // the first and replaces its key and certificate, so the last pair that loads is the one in
    // force.
    for (const QDomElement& cert : VornCertificateFiles::certElements(ssl)) {
        if (!VornServerSettings::isOn(cert.attribute(QStringLiteral("enabled"))))
            continue;
        QString portText = cert.attribute(QStringLiteral("port"));
        // An element without a port counts as one for 8080, so it is used only when HTTPS runs on
        // that port.
        if (portText.isEmpty()) {
            VLOG_OWNER(QStringLiteral("https ") + tr("port по умолчанию %1").arg(QLatin1String(kDefaultCertPort)), 0);
            portText = QLatin1String(kDefaultCertPort);
        }
        if (quint16(portText.toUInt()) != m_httpsPort)
            continue;
        const QString certName = cert.hasAttribute(QStringLiteral("cert_name"))
            ? cert.attribute(QStringLiteral("cert_name"))
            : QLatin1String(VornCertificateFiles::kDefaultCertName);
        const QString dirText = cert.attribute(QStringLiteral("dir"));
        // A folder named in the cert element goes before the common ssl folder, so certificates
        // can lie in different places.
        const QString dir = dirText.isEmpty() ? m_sslDir : VornServerSettings::absoluteForm(dirText);
        const VornCertificateFiles::Pair pair =
            m_certificateFiles.loadPair(QDir(dir), certName, cert.attribute(QStringLiteral("privateKeyPass")).toUtf8());
        // A pair that could not be loaded does not end the search; a later element for the same
        // port may still supply one.
        if (pair.isNull())
            continue;
        installCertificate(pair);
        loaded = true;
    }
    // No listener has been created for the port at this point, and the server goes on with plain
    // HTTP.
    if (!loaded) {
        VLOG_OWNER(tr("не найдены файлы!!! Сервер будет работать в незащищенном режиме!"), 0);
        VLOG_OWNER(tr("проверьте наличие необходимых файлов для SSL шифрования"), -1);
        return;
    }
    VLOG_OWNER(tr("сервер в режиме SSL шифрования"), 1);
    VLOG_OWNER(tr("открыт порт %1 для прослушивания").arg(m_httpsPort), 1);
}

// A new listener starts listening in listen(); one that served the port
// before takes the pair at once, and the set keeps it for sockets that
// reach the port without a listener of their own.
void VornListenerSet::installCertificate(const VornCertificateFiles::Pair& pair)
{
    VornHttpServer* listener = m_listeners.value(m_httpsPort);
    const bool reused = listener != nullptr;
    if (!reused)
        listener = new VornHttpServer(m_owner);
    listener->setObjectName(QStringLiteral("server_https_%1").arg(m_httpsPort));
    listener->setPrivateKey(pair.key);
    listener->setCertificate(pair.certificate);
    listener->setMaxPendingConnections(m_maxPendingConnections);
    if (logPasses(kCertBlockLevel))
        logCertificateBlock(listener, pair);
    // m_https stays as it is for a new listener, since its port is not bound yet and the bind may
    // still fail.
    if (!reused) {
        m_watch(listener);
        watchListener(listener);
        m_listeners.insert(m_httpsPort, listener);
        return;
    }
    m_https = true;
    m_sslKey = pair.key;
    m_sslCertificate = pair.certificate;
}

// The block repeats its separator, so series folding stays off.
void VornListenerSet::logCertificateBlock(const VornHttpServer* listener, const VornCertificateFiles::Pair& pair) const
{
    const auto line = [this](const QString& text) {
        // The method name is written out because __FUNCTION__ inside a lambda would name its call
        // operator.
        logMsg(m_owner, __FILE__, __LINE__, "setUpHttps", text, kCertBlockLevel, false);
    };
    const QString separator = QLatin1String(kSeparator);
    line(separator);
    line(QStringLiteral("PrivateKey:  %1").arg(pair.keyPath));
    line(QStringLiteral("Certificate: %1").arg(pair.certPath));
    line(separator);
    // Issuer and subject go through the same table, and fields the certificate leaves empty are
    // not logged.
    for (const CertField& field : kCertFields) {
        const QString value = listener->certIssuerInfo(field.info);
        if (!value.isEmpty())
            line(QStringLiteral("issuerInfo ") + QLatin1String(field.label) + value);
    }
    line(separator);
    for (const CertField& field : kCertFields) {
        const QString value = listener->certSubjectInfo(field.info);
        if (!value.isEmpty())
            line(QStringLiteral("subjectInfo ") + QLatin1String(field.label) + value);
    }
    line(separator);
}

bool VornListenerSet::listen()
{
    // A port that cannot be opened is logged and skipped, so one that is taken does not keep the
    // others shut. The result is true as soon as one listener is listening, whichever it is.
    for (auto it = m_listeners.cbegin(); it != m_listeners.cend(); ++it) {
        VornHttpServer* listener = it.value();
        if (!listener)
            continue;
        // A listener opened by openHttpListener or held across a restart is listening already. It
        // is not started or counted again, but still gets its forwarding rule below.
        if (!listener->isListening()) {
            if (!listener->startListen(it.key())) {
                VLOG_OWNER(tr("ошибка открытия tcp порта: %1 '%2'").arg(it.key()).arg(listener->errorString()), -1);
                continue;
            }
            noteListening(it.key());
        }
        listener->setForwarding(m_forwarding.value(it.key()));
        if (listener->isHttps())
            m_https = true;
    }
    return isListening();
}

bool VornListenerSet::isListening() const
{
    for (const QPointer<VornHttpServer>& listener : m_listeners) {
        if (listener && listener->isListening())
            return true;
    }
    return false;
}

void VornListenerSet::close()
{
    closeConnections();
    stopListeners();
}

// Only the gate is told: the listeners are not stopped and the list of open ports stays as it is,
// unlike in stopListeners().
void VornListenerSet::holdListeners()
{
    m_gate.setHeld(true);
}

void VornListenerSet::releaseListeners()
{
    m_gate.setHeld(false);
}

void VornListenerSet::stopListeners()
{
    for (const QPointer<VornHttpServer>& listener : qAsConst(m_listeners)) {
        if (listener && listener->isListening()) {
            // Removes one entry, the counterpart of the one noteListening added, and reads the
            // port before the stop, while the listener still has it. The listener itself stays in
            // m_listeners, so listen() can open it again.
            m_tcpPorts.removeOne(listener->serverPort());
            listener->stopListen();
        }
    }
    // A listener started again accepts at once.
    m_gate.setHeld(false);
}

void VornListenerSet::closeConnections()
{
    if (m_connections.size() == 0)
        return;
    VLOG_OWNER(tr("закрыть соединения. Количество %1").arg(m_connections.size()), 1);
    // Answering or disconnecting one connection may destroy it or another. The guarded pointers
    // then read as null, where plain ones would be used or deleted after their end.
    QList<QPointer<VornHttpConnection>> connections;
    for (VornHttpConnection* connection : m_connections.live())
        connections << connection;
    for (const QPointer<VornHttpConnection>& connection : qAsConst(connections)) {
        if (!connection)
            continue;
        connection->answerUnavailable(true);
        connection->disconnectFromHost();
    }
    VLOG_OWNER(tr("удалить соединения. Количество %1").arg(connections.size()), 1);
    // A second pass, so that the clients have been answered before the first connection is
    // deleted; deleting a null pointer does nothing. The table is cleared afterwards and the gate
    // told, which lets new clients in again.
    for (const QPointer<VornHttpConnection>& connection : qAsConst(connections))
        delete connection.data();
    m_connections.clear();
    updateGate();
}

bool VornListenerSet::startEncryption(QAbstractSocket* socket)
{
    auto* ssl = qobject_cast<QSslSocket*>(socket);
    if (!ssl)
        return false;
    // The local port tells which listener the socket came through, and that listener uses its own
    // key and certificate. The pair kept by the set is for sockets on a port without one.
    const QPointer<VornHttpServer> listener = m_listeners.value(ssl->localPort());
    if (listener)
        return listener->startServerEncryption(ssl);
    if (!m_sslKey || !m_sslCertificate || m_sslKey->isNull() || m_sslCertificate->isNull())
        return false;
    VornHttpServer::prepareServerSide(ssl);
    ssl->setPrivateKey(*m_sslKey);
    // The setter returns nothing, so the key is read back to see whether it was accepted; the same
    // goes for the certificate below.
    if (ssl->privateKey().isNull()) {
        VLOG_OWNER(tr("ошибка установки ключа"), -1);
        return false;
    }
    ssl->setLocalCertificate(*m_sslCertificate);
    if (ssl->localCertificate().isNull()) {
        VLOG_OWNER(tr("ошибка установки сертификата"), -1);
        VLOG_OWNER(tr("ошибка запуска защищенного соединения"), -1);
        return false;
    }
    // This only begins the handshake; true means that it was started, not that the connection is
    // encrypted yet.
    ssl->startServerEncryption();
    return true;
}

bool VornListenerSet::admit(QObject* socket)
{
    auto* client = qobject_cast<QAbstractSocket*>(socket);
    // An object that is no socket has no peer to count against a limit and is let through
    // unchecked.
    if (!client)
        return true;
    return admitPlaces(client, 1, 0);
}

// A pair takes two places, its client's and its destination's, in the
// table and in its peer's share; the pairs of its listener are all its
// peer's, the rule's.
bool VornListenerSet::admitForwarded(QObject* socket)
{
    auto* client = qobject_cast<QAbstractSocket*>(socket);
    if (!client)
        return true;
    const QPointer<VornHttpServer> listener = m_listeners.value(client->localPort());
    // The pairs already running through the listener are charged to this peer: with three of them
    // it starts from six sockets, to which its ordinary connections are added.
    return admitPlaces(client, 2, listener ? 2 * listener->forwardedPairs() : 0);
}

// At the limit the longest-idle connections make room, one for each place.
bool VornListenerSet::admitPlaces(QAbstractSocket* client, int places, int forwardedOfAddress)
{
    const QHostAddress peer = VornHttpConnectionTable::peerOf(client->peerAddress());
    const int ofAddress = m_connections.heldBy(peer) + forwardedOfAddress;
    for (;;) {
        // The gate is asked as for the last of the places wanted: with 10 sockets held, a single
        // client asks with 10 and a pair with 11, so a pair is not let in when there is room for
        // just one of its sockets.
        switch (m_gate.admit(m_connections.size() + forwardedSockets() + places - 1, ofAddress + places - 1)) {
        case VornAcceptGate::Admission::Take:
            return true;
        case VornAcceptGate::Admission::TakeIdlePlace:
            // Closing an idle connection lowers the count and the question is put again from the
            // start, so a pair may take two rounds. The address share is not counted anew
            // meanwhile. If no idle connection can be closed, the client is refused as at a full
            // server.
            if (m_connections.closeLongestIdle()) {
                m_gate.tookIdlePlace();
                continue;
            }
            m_gate.refusedFull();
            break;
        case VornAcceptGate::Admission::RefuseAddress:
            m_addressSpells.refused(peer, m_gate.addressLimit());
            break;
        }
        // The breaks above leave the switch, not the loop, so both kinds of refusal arrive here,
        // while a freed place goes round again through continue.
        refuse(client);
        return false;
    }
}

void VornListenerSet::refuse(QAbstractSocket* client)
{
    // abort() closes at once and drops unsent data. Deletion waits for the event loop, so the
    // pointer stays valid until the caller has returned.
    client->abort();
    client->deleteLater();
}

VornHttpConnection* VornListenerSet::openConnection(QObject* socket)
{
    // On null the socket has been aborted and is due for deletion, so the caller must not go on
    // using it.
    if (!admit(socket))
        return nullptr;
    auto* connection = new VornHttpConnection(m_owner, socket);
    m_connections.add(connection);
    updateGate();
    return connection;
}

QList<VornHttpConnection*> VornListenerSet::liveConnections()
{
    return m_connections.live();
}

// Called as the connection is destroyed, which has logged its own end; one
// whose client has gone, or whose place went to another, is counted no
// more already.
void VornListenerSet::forgetConnection(QObject* connection)
{
    m_connections.remove(connection);
    updateGate();
}

void VornListenerSet::setMaxPendingConnections(int value)
{
    // Values outside 5 to 50 are pulled to the nearer end: 0 gives 5 and 200 gives 50. The result
    // is kept for listeners created later.
    m_maxPendingConnections = qBound(kPendingMin, value, kPendingMax);
    for (const QPointer<VornHttpServer>& listener : qAsConst(m_listeners)) {
        if (listener)
            listener->setMaxPendingConnections(m_maxPendingConnections);
    }
}

// Each listening start counts once, so that a port shared by a restart is
// released by the matching stop only.
void VornListenerSet::noteListening(quint16 port)
{
    m_tcpPorts.append(port);
    std::sort(m_tcpPorts.begin(), m_tcpPorts.end());
}

void VornListenerSet::addTcpPort(quint16 port)
{
    addOnce(m_tcpPorts, port);
}

void VornListenerSet::removeTcpPort(quint16 port)
{
    // One call drops the port however often it was noted, whereas stopListeners() drops one entry
    // for each listener it stops.
    m_tcpPorts.removeAll(port);
}

void VornListenerSet::addUdpPort(quint16 port)
{
    addOnce(m_udpPorts, port);
}

void VornListenerSet::removeUdpPort(quint16 port)
{
    // Entries come from addUdpPort, which keeps a port once, so at most one goes; an unknown port
    // changes nothing.
    m_udpPorts.removeAll(port);
}
