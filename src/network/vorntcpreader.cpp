#include "vorntcpreader.h"

#include <QCoreApplication>
#include <QPointer>

#include "vornframedsettings.h"
#include "vornsleeper.h"
#include "vorntcplink.h"
#include "vorntcplinkreport.h"
#include "vorntrace.h"
#include "vorntrafficcounters.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VornTcpReader", text);
}

QString textUpToZero(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

} // namespace

// A message's time limits: `timeout` ms without a new byte, and
// kOverallFactor times that from the first byte on.
class VornTcpReader::Deadline
{
public:
    explicit Deadline(int timeoutMs)
        : m_timeout(qMax(timeoutMs, 1))
    {
        m_idle.start();
        m_total.start();
    }
    void arrived() { m_idle.restart(); }
    bool passed() const
    {
        return m_idle.elapsed() > m_timeout || m_total.elapsed() > qint64(m_timeout) * kOverallFactor;
    }

private:
    qint64 m_timeout;
    QElapsedTimer m_idle;
    QElapsedTimer m_total;
};

VornTcpReader::VornTcpReader(VornTcpLink& link, VORNFramedSettings& settings, VornTrafficCounters& traffic,
                             Owner& owner)
    : m_link(link), m_settings(settings), m_traffic(traffic), m_owner(owner)
{
}

VornTcpReader::~VornTcpReader() = default;

void VornTcpReader::clear()
{
    m_buffer.clear();
    m_pending = 0;
    m_lines.clear();
}

void VornTcpReader::read()
{
    // A wait inside a script handler may emit the socket's readyRead again;
    // the running call takes those bytes in.
    if (m_busy)
        return;
    m_busy = true;
    QPointer<QObject> owner(m_owner.guard());
    bool more = true;
    while (more && owner && m_link.socket) {
        takeAvailable();
        if (m_buffer.isEmpty())
            break;
        more = m_settings.raw() ? readRaw() : readFrame();
    }
    if (owner)
        m_busy = false;
}

// Reads straight into the receive buffer.
bool VornTcpReader::takeAvailable()
{
    const int old = m_buffer.size();
    const qint64 read = VornFraming::appendAvailable(m_link.socket, &m_buffer);
    if (read <= 0)
        return false;
    m_taken += read;
    if (watchLines)
        m_linesTaken += QByteArray::fromRawData(m_buffer.constData() + old, int(read)).count('\n');
    return true;
}

qint64 VornTcpReader::arrivedWithin(int ms, int stepMs)
{
    if (!m_link.socket)
        return 0;
    if (ms < 2) {
        Sleeper::msleep(1, &m_link.closing);
        return m_link.socket ? m_link.socket->bytesAvailable() : 0;
    }
    const qint64 takenBefore = m_taken;
    QPointer<QObject> owner(m_owner.guard());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!owner || m_link.closingAsked() || !m_link.socket || m_link.socket->state() != QAbstractSocket::ConnectedState)
            return 0;
        const qint64 arrived = m_link.socket->bytesAvailable() + (m_taken - takenBefore);
        if (arrived > 0)
            return arrived;
        // The socket's own wait takes in what the system holds; the reader
        // may deliver it meanwhile.
        waitStep(int(qBound<qint64>(1, qMin<qint64>(stepMs, ms - clock.elapsed()), stepMs)));
    }
    return 0;
}

bool VornTcpReader::waitStep(int ms)
{
    return m_waitStep.run(m_link.socket, ms);
}

bool VornTcpReader::linkLost() const
{
    return !m_link.socket || m_link.closingAsked() || m_link.socket->state() != QAbstractSocket::ConnectedState;
}

void VornTcpReader::dropInput(bool abortSocket)
{
    clear();
    if (abortSocket && m_link.socket)
        m_link.socket->abort();
}

void VornTcpReader::timedOut()
{
    m_owner.report("ReadyRead", tr("таймаут принятия сообщения"), 0);
    dropInput(false);
}

bool VornTcpReader::collect(qint64 length)
{
    Deadline deadline(m_settings.timeout());
    while (m_buffer.size() < length) {
        if (!awaitMore(deadline, m_owner.frameWaitMs()))
            return false;
    }
    return true;
}

bool VornTcpReader::awaitMore(Deadline& deadline, int waitMs)
{
    if (takeAvailable()) {
        deadline.arrived();
        return true;
    }
    if (deadline.passed() || linkLost()) {
        timedOut();
        return false;
    }
    waitStep(waitMs);
    return true;
}


bool VornTcpReader::readFrame()
{
    VornFraming& framing = m_settings.framing();
    if (m_pending == 0) {
        qint64 length = 0;
        if (!VornFraming::peekLength(m_buffer, &length))
            return false;
        if (!framing.lengthAcceptable(length)) {
            m_owner.report("ReadyRead", tr("недопустимый размер входного кадра %1").arg(length), 0);
            dropInput(true);
            return false;
        }
        // Nothing is reserved for the length named: a peer that names the
        // largest frame and sends eight bytes holds no more than those.
        m_pending = length;
    }
    if (!collect(m_pending))
        return false;
    const QByteArray frame = VornFraming::takeFront(&m_buffer, int(m_pending));
    m_pending = 0;
    m_traffic.countIn(frame.size());
    if (m_owner.trace()) {
        const bool encrypted = (quint8(frame.at(8)) >> 1) != 0 && frame.size() >= 12 && frame.at(11) != 0;
        const QString kind = encrypted ? tr("зашифрованное") + QLatin1Char(' ')
                                       : ((frame.at(8) & 1) ? tr("упакованное") + QLatin1Char(' ') : QString());
        m_owner.report("ReadyRead", tr("пришло %1сообщение от %2 %3 b")
                                        .arg(kind, peerText())
                                        .arg(frame.size())
                                        + QStringLiteral(": p %1").arg(framing.protoDest()), 1);
    }
    const VornFraming::Decoded decoded = framing.decode(frame, VornFraming::DecryptFailure::ReadUndecrypted);
    if (decoded.outcome == VornFraming::Decoded::BadHeader) {
        m_owner.report("ReadyRead", tr("поврежден заголовок входного кадра"), 0);
        dropInput(true);
        return false;
    }
    QPointer<QObject> owner(m_owner.guard());
    if (decoded.versionChanged)
        m_owner.versionChanged(decoded.newVersion, decoded.oldVersion);
    if (owner && decoded.outcome == VornFraming::Decoded::Message)
        m_owner.deliver(decoded.value);
    return owner;
}

bool VornTcpReader::readRaw()
{
    if (proto)
        return readPackets();
    if (rawLength > 0)
        return readLengthField();
    if (stopChar != 0)
        return readToStopChar();
    if (!stopWord.isEmpty())
        return readToStopWord();
    return readArrived();
}

bool VornTcpReader::deliverBytes(const QByteArray& bytes) const
{
    QPointer<QObject> owner(m_owner.guard());
    m_owner.deliver(m_settings.bin() ? QVariant(bytes) : QVariant(textUpToZero(bytes)));
    return owner;
}

// The pending packet once it is whole, as it came: no decryption.
bool VornTcpReader::deliverPending()
{
    if (!collect(m_pending))
        return false;
    m_traffic.countIn(m_pending);
    const QByteArray message = VornFraming::takeFront(&m_buffer, int(m_pending));
    m_pending = 0;
    return deliverBytes(message);
}

// Each packet is cut by its own header; the rest of the buffer waits for
// the next header.
bool VornTcpReader::readPackets()
{
    if (m_pending == 0) {
        const int header = proto->minimumLength();
        qint64 length = 0;
        if (header == 0 || m_buffer.size() < header)
            return header == 0 && readLengthField();
        if (!proto->packetLength(m_buffer, &length) || length == 0) {
            m_owner.report("ReadyRead", tr("недопустимая длина входного пакета %1").arg(length), 0);
            dropInput(false);
            return false;
        }
        if (m_owner.trace())
            VORN_TRACE << VornTcpPacketProto::getValue(proto->marker, m_buffer)
                       << VornTcpPacketProto::getValue(proto->count, m_buffer)
                       << VornTcpPacketProto::getValue(proto->width, m_buffer) << length;
        m_pending = length;
    }
    return deliverPending();
}

bool VornTcpReader::readLengthField()
{
    if (m_pending == 0) {
        if (m_buffer.size() < rawOffset + rawLength)
            return false;
        quint64 value = 0;
        for (int i = 0; i < rawLength; ++i)
            value = (value << 8) | uchar(m_buffer.at(rawOffset + i));
        const quint64 length = value + quint64(rawLenAdd);
        // A length of 0 would deliver nothing and parse the same bytes again.
        if (length == 0 || length > m_settings.maxFrameSize()) {
            m_owner.report("ReadyRead", tr("недопустимая длина входного пакета %1").arg(length), 0);
            dropInput(false);
            return false;
        }
        m_pending = qint64(length);
    }
    return deliverPending();
}

// A line waits in the buffer for its end, however long the peer takes: the
// post's thread goes on meanwhile, and the next data signal goes on with it.
bool VornTcpReader::readToStopChar()
{
    return takeLine(m_lines.byStopChar(&m_buffer, char(stopChar), m_settings.maxFrameSize()));
}

// Lines are collected until one holds the stop word.
bool VornTcpReader::readToStopWord()
{
    return takeLine(m_lines.byStopWord(&m_buffer, stopWord.toUtf8(), m_settings.maxFrameSize()));
}

bool VornTcpReader::takeLine(const VornRawLineCutter::Cut& cut)
{
    switch (cut.outcome) {
    case VornRawLineCutter::Outcome::Waiting:
        return false;
    case VornRawLineCutter::Outcome::Refused:
        m_owner.report("ReadyRead", VornRawLineCutter::refusalText(), 0);
        return true;
    case VornRawLineCutter::Outcome::Line:
        break;
    }
    return deliverRaw(cut.length);
}

bool VornTcpReader::readArrived()
{
    Deadline deadline(m_settings.timeout());
    while (quint32(m_buffer.size()) < m_settings.maxFrameSize() && !deadline.passed() && !linkLost()
           && waitStep(m_settings.intrval())) {
        takeAvailable();
        deadline.arrived();
    }
    return deliverRaw(int(qMin<qint64>(m_buffer.size(), m_settings.maxFrameSize())));
}

// A message of the stop rules or of what arrived: decrypted when the link
// encrypts (a message that does not decrypt is dropped), counted, logged.
bool VornTcpReader::deliverRaw(int length)
{
    const QByteArray received = VornFraming::takeFront(&m_buffer, length);
    m_lines.clear();
    QByteArray message = received;
    if (m_settings.crypt()) {
        const QVariant plain = m_settings.framing().decryptRaw(received);
        if (!plain.isValid())
            return true;
        message = plain.toByteArray();
    }
    m_traffic.countIn(received.size());
    if (m_owner.trace())
        m_owner.report("ReadyRead", tr("пришло %1%2сообщение от %3 %4 b")
                                        .arg(m_settings.crypt() ? tr("зашифрованное") : QString(), QString(),
                                             peerText())
                                        .arg(received.size()),
                       1);
    return deliverBytes(message);
}

QString VornTcpReader::peerText() const
{
    const QSslSocket* socket = m_link.socket;
    return VornTcpLinkReport::peerAddress(socket, false) + QLatin1Char(':')
        + QString::number(socket ? socket->peerPort() : 0);
}
