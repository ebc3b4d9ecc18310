#ifndef VORNREQUESTGATE_H
#define VORNREQUESTGATE_H

#include <QCoreApplication>
#include <QString>

class VornHttpConnection;
struct VornServerState;

// Whether the server answers requests now: a paused server, or one that is
// not initialised, refuses each with 503 and a log line.
class VornRequestGate
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    enum class Refusal { None, Paused, NotInitialized };

    static constexpr int kRefusalStatus = 503;
    static constexpr int kRefusalLogLevel = 1;

    VornRequestGate() = delete;

    static Refusal check(const VornServerState& state);
    static QString text(Refusal refusal);
    // True when the request may be dispatched; else it is answered with the
    // refusal and the refusal logged in the owner's name.
    static bool admit(const VornServerState& state, VornHttpConnection* connection, QObject* owner);
};

#endif
