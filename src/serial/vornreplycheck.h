#ifndef VORNREPLYCHECK_H
#define VORNREPLYCHECK_H

#include <QByteArray>
#include <QtGlobal>

struct PORTRASK;

// The reply side of the task protocols, one per exchange: looks at the reply
// as its chunks arrive and tells the exchange when it is an error, how long
// it will be, or that it is complete. A Modbus RTU frame that does not
// answer the request (another address, function or byte count: a late reply
// to an earlier request) is skipped and the check waits for the request's
// own reply. The checksums of RTU, ASCII,
// POLIMASTER and INT replies are the script's; KKM Shtrix replies are
// tested here in full.
class VornReplyCheck
{
public:
    struct Outcome
    {
        enum Kind {
            // Nothing decided yet.
            Wait,
            // The reply is `length` bytes; `extra` more character times are
            // allowed for the rest. With `keepChecking` the check stays on,
            // else plain reception collects the rest.
            Expect,
            // The stop character ends the reply (ASCII).
            StopChar,
            // The task ends with `error`; 0 is success.
            End,
        };
        Kind kind = Wait;
        int length = 0;
        int extra = 0;
        int error = 0;
        bool keepChecking = false;
    };

    explicit VornReplyCheck(int protocol);

    // Still looking at new chunks; plain reception otherwise.
    bool active() const { return m_protocol != 0; }

    // Takes a received chunk into task.readData and judges the reply.
    Outcome take(PORTRASK& task, const char* chunk, int size, qint32& packetNumber);
    // How many more bytes it must see before it can tell anything new: at
    // least 1, as for the protocols where any byte may decide.
    int bytesToJudge(const PORTRASK& task) const;

private:
    Outcome rtu(PORTRASK& task);
    void skipForeignRtu(PORTRASK& task);
    Outcome ascii(const QByteArray& d);
    Outcome polimaster(const QByteArray& d) const;
    Outcome shtrix1(PORTRASK& task);
    Outcome shtrix2(PORTRASK& task, qint32& packetNumber);
    Outcome shtrix2Complete(PORTRASK& task, const QByteArray& body, int length, qint32& packetNumber);

    int m_protocol;
    // The KKM replies as they came off the line, before any unstuffing.
    QByteArray m_line;
    bool m_lengthKnown = false;
    // Bytes of a skipped frame that are still to come.
    int m_foreignLeft = 0;
};

#endif
