#ifndef VORNLOCALACCEPTOR_H
#define VORNLOCALACCEPTOR_H

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QLocalServer;
class QSocketNotifier;

// Accepts the connections of a listening local server in place of Qt's own
// accepting, which closes the listener and deletes its socket file for good
// at the first accept that fails, as one does when the process has run out
// of descriptors. Here such a spell pauses accepting, says so once and tries
// again after a pause or as soon as a client has gone; the clients wait in
// the socket's queue meanwhile.
class VORNLocalAcceptor : public QObject
{
    Q_OBJECT
public:
    using Report = std::function<void(const char* function, const QString& text, int level)>;

    // What one step of accepting on a listening descriptor came to.
    struct Step
    {
        enum class Outcome
        {
            Accepted,
            NoneWaiting,
            Failed,
        };
        Outcome outcome = Outcome::NoneWaiting;
        qintptr descriptor = -1;
        // errno of a failed step.
        int error = 0;
    };
    // A connection is taken only while a few descriptors are left beside
    // it, so that making its client never fails halfway.
    static Step acceptOne(qintptr listener);

    // The report names the clients the server has.
    VORNLocalAcceptor(QLocalServer* server, Report report, std::function<int()> clients);

    // After each listen that succeeded; without the listener's notifier
    // where Qt keeps it, Qt's own accepting stays.
    void takeOver();
    // Before the listener closes.
    void release();
    // A client has gone: a paused accepting tries again at once.
    void clientGone();

signals:
    void accepted(qintptr descriptor);

private slots:
    void acceptPending();
    void resume();

private:
    void pause(int error);

    QLocalServer* m_server;
    Report m_report;
    std::function<int()> m_clients;
    QPointer<QSocketNotifier> m_notifier;
    QTimer m_retry;
    bool m_failing = false;
};

#endif
