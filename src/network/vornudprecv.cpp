/*
 * Exchanges script values over one UDP socket. Inward, ReadyRead() gets a message from
 * nextMessage(), where m_fragments rejoins split ones, and emits it raw or decoded as a frame.
 * Outward, sendMessage() frames or encrypts the value and writeFragmentedDatagrams() sends it
 * whole or in fragments. m_framing serves both directions, and its size limit has to be carried
 * over to m_fragments whenever it changes. aUdp and rUdp announce a port taken and released, so
 * each way of closing has to emit rUdp while the socket still counts as open.
 */
#include "vornudprecv.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QNetworkProxy>

#include <cerrno>
#include <poll.h>

#include "vorn_sslcrypt.h"
#include "vornaddresstext.h"
#include "vornscriptaddress.h"
#include "vornsockettypes.h"

namespace {

constexpr int kDefaultTimeoutMs = 500;
constexpr uchar kDefaultIntrvalMs = 1;
constexpr int kCleanupPeriodMs = 1000;
constexpr int kDefaultWaitMs = 5000;
constexpr int kWrittenWaitMs = 10;

} // namespace

VORNUdpRecv::VORNUdpRecv(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , VORNFramedSettings(kDefaultTimeoutMs, kDefaultIntrvalMs)
    , m_socket(new QUdpSocket(this))
    , m_cleanupTimer(new QTimer(this))
    , m_created(QDateTime::currentDateTime())
    , m_fragmentLabel(VornUdpFragments::defaultLabel())
{
    VornSocketTypes::registerAll();
    // Keeps an application-wide proxy from being applied to this socket.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QUdpSocket::readyRead, this, &VORNUdpRecv::ReadyRead);
    // error exists with several signatures, so the one taking the code is picked; it passes the
    // socket's text on to the other.
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            QOverload<QAbstractSocket::SocketError>::of(&VORNUdpRecv::error));
    m_framing.setProtoSelf(1);
    m_framing.setReport([this](const char* function, const QString& text, int level) { report(function, text, level); },
                        [this] { return traceLog(); });
    // Both limits have to agree from the start, else a message could be reassembled that the
    // framing refuses, or the other way round.
    m_fragments.setMaxTotal(m_framing.maxFrameSize());
    m_fragments.setReport([this](const QString& text) { report("parseFragmentDatagram", text, 0); });
    connect(m_cleanupTimer, &QTimer::timeout, this, QOverload<>::of(&VORNUdpRecv::cleanupFragmentAssemblies));
    // Runs on its own clock, so idle assemblies are dropped even when no further datagram comes to
    // trigger ReadyRead().
    m_cleanupTimer->start(kCleanupPeriodMs);
    if (parent)
        Plugin_base::connect_msg(this);
}

VORNUdpRecv::~VORNUdpRecv()
{
    m_framing.wipePassword();
    // Announced before the close, because isOpen() is false afterwards.
    if (isOpen())
        emit rUdp(m_listenPort);
    m_socket->close();
}

void VORNUdpRecv::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

bool VORNUdpRecv::setScriptValueThis(const QScriptValue& scriptValue)
{
    return Plugin_base::setScriptValueThis(scriptValue);
}

QString VORNUdpRecv::hostText(const QHostAddress& address)
{
    return VornAddressText::ipv4(address);
}

// A scope id ("%eth0") would be read as a pattern by the log.
QString VORNUdpRecv::logAddress(const QHostAddress& address)
{
    return address.toString().replace(QLatin1Char('%'), QLatin1Char('_'));
}

void VORNUdpRecv::setMaxFrameSize(uint bytes)
{
    m_framing.setMaxFrameSize(bytes);
    // Read back from m_framing, so the fragments follow the limit it actually holds. Messages half
    // assembled under the old limit are dropped.
    m_fragments.setMaxTotal(m_framing.maxFrameSize());
    m_fragments.clear();
}

void VORNUdpRecv::setFragmentLabel(const QString& label)
{
    // The label goes into the MAC key, so both ends need the same one or split messages fail their
    // check; messages that fit one datagram do not use it. An empty label restores the default.
    m_fragmentLabel = label.isEmpty() ? VornUdpFragments::defaultLabel() : label.toUtf8();
}

bool VORNUdpRecv::isOpen() const
{
    return m_socket->state() == QAbstractSocket::BoundState || m_socket->state() == QAbstractSocket::ListeningState;
}

QVariant VORNUdpRecv::socketDescriptor() const
{
    return QVariant(qlonglong(m_socket->socketDescriptor()));
}

QAbstractSocket::SocketState VORNUdpRecv::ConnectState() const
{
    return m_socket->state();
}

QString VORNUdpRecv::errorString() const
{
    return m_socket->errorString();
}

void VORNUdpRecv::error(QAbstractSocket::SocketError)
{
    emit error(m_socket->errorString());
}

QStringList VORNUdpRecv::allAddresses() const
{
    return VornAddressText::allAddresses();
}

bool VORNUdpRecv::isLocal()
{
    // A negative value means not determined yet; once set, the stored answer is returned without
    // asking the socket.
    if (m_isLocal < 0)
        m_isLocal = VornAddressText::isLocal(m_socket->peerAddress()) ? 1 : 0;
    return m_isLocal == 1;
}

QVariant VORNUdpRecv::clientInfo()
{
    QVariantMap info;
    info.insert(QStringLiteral("addr"), destAddr());
    // This is the port messages are sent to, not the one the last message came from.
    info.insert(QStringLiteral("port"), int(m_destPort));
    info.insert(QStringLiteral("socketDescriptor"), quint64(m_socket->socketDescriptor()));
    info.insert(QStringLiteral("protoIsCrypt"), crypt());
    info.insert(QStringLiteral("protoVerSelf"), int(protoSelf()));
    info.insert(QStringLiteral("protoVerDest"), int(protoDest()));
    info.insert(QStringLiteral("bytes_in"), m_traffic.inBytes);
    info.insert(QStringLiteral("bytes_out"), m_traffic.outBytes);
    info.insert(QStringLiteral("count_in"), m_traffic.in);
    info.insert(QStringLiteral("count_out"), m_traffic.out);
    return info;
}

bool VORNUdpRecv::bind(quint16 port)
{
    return bind(QHostAddress(QHostAddress::Any), port);
}

bool VORNUdpRecv::bind(const QString& addr, quint16 port)
{
    return bind(QHostAddress(addr), port);
}

bool VORNUdpRecv::bind(const QScriptValue& addr, quint16 port)
{
    return bind(VornScriptAddress::of(addr), port);
}

// The port held so far is released before the new one is stored: its
// release is what the host's port list is told.
bool VORNUdpRecv::bind(const QHostAddress& addr, quint16 port)
{
    if (isOpen())
        closeConnection();
    m_listenAddress = addr;
    m_listenPort = port;
    return bind();
}

bool VORNUdpRecv::bind()
{
    if (isOpen())
        closeConnection();
    const bool ok = m_socket->bind(m_listenAddress, m_listenPort);
    if (ok) {
        // With port 0 the system picks one, so the real port and address are read back; aUdp, the
        // log and the later rUdp then name the port in use. A repeated bind() asks for that same
        // port.
        m_listenPort = m_socket->localPort();
        m_listenAddress = m_socket->localAddress();
        emit aUdp(m_listenPort);
    }
    if (traceLog())
        report("bind", tr("попытка открыть локальный порт %1:%2 - %3")
                           .arg(logAddress(m_listenAddress))
                           .arg(m_listenPort)
                           .arg(ok ? tr("успешно") : tr("с ошибкой")),
               1);
    return ok;
}

void VORNUdpRecv::closeConnection()
{
    if (!isOpen())
        return;
    if (traceLog())
        report("closeConnection",
               tr("закрыть локальный порт %1:%2").arg(logAddress(m_listenAddress)).arg(m_listenPort), 1);
    // m_listenAddress and m_listenPort are left as they are, so bind() without arguments can
    // reopen the same port.
    emit rUdp(m_listenPort);
    m_socket->disconnectFromHost();
    m_socket->close();
    m_framing.resetPeer();
    m_framing.setProtoSelf(m_framing.protoSelf());
    m_traffic = VornTrafficCounters();
}

bool VORNUdpRecv::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

// The kernel does the waiting: no events run and no core spins meanwhile.
bool VORNUdpRecv::waitForReadyRead(int ms)
{
    if (!isOpen())
        return false;
    // A datagram already waiting answers at once, without a system call to poll.
    if (m_socket->hasPendingDatagrams())
        return true;
    pollfd entry{int(m_socket->socketDescriptor()), POLLIN, 0};
    // Negative times are raised to 0, since both QDeadlineTimer and poll() take a negative value
    // as waiting for ever.
    QDeadlineTimer deadline(qMax(ms, 0));
    int ready = 0;
    do {
        // A signal can interrupt poll() with EINTR; the retry gets only the time left, so the
        // whole wait stays within ms.
        ready = ::poll(&entry, 1, int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR && !deadline.hasExpired());
    // poll() also returns a positive count for error conditions, so the datagram itself is checked
    // for.
    return ready > 0 && isOpen() && m_socket->hasPendingDatagrams();
}

void VORNUdpRecv::cleanupFragmentAssemblies()
{
    cleanupFragmentAssemblies(QDateTime::currentMSecsSinceEpoch());
}

void VORNUdpRecv::cleanupFragmentAssemblies(qint64 nowMs)
{
    m_fragments.expire(nowMs, m_timeout);
}

QByteArray VORNUdpRecv::fragmentMacKey() const
{
    // Derived on each call, so a new password or label takes effect with the next message.
    return VornUdpFragments::macKey(m_fragmentLabel, cryptPsw());
}

bool VORNUdpRecv::parseFragmentDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 port,
                                        QByteArray* message)
{
    // True covers both a fragment taken in and a message completed. The caller tells them apart by
    // message, which is null unless completed; a completed message of no bytes is empty but not
    // null.
    return m_fragments.offer(datagram, sender, port, fragmentMacKey(), QDateTime::currentMSecsSinceEpoch(), message)
        != VornUdpFragments::Offer::NotFragment;
}

// Takes datagrams until one is a message or completes one.
bool VORNUdpRecv::nextMessage(QByteArray* message, QHostAddress* sender, quint16* port)
{
    // Derived once per call, to spare a digest for each datagram in the loop.
    const QByteArray macKey = fragmentMacKey();
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // The allowance of 59 bytes is the header and MAC of a fragment, so one whose chunk fills
        // the whole limit still passes.
        if (size < 0 || size > qint64(maxFrameSize()) + VornUdpFragments::kOverhead) {
            // Reading zero bytes discards the datagram; left in place it would be met again on the
            // next pass.
            m_socket->readDatagram(nullptr, 0);
            report("ReadyRead", tr("превышен максимальный размер UDP-датаграммы"), 0);
            continue;
        }
        QByteArray datagram(int(size), Qt::Uninitialized);
        // This also fills in sender and port, which offer() needs to find the assembly. A datagram
        // of another length than announced is skipped.
        if (m_socket->readDatagram(datagram.data(), size, sender, port) != size)
            continue;
        const VornUdpFragments::Offer offer = m_fragments.offer(datagram, *sender, *port, macKey,
                                                                QDateTime::currentMSecsSinceEpoch(), message);
        if (offer == VornUdpFragments::Offer::NotFragment) {
            *message = datagram;
            return true;
        }
        // A fragment that was only consumed falls through to the next datagram, so the sender and
        // port returned are those of the datagram that finished the message.
        if (offer == VornUdpFragments::Offer::Completed)
            return true;
    }
    return false;
}

// One message per pass: a flood of datagrams leaves the event loop room.
void VORNUdpRecv::ReadyRead()
{
    cleanupFragmentAssemblies();
    QByteArray message;
    QHostAddress sender;
    quint16 port = 0;
    if (!nextMessage(&message, &sender, &port))
        return;
    const QString host = hostText(sender);
    if (raw())
        deliverRaw(message, host, port);
    else
        deliverFrame(message, host, port);
    // The zero timer lets events already queued run first, and fetches what is left without
    // relying on another readyRead from the socket.
    if (m_socket->hasPendingDatagrams())
        QTimer::singleShot(0, this, &VORNUdpRecv::ReadyRead);
}

void VORNUdpRecv::deliverRaw(const QByteArray& message, const QString& host, quint16 port)
{
    QByteArray data = message;
    bool decrypted = false;
    if (crypt()) {
        const QVariant plain = VornFraming::decryptBytes(message, cryptPsw());
        decrypted = plain.isValid();
        if (decrypted)
            data = plain.toByteArray();
        else
            report("ReadyRead", tr("ошибка расшифровки сообщения"), 0);
    }
    // Checked on the data after decryption, which may differ in size from what arrived.
    if (quint64(data.size()) > maxFrameSize())
        report("ReadyRead", tr("превышен максимальный размер UDP-сообщения"), 0);
    else
        emit readyRead(bin() ? QVariant(data) : QVariant(QString::fromLocal8Bit(data)), host, port);
    // Counts the size as received, before decryption, and includes messages refused for their
    // size.
    m_traffic.countIn(message.size());
    if (traceLog())
        report("ReadyRead", tr("пришло %1сообщение от %2:%3 %4 b")
                                .arg(decrypted ? tr("зашифрованное ") : QString(),
                                     QString(host).replace(QLatin1Char('%'), QLatin1Char('_')))
                                .arg(port)
                                .arg(message.size()),
               1);
}

// A datagram holds exactly one frame; a broken value never reaches the
// script.
void VORNUdpRecv::deliverFrame(const QByteArray& message, const QString& host, quint16 port)
{
    qint64 length = 0;
    VornFraming::peekLength(message, &length);
    // The length the frame states must be exactly the datagram's size. Being above 8, it also
    // makes the flag byte at index 8 readable.
    if (length <= 8 || quint64(length) > maxFrameSize() || length != message.size()) {
        report("ReadyRead", tr("недопустимый размер входного UDP-кадра %1").arg(length), 0);
        return;
    }
    // Counted before decoding, so frames that fail to decode are in the totals as well.
    m_traffic.countIn(length);
    const quint8 flags = quint8(message.at(8));
    // Bit 0 marks a packed frame and the higher bits an extended header: flags 1 gives 1 >> 1 = 0,
    // not extended, while 3 gives 1, extended, and then byte 11 tells whether it is encrypted.
    const bool extended = (flags >> 1) != 0;
    const VornFraming::Decoded decoded = m_framing.decode(message, VornFraming::DecryptFailure::DropBroken);
    if (decoded.outcome == VornFraming::Decoded::BadHeader) {
        report("ReadyRead", tr("поврежден заголовок входного UDP-кадра"), 0);
        return;
    }
    // Sent ahead of the message, so a listener knows the new version when the value arrives.
    if (decoded.versionChanged)
        emit protoSelfChange(decoded.newVersion, decoded.oldVersion);
    if (traceLog()) {
        const bool encrypted = extended && message.size() > 11 && message.at(11) != 0;
        const QString kind = encrypted ? tr("зашифрованное ") : (flags & 1) ? tr("упакованное ") : QString();
        report("ReadyRead", tr("пришло %1сообщение от %2:%3 %4 b")
                                    .arg(kind, QString(host).replace(QLatin1Char('%'), QLatin1Char('_')))
                                    .arg(port)
                                    .arg(length)
                                + QStringLiteral(": p %1").arg(protoDest()),
               1);
    }
    if (decoded.outcome == VornFraming::Decoded::Message)
        emit readyRead(decoded.value, host, port);
}

qlonglong VORNUdpRecv::sendMessage(const QVariant& message, const QString& host, quint16 port)
{
    // The destination is remembered, so later calls without an address go to the same place.
    m_destAddress = QHostAddress(host);
    m_destPort = port;
    return sendMessage(message);
}

qlonglong VORNUdpRecv::sendMessage(const QVariant& message)
{
    return raw() ? sendMessage_raw(message) : sendMessage_var(message);
}

void VORNUdpRecv::countSent(qint64 written)
{
    // Leaves out failed sends (-1) and empty ones (0). A split message counts as one message, with
    // the overhead of its fragments in the bytes.
    if (written <= 0)
        return;
    m_socket->waitForBytesWritten(kWrittenWaitMs);
    m_traffic.countOut(written);
}

qint64 VORNUdpRecv::sendMessage_var(const QVariant& message)
{
    const QByteArray frame = m_framing.frame(message);
    // No frame means nothing to send, reported as 0 bytes; a failed write gives -1.
    if (frame.isEmpty())
        return 0;
    if (quint64(frame.size()) > maxFrameSize()) {
        report("sendMessage_var", tr("превышен максимальный размер исходящего UDP-кадра"), 0);
        return 0;
    }
    if (traceLog()) {
        const QString kind = crypt() ? tr("зашифрованное ") : compressor() ? tr("упакованное ") : QString();
        report("sendMessage_var", tr("отправить %1сообщение для %2:%3 %4 b")
                                      .arg(kind, logAddress(m_destAddress))
                                      .arg(m_destPort)
                                      .arg(frame.size()),
               1);
    }
    const qint64 written = writeFragmentedDatagrams(frame);
    countSent(written);
    return written;
}

qint64 VORNUdpRecv::sendMessage_raw(const QVariant& message)
{
    bool ok = false;
    QByteArray bytes = m_framing.rawMessage(message, &ok);
    if (!ok)
        return 0;
    if (traceLog())
        report("sendMessage_raw", tr("отправить %1%2сообщение для %3:%4 %5 b")
                                      .arg(crypt() ? tr("зашифрованное ") : QString(), QString(),
                                           logAddress(m_destAddress))
                                      .arg(m_destPort)
                                      .arg(bytes.size()),
               1);
    // Encryption comes after the log line, so that shows the plain size, and before the limit
    // check, which has to judge the size that goes out.
    bytes = m_framing.encryptRaw(bytes);
    if (quint64(bytes.size()) > maxFrameSize()) {
        report("sendMessage_raw", tr("превышен максимальный размер исходящего UDP-сообщения"), 0);
        return 0;
    }
    const qint64 written = writeFragmentedDatagrams(bytes);
    countSent(written);
    return written;
}

qint64 VORNUdpRecv::writeFragmentedDatagrams(const QByteArray& data)
{
    if (quint64(data.size()) > maxFrameSize())
        return -1;
    // Up to 1141 bytes travel bare, without header or MAC, and the receiver takes them as a whole
    // message.
    if (data.size() <= VornUdpFragments::kChunk)
        return m_socket->writeDatagram(data, m_destAddress, m_destPort);
    // All fragments of a message share this id. Two messages under way to one receiver must differ
    // in it, or their fragments would meet in one assembly.
    const quint64 id = VORN_SSLCrypt::random_uint64(~quint64(0));
    qint64 sent = 0;
    for (const QByteArray& datagram : VornUdpFragments::split(data, fragmentMacKey(), id)) {
        // Stops at the first failure. Fragments already sent cannot be recalled; the receiver
        // drops the incomplete message once it has been idle too long.
        if (m_socket->writeDatagram(datagram, m_destAddress, m_destPort) != datagram.size())
            return -1;
        sent += datagram.size();
    }
    // Includes 59 bytes of overhead per fragment: 3000 bytes of data go out as 3 datagrams and
    // give 3000 + 3 * 59 = 3177.
    return sent;
}
