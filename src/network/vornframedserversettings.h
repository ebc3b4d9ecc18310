#ifndef VORNFRAMEDSERVERSETTINGS_H
#define VORNFRAMEDSERVERSETTINGS_H

#include <QString>

#include "vornframedsettings.h"
#include "vornstoprule.h"

// What the clients of a local or TCP server follow of it. The server holds
// it and outlives its client threads, which keep a reference: each copies
// the framing and reading settings when it is made (the server hands later
// changes on) and reads the trace flag and the compressor bit at each use.
class VornFramedServerSettings : public VORNFramedSettings, public VornStopRule
{
public:
    // What differs between the two kinds of server.
    struct Rules
    {
        // Encryption only while the server writes the header extension too.
        bool cryptNeedsExtension;
        // A frame must be whole within `timeout`.
        bool frameDeadline;
    };

    VornFramedServerSettings(int timeoutMs, uchar intrvalMs, Rules rules)
        : VORNFramedSettings(timeoutMs, intrvalMs), m_rules(rules)
    {
    }

    bool traceLog() const { return m_traceLog; }
    // 0: a silent client is never closed.
    int idleTimeout() const { return m_idleTimeoutMs; }
    const Rules& rules() const { return m_rules; }

protected:
    bool m_traceLog = false;
    int m_idleTimeoutMs = 0;

private:
    Rules m_rules;
};

#endif
