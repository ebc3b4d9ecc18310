#include "vornstreamdecoder.h"

#include <QCoreApplication>

#include "vornframing.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VornStreamDecoder", text);
}

} // namespace

VornStreamDecoder::VornStreamDecoder(VornFraming& framing)
    : m_framing(framing)
{
}

void VornStreamDecoder::clear()
{
    m_buffer.clear();
    m_pending = 0;
    m_hasLine = false;
}

VornStreamDecoder::Event VornStreamDecoder::fault(const QString& text)
{
    clear();
    Event event;
    event.kind = Event::Fault;
    event.text = text;
    return event;
}

QList<VornStreamDecoder::Event> VornStreamDecoder::feed(const QByteArray& data, quint32 maxFrameSize)
{
    QList<Event> events;
    if (data.isEmpty())
        return events;
    const int kept = m_buffer.size();
    m_buffer += data;
    m_framing.setMaxFrameSize(maxFrameSize);
    while (!m_buffer.isEmpty() && (m_framing.raw() ? cutRaw(&events) : cutFrame(&events))) {
    }
    // What is left waits for the rest of a frame or for a stop mark; whole
    // messages that came with it count for nothing.
    const bool awaitsMark = m_framing.raw() && (stopChar != 0 || !m_stopWord.isEmpty());
    if (quint32(m_buffer.size()) > (awaitsMark ? VornFraming::maxRawLine(maxFrameSize) : maxFrameSize)) {
        events << fault(tr("превышен максимальный размер входного буфера"));
        return events;
    }
    followLine(kept, data);
    return events;
}

// Nothing cut: only the new piece needs a look. After a cut what is left
// is scanned again; a cut takes the older bytes first, so that is at most
// the new piece.
void VornStreamDecoder::followLine(int kept, const QByteArray& data)
{
    if (m_buffer.size() == kept + data.size())
        m_hasLine = m_hasLine || data.contains('\n');
    else
        m_hasLine = m_buffer.contains('\n');
}

// One raw message from the front of the buffer; false when none is whole.
// An encrypting link drops what does not decrypt.
bool VornStreamDecoder::cutRaw(QList<Event>* events)
{
    int end = m_buffer.size();
    if (stopChar != 0) {
        end = m_buffer.indexOf(char(stopChar));
        if (end < 0)
            return false;
        ++end;
    } else if (!m_stopWord.isEmpty()) {
        end = m_buffer.indexOf(m_stopWord);
        if (end < 0)
            return false;
        end += m_stopWord.size();
    }
    QByteArray message = VornFraming::takeFront(&m_buffer, end);
    if (m_framing.crypt()) {
        const QVariant plain = m_framing.decryptRaw(message);
        if (!plain.isValid())
            return true;
        message = plain.toByteArray();
    }
    Event event;
    event.bytes = message.size();
    event.value = m_framing.bin() ? QVariant(message)
                                  : QVariant(QString::fromUtf8(message.constData(),
                                                               int(qstrnlen(message.constData(), uint(message.size())))));
    *events << event;
    return true;
}

bool VornStreamDecoder::cutFrame(QList<Event>* events)
{
    if (m_pending == 0) {
        qint64 length = 0;
        if (!VornFraming::peekLength(m_buffer, &length))
            return false;
        if (!m_framing.lengthAcceptable(length)) {
            *events << fault(tr("недопустимый размер входного кадра %1").arg(length));
            return false;
        }
        m_pending = length;
        // No room is reserved for the declared length: a peer that names
        // the largest frame and sends eight bytes would hold it all.
        ++m_framesBegun;
    }
    if (m_buffer.size() < m_pending)
        return false;
    const QByteArray frame = VornFraming::takeFront(&m_buffer, int(m_pending));
    m_pending = 0;
    const VornFraming::Decoded decoded = m_framing.decode(frame, VornFraming::DecryptFailure::Drop);
    if (decoded.outcome == VornFraming::Decoded::BadHeader) {
        *events << fault(tr("поврежден заголовок входного кадра"));
        return false;
    }
    if (decoded.versionChanged) {
        Event change;
        change.kind = Event::VersionChanged;
        change.peerVersion = decoded.newVersion;
        change.ownVersion = decoded.oldVersion;
        *events << change;
    }
    if (decoded.outcome == VornFraming::Decoded::Message) {
        Event event;
        event.value = decoded.value;
        event.bytes = frame.size();
        event.peerVersion = m_framing.protoDest();
        *events << event;
    }
    return true;
}
