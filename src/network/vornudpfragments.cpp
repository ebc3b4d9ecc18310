/*
 * Cuts a message into authenticated datagrams and joins them again at the receiver. On the way in,
 * offer() checks magic, header, chunk length and MAC before store() touches a table; store() then
 * finds or opens the assembly, makes room, charges the bytes and joins the chunks once all are
 * there. m_assemblies, m_senderBytes and m_bytesPending have to agree: charge() adds what
 * discard() later subtracts, so a single assembly is removed through discard() alone.
 */
#include "vornudpfragments.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QStringList>
#include <QtEndian>

#include "vornnetworklimits.h"

namespace {

// Fixed for writing and reading alike, so the header's layout does not follow the Qt version in
// use.
constexpr int kStreamVersion = 12;

QByteArray headerBytes(quint64 messageId, quint32 index, quint32 count, quint32 total, quint16 chunkLength)
{
    QByteArray bytes;
    bytes.reserve(VornUdpFragments::kHeader);
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // The casts set the width of each field: 4 + 1 + 8 + 4 + 4 + 4 + 2 = 27 bytes, which is
    // kHeader. headerSound() must read the same types in the same order.
    out << VornUdpFragments::kMagic << VornUdpFragments::kVersion << qint64(messageId) << qint32(index)
        << qint32(count) << qint32(total) << qint16(chunkLength);
    return bytes;
}

// Every byte is looked at, so the time taken tells nothing of where a
// forged MAC goes wrong.
bool sameMac(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

const QByteArray& VornUdpFragments::defaultLabel()
{
    static const QByteArray label("VornUdpFragmentMac/v1");
    return label;
}

QByteArray VornUdpFragments::macKey(const QByteArray& label, const QString& password)
{
    // The label goes in front of the password, so one password under two labels gives two keys,
    // and an empty password still gives a key.
    return VORNNetworkLimits::sha256(label + password.toUtf8());
}

quint32 VornUdpFragments::countFor(quint64 total)
{
    // Rounds up, and an empty message still takes one datagram: 1141 bytes give 1, 1142 give (1142
    // + 1140) / 1141 = 2. The 64-bit sum cannot wrap for a 32-bit total.
    return total <= quint64(kChunk) ? 1U : quint32((total + kChunk - 1) / kChunk);
}

quint32 VornUdpFragments::expectedChunk(const Header& header)
{
    // The last chunk carries the remainder: 3000 bytes make 3 chunks, and index 2 holds 3000 - 2 *
    // 1141 = 718. The subtraction relies on headerSound() having matched count to total, else it
    // could wrap.
    if (header.index + 1 >= header.count)
        return header.total - header.index * quint32(kChunk);
    return quint32(kChunk);
}

QString VornUdpFragments::assemblyKey(const QHostAddress& address, quint16 port, quint64 messageId)
{
    // The sender is part of the key, so equal message ids from two senders stay apart.
    return QStringLiteral("%1|%2|%3").arg(address.toString()).arg(port).arg(messageId);
}

QList<QByteArray> VornUdpFragments::split(const QByteArray& message, const QByteArray& macKey, quint64 messageId)
{
    const quint32 total = quint32(message.size());
    const quint32 count = countFor(total);
    QList<QByteArray> datagrams;
    datagrams.reserve(int(count));
    for (quint32 index = 0; index < count; ++index) {
        const QByteArray chunk = message.mid(int(index) * kChunk, kChunk);
        const QByteArray header = headerBytes(messageId, index, count, total, quint16(chunk.size()));
        // The MAC covers the header too, so a changed index, count or total fails like a changed
        // chunk. offer() cuts the datagram at the same offsets: header, MAC, chunk.
        datagrams.append(header + VORNNetworkLimits::hmacSha256(macKey, header + chunk) + chunk);
    }
    return datagrams;
}

void VornUdpFragments::report(const char* text) const
{
    // The text is looked up in the VORNUdpRecv translation context; a literal changed here loses
    // its translation.
    if (m_report)
        m_report(QCoreApplication::translate("VORNUdpRecv", text));
}

bool VornUdpFragments::headerSound(const QByteArray& datagram, Header* header) const
{
    QDataStream in(datagram);
    in.setVersion(kStreamVersion);
    // Read signed, as written, then cast: a negative index turns into at least 2147483648, far
    // above any count, and is refused below.
    qint64 id = 0;
    qint32 index = 0;
    qint32 count = 0;
    qint32 total = 0;
    qint16 chunkLength = 0;
    in >> header->magic >> header->version >> id >> index >> count >> total >> chunkLength;
    header->messageId = quint64(id);
    header->index = quint32(index);
    header->count = quint32(count);
    header->total = quint32(total);
    header->chunkLength = quint16(chunkLength);
    // Since count must be the one that total implies and total is bounded, the tables sized by
    // count in assemblyFor() are bounded too. The exact size test refuses cut datagrams and
    // trailing bytes.
    return in.status() == QDataStream::Ok && header->magic == kMagic && header->version == kVersion
        && header->count == countFor(header->total) && header->index < header->count
        && header->total <= m_maxTotal && header->chunkLength <= kChunk
        && datagram.size() == int(header->chunkLength) + kOverhead;
}

VornUdpFragments::Offer VornUdpFragments::offer(const QByteArray& datagram, const QHostAddress& sender, quint16 port,
                                                const QByteArray& macKey, qint64 nowMs, QByteArray* message)
{
    // Cleared first, so message stays null unless the outcome is Completed.
    if (message)
        *message = QByteArray();
    // The size is tested first because the conversion reads four bytes.
    if (datagram.size() < 4 || qFromBigEndian<qint32>(datagram.constData()) != kMagic)
        return Offer::NotFragment;
    Header header;
    if (!headerSound(datagram, &header)) {
        report("повреждена UDP-датаграмма фрагмента");
        return Offer::Consumed;
    }
    if (header.chunkLength != expectedChunk(header)) {
        report("неверный размер UDP-фрагмента");
        return Offer::Consumed;
    }
    const QByteArray chunk = datagram.mid(kOverhead);
    // Checked before store(), so a datagram with a wrong MAC neither opens, refreshes nor drops an
    // assembly.
    const QByteArray mac = VORNNetworkLimits::hmacSha256(macKey, datagram.left(kHeader) + chunk);
    if (!sameMac(mac, datagram.mid(kHeader, kMac))) {
        report("ошибка MAC UDP-фрагмента");
        return Offer::Consumed;
    }
    QByteArray whole;
    if (!store(header, chunk, sender, port, nowMs, &whole))
        return Offer::Consumed;
    if (message)
        *message = whole;
    return Offer::Completed;
}

QString VornUdpFragments::senderKeyOf(const QHostAddress& address, quint16 port)
{
    return QStringLiteral("%1|%2").arg(address.toString()).arg(port);
}

quint64 VornUdpFragments::bytesPending(const QHostAddress& sender, quint16 port) const
{
    return m_senderBytes.value(senderKeyOf(sender, port));
}

VornUdpFragments::UdpAssembly* VornUdpFragments::assemblyFor(const QString& key, const Header& header,
                                                             const QHostAddress& sender, quint16 port, qint64 nowMs)
{
    auto it = m_assemblies.find(key);
    if (it != m_assemblies.end()) {
        // Every fragment must repeat the totals of the first one; a mismatch drops the whole
        // assembly along with the new fragment.
        if (it->totalLength != header.total || it->fragmentCount != header.count || it->sender != sender
            || it->senderPort != port) {
            discard(key);
            report("конфликт параметров UDP-фрагментов");
            return nullptr;
        }
        return &it.value();
    }
    const QString senderKey = senderKeyOf(sender, port);
    // Asks for a free slot only; the chunk's bytes are requested later in store().
    if (!makeRoom(key, senderKey, 0, true))
        return nullptr;
    UdpAssembly assembly;
    assembly.sender = sender;
    assembly.senderPort = port;
    assembly.senderKey = senderKey;
    assembly.totalLength = header.total;
    assembly.fragmentCount = header.count;
    assembly.lastActivityMs = nowMs;
    // Both are sized at once, so any index below count is valid. The mask is kept apart from the
    // chunks because an empty chunk could not show that it has arrived.
    assembly.chunks.resize(int(header.count));
    assembly.receivedMask.resize(int(header.count));
    return &m_assemblies.insert(key, assembly).value();
}

// The assembly, other than keep, that has waited longest: of one sender
// when senderKey is given, else of any.
QString VornUdpFragments::stalest(const QString& keep, const QString& senderKey) const
{
    QString found;
    qint64 oldest = 0;
    for (auto it = m_assemblies.constBegin(); it != m_assemblies.constEnd(); ++it) {
        if (it.key() == keep || (!senderKey.isEmpty() && it->senderKey != senderKey))
            continue;
        // A null found marks that no candidate has been seen yet, so oldest needs no special
        // starting value.
        if (found.isNull() || it->lastActivityMs < oldest) {
            found = it.key();
            oldest = it->lastActivityMs;
        }
    }
    return found;
}

// Room for bytes more of senderKey's (and for one assembly more when
// newAssembly): its own stalest assemblies go first while the sender is
// over its share, then the stalest of all while the whole is over its bound.
bool VornUdpFragments::makeRoom(const QString& keep, const QString& senderKey, quint64 bytes, bool newAssembly)
{
    while (m_senderBytes.value(senderKey) + bytes > maxBytesPerSender()
           || m_bytesPending + bytes > maxBytesPending()
           || (newAssembly && m_assemblies.size() >= kMaxAssemblies)) {
        // Worked out anew on each pass, since the last victim may have brought the sender back
        // under its share. Assemblies dropped so far stay dropped even if the call ends in false.
        const bool senderOver = m_senderBytes.value(senderKey) + bytes > maxBytesPerSender();
        const QString victim = stalest(keep, senderOver ? senderKey : QString());
        report("превышен лимит памяти сборки UDP-фрагментов");
        if (victim.isNull())
            return false;
        discard(victim);
    }
    return true;
}

void VornUdpFragments::charge(UdpAssembly* assembly, quint64 bytes)
{
    assembly->receivedBytes += bytes;
    m_senderBytes[assembly->senderKey] += bytes;
    m_bytesPending += bytes;
}

// True when the chunk completed its message, which is then in message.
bool VornUdpFragments::store(const Header& header, const QByteArray& chunk, const QHostAddress& sender, quint16 port,
                             qint64 nowMs, QByteArray* message)
{
    const QString key = assemblyKey(sender, port, header.messageId);
    UdpAssembly* assembly = assemblyFor(key, header, sender, port, nowMs);
    if (!assembly)
        return false;
    // Repeated fragments refresh the idle time as well.
    assembly->lastActivityMs = nowMs;
    const int index = int(header.index);
    // An identical repeat is ignored; one with other content makes the message ambiguous and drops
    // it.
    if (assembly->receivedMask.testBit(index)) {
        if (assembly->chunks.at(index) != chunk) {
            discard(key);
            report("конфликт повторного UDP-фрагмента");
        }
        return false;
    }
    if (!makeRoom(key, assembly->senderKey, quint64(chunk.size()), false)) {
        // An assembly opened just now for this chunk would otherwise keep a slot while holding
        // nothing.
        if (assembly->receivedCount == 0)
            discard(key);
        return false;
    }
    // makeRoom() may have erased other entries, and changing a QHash can invalidate pointers into
    // it, so the assembly is looked up again.
    assembly = &m_assemblies[key];
    assembly->chunks[index] = chunk;
    assembly->receivedMask.setBit(index);
    charge(assembly, quint64(chunk.size()));
    if (quint32(++assembly->receivedCount) < assembly->fragmentCount)
        return false;
    QByteArray joined;
    joined.reserve(int(assembly->totalLength));
    for (const QByteArray& part : qAsConst(assembly->chunks))
        joined.append(part);
    // Copied out because discard() destroys the assembly the pointer refers to.
    const quint32 total = assembly->totalLength;
    discard(key);
    if (quint32(joined.size()) != total) {
        report("неверный итоговый размер UDP-сообщения");
        return false;
    }
    // A message of no bytes is still one message.
    *message = joined.isNull() ? QByteArray("", 0) : joined;
    return true;
}

void VornUdpFragments::discard(const QString& key)
{
    auto it = m_assemblies.find(key);
    if (it == m_assemblies.end())
        return;
    m_bytesPending -= it->receivedBytes;
    auto sender = m_senderBytes.find(it->senderKey);
    if (sender != m_senderBytes.end()) {
        *sender -= it->receivedBytes;
        // Entries at zero are removed, or the table would keep one for every sender ever heard.
        if (*sender == 0)
            m_senderBytes.erase(sender);
    }
    m_assemblies.erase(it);
}

void VornUdpFragments::expire(qint64 nowMs, int timeoutMs)
{
    const qint64 limit = qMax(timeoutMs, kMinAgeMs);
    // Keys are gathered first, since discard() erases from the table being walked.
    QStringList expired;
    for (auto it = m_assemblies.constBegin(); it != m_assemblies.constEnd(); ++it) {
        if (nowMs - it->lastActivityMs > limit)
            expired.append(it.key());
    }
    for (const QString& key : qAsConst(expired))
        discard(key);
}

void VornUdpFragments::clear()
{
    m_assemblies.clear();
    m_senderBytes.clear();
    m_bytesPending = 0;
}
