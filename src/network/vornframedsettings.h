#ifndef VORNFRAMEDSETTINGS_H
#define VORNFRAMEDSETTINGS_H

#include <QString>

#include "vornframing.h"

// The framing settings every framed socket object shows scripts under the
// same property names (vornframedproperties.h); each class replaces the
// accessors whose rule is its own (a server hands some of them on to its
// clients).
class VORNFramedSettings
{
public:
    VORNFramedSettings(int timeoutMs, uchar intrvalMs)
        : m_timeout(timeoutMs), m_intrval(intrvalMs)
    {
    }

    int timeout() const { return m_timeout; }
    void setTimeout(int ms) { m_timeout = ms; }
    uint maxFrameSize() const { return m_framing.maxFrameSize(); }
    void setMaxFrameSize(uint bytes) { m_framing.setMaxFrameSize(bytes); }
    bool raw() const { return m_framing.raw(); }
    void setRaw(bool on) { m_framing.setRaw(on); }
    uchar intrval() const { return m_intrval; }
    void setIntrval(uchar ms) { m_intrval = uchar(qBound(1, int(ms), 25)); }
    bool bin() const { return m_framing.bin(); }
    void setBin(bool on) { m_framing.setBin(on); }
    bool compressor() const { return m_framing.compressor(); }
    void setCompressor(bool on) { m_framing.setCompressor(on); }
    uchar protoSelf() const { return m_framing.protoSelf(); }
    void protoSelf(uchar version) { m_framing.setProtoSelf(version); }
    uchar protoDest() const { return m_framing.protoDest(); }
    bool crypt() const { return m_framing.crypt(); }
    void setCrypt(bool on) { m_framing.setCrypt(on); }
    QString cryptPsw() const { return m_framing.password(); }
    void setCryptPsw(const QString& password) { m_framing.setPassword(password); }

    // What a server's client copies when it is made.
    const VornFraming& framing() const { return m_framing; }
    // What a reader decodes with: the peer's version is noted there.
    VornFraming& framing() { return m_framing; }

protected:
    VornFraming m_framing;
    int m_timeout;
    uchar m_intrval;
};

#endif
