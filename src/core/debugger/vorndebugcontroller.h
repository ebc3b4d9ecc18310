#ifndef VORNDEBUGCONTROLLER_H
#define VORNDEBUGCONTROLLER_H

#include <QAtomicInt>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QScriptEngine>
#include <QThread>
#include <QWaitCondition>

#include "debugprogram.h"
#include "vorndebugpacket.h"

class QTcpSocket;
class QTimer;
class VornDebugAgent;
class VornScriptDebugServer;

// The remote debugger of one post: a listener on the post's debug port, an
// engine agent that pauses the post's engine, and a link thread that moves
// packets between the outgoing queue and one front end. Everything that
// evaluates in the engine runs in the engine's thread: while the engine is
// paused the pause loop serves the front end's watch requests, otherwise
// they are queued to the main thread.
class VornDebugController : public QThread
{
    Q_OBJECT
public:
    // `allowList` names the peers off this machine a listener off loopback
    // takes (VornDebugPeerPolicy).
    VornDebugController(QObject* post, QScriptEngine* engine, quint16 port,
                        const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                        const QString& allowList = QString());
    ~VornDebugController() override;

    bool isListening() const;
    quint16 serverPort() const;
    bool isFrontEndConnected() const;

    // The listener hands over an accepted front end.
    void startLink(qintptr descriptor);

    // The agent's reports, in the engine's thread.
    void addProgram(qint64 id, const QString& program, const QString& fileName);
    void removeProgram(qint64 id);
    void addCallDepth(qint64 id, int delta);
    void positionChange(qint64 id, int line);
    void exceptionSeen(qint64 id, const QString& text, bool append);

signals:
    void singnalConnected();

public slots:
    void disconnectAgent();
    void connectAgent();
    void stop();
    void timerRealTimeWatch();

private slots:
    void serveEvaluations(int kinds);

protected:
    void run() override;

private:
    enum Evaluation { Watches = 1, RealTime = 2 };

    bool writeOutgoing(QTcpSocket& socket);
    // The refusal that closes the link, when the payload breaks a bound.
    VornDebugPacket::Refusal performCommand(const QByteArray& payload);
    void runCommand(const VornDebugPacket::Command& command);
    void setCurrentRunState(int state);
    void requestEvaluation(int kinds);
    void evaluateWatches();
    bool evaluateRealTimeWatch();
    QString evaluateQuietly(const QString& expression, bool* truth);
    void pause(qint64 id, int line);
    bool shouldPause(DebugProgram* program, int line);
    void queuePacket(const QByteArray& payload);
    QList<QByteArray> takeQueue();
    void release();
    void trace(const QString& text) const;

    qintptr m_descriptor = -1;
    QMap<qint64, DebugProgram*> m_mapPrograms;
    VornScriptDebugServer* m_listener = nullptr;
    qint64 m_currentScriptId = -1;
    VornWatchList m_watchVariables;
    VornWatchList m_realTimeWatch;
    bool m_pauseOnLoad = true;
    bool m_realTimeWatchEnabled = true;
    QTimer* m_realTimeWatchTimer = nullptr;
    QList<QByteArray> m_arraysToWrite;
    QMutex m_queueLock;
    QPointer<QScriptEngine> m_engine;
    VornDebugAgent* m_agent = nullptr;
    QAtomicInt m_stop;
    // Guards the records, both watch lists, the flags and the current id,
    // which the link thread's commands and the engine's thread both touch.
    mutable QMutex m_stateLock;
    QMutex m_waitLock;
    QWaitCondition m_waitCondition;
    bool m_paused = false;
    bool m_released = false;
    int m_pendingEvaluations = 0;
};

#endif
