#include "vornstreamdecoder.h"

#include <QCoreApplication>

#include "vornframing.h"
#include "vornrawlinecutter.h"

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
    while (!m_buffer.isEmpty() && (m_framing.raw() ? cutRaw(&events, maxFrameSize) : cutFrame(&events))) {
    }
    // What is left waits for the rest of a frame or for a stop mark; whole
    // messages that came with it count for nothing.
    const bool awaitsMark = m_framing.raw() && hasMark();
    if (awaitsMark ? !lineFits(m_buffer.size(), maxFrameSize) : quint32(m_buffer.size()) > maxFrameSize) {
        events << lineRefused();
        return events;
    }
    followLine(kept, data);
    return events;
}

// A raw line is bound alike whether its end came with it or is still out,
// as the clients' line cutter binds theirs: otherwise a peer passes any
// length by sending the line's end in the same read.
bool VornStreamDecoder::lineFits(int length, quint32 maxFrameSize)
{
    return quint32(length) <= VornFraming::maxRawLine(maxFrameSize);
}

VornStreamDecoder::Event VornStreamDecoder::lineRefused()
{
    return fault(VornRawLineCutter::refusalText());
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

// Past the stop character or stop word of the buffer's first line; -1
// while it has not come.
int VornStreamDecoder::lineEnd() const
{
    if (stopChar != 0) {
        const int at = m_buffer.indexOf(char(stopChar));
        return at < 0 ? -1 : at + 1;
    }
    const int at = m_buffer.indexOf(m_stopWord);
    return at < 0 ? -1 : at + m_stopWord.size();
}

// One raw message from the front of the buffer; false when none is whole.
// An encrypting link drops what does not decrypt.
bool VornStreamDecoder::cutRaw(QList<Event>* events, quint32 maxFrameSize)
{
    int end = m_buffer.size();
    if (hasMark()) {
        end = lineEnd();
        if (end < 0)
            return false;
        if (!lineFits(end, maxFrameSize)) {
            *events << lineRefused();
            return false;
        }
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
