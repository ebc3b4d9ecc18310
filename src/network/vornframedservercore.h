#ifndef VORNFRAMEDSERVERCORE_H
#define VORNFRAMEDSERVERCORE_H

#include <QScriptValue>
#include <QVariant>

#include "vornclienttable.h"
#include "vornframedserversettings.h"
#include "vorntrafficreadout.h"

class QObject;
class QScriptEngine;
class VORNClientThread;

// What the local and the TCP server share below their script interface:
// the settings their clients follow, the client table, the traffic
// counters, the relays of the clients' events and the send paths. Not a
// QObject: each server is built on one and forwards its slots to it, so
// the two differ only in their sockets and in the signals they emit.
class VornFramedServerCore : public VornFramedServerSettings, public VornTrafficReadout<double>
{
public:
    using Report = VornClientTable::Report;

    // What a kind of server sets once.
    struct Kind
    {
        int timeoutMs;
        uchar intrvalMs;
        Rules rules;
        VornFraming::PasswordChunks passwordChunks;
        // Descriptors go to scripts as unsigned numbers (local sockets).
        bool unsignedDescriptors;
    };
    static const Kind kLocalServer;
    static const Kind kTcpServer;
    static constexpr int kDefaultClientLimit = 256;

    VornFramedServerCore(const Kind& kind, Report report);
    ~VornFramedServerCore();

    // Each setting that clients follow is handed on to those already there.
    void setTimeout(int ms);
    void setMaxFrameSize(uint bytes);
    using VORNFramedSettings::protoSelf;
    void protoSelf(uchar version);
    void setCrypt(bool on);
    void setStopChar(int c);
    void setStopWord(const QString& word);
    // 0 or less: a silent client is never closed.
    void setIdleTimeout(int ms);
    void setTraceLog(bool on);
    int clientLimit() const { return m_clientLimit; }
    void setClientLimit(int clients) { m_clientLimit = qMax(clients, 1); }

    uchar protoDest() const { return m_protoDest; }
    QVariant clientDescriptors() const { return m_clients.descriptors(m_unsignedDescriptors); }
    int clientCount() const { return m_clients.size(); }

protected:
    // True, with a log line, while the server serves as many clients as it
    // may: a connection accepted then is closed at once, so a flood of them
    // gets no more threads and descriptors of the host than the limit.
    bool refusesNewClient() const;
    // Enters an accepted client and connects the signals every client has
    // to the server's slots of the same names (ReadyRead, clientConnected,
    // clientDisconnected, clientThreadFinished, inc_in, inc_out).
    void admit(qint64 descriptor, VORNClientThread* thread, QObject* server);
    // The relays: `thread` is the sender, null when a script calls the slot.
    void countIn(const VORNClientThread* thread, qlonglong bytes);
    void countOut(const VORNClientThread* thread, qlonglong bytes);
    // Held while the server hands a client's message to its script.
    VornClientTable::MessageScope answering(VORNClientThread* thread);
    // A client whose thread finished leaves the table and goes.
    void retire(VORNClientThread* thread);

    VORNClientThread* client(qint64 descriptor) const { return m_clients.find(descriptor); }
    QList<VORNClientThread*> clients() const { return m_clients.threads(); }
    qint64 sendTo(VORNClientThread* thread, const QVariant& message) const;
    void sendAll(const QVariant& message) const;
    void removeLater(qint64 descriptor) const { m_clients.stopLater(descriptor); }
    void removeAll() const { m_clients.stopAll(); }
    // Stops and deletes every client thread of the server, replaced and
    // finished ones too, while the settings they refer to are alive.
    void endClients(QObject* server);

    bool adoptScriptThis(const QObject* self, const QScriptValue& value);
    QScriptValue clientScriptValue(qint64 descriptor, QScriptEngine* engine) const;

private:
    const VornTrafficCounters& traffic() const override { return m_traffic; }

    Report m_report;
    int m_clientLimit = kDefaultClientLimit;
    VornFraming::PasswordChunks m_passwordChunks;
    bool m_unsignedDescriptors;
    VornClientTable m_clients;
    quint8 m_protoDest = 0;
    VornTrafficCounters m_traffic;
    QScriptValue m_scriptThis;
};

#endif
