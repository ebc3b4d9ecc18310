#ifndef VORNACCEPTOR_H
#define VORNACCEPTOR_H

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QSocketNotifier;

// Accepts the connections of a script server's listening socket in place of
// Qt's own accepting, which gives up for good at the first accept that
// fails, as one does when the process has run out of descriptors: a local
// server closes its listener and deletes its socket file, a TCP server
// stops accepting. Here a connection is taken only while a few descriptors
// are left beside it, so that making its client never fails halfway and the
// host can still log and open files; short of them, accepting pauses for a
// spell, said once, and is tried again after a pause or as soon as a client
// has gone. The clients wait in the listening socket's queue meanwhile.
class VORNAcceptor : public QObject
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
    static Step acceptOne(qintptr listener);

    // `clients` tells the report how many clients the server has.
    VORNAcceptor(QObject* server, Report report, std::function<int()> clients);

    // After each listen that succeeded, with Qt's own accepting silenced.
    void start(qintptr listener);
    // Before the listener closes.
    void stop();
    // A client has gone: a paused accepting tries again at once.
    void clientGone();

signals:
    void accepted(qintptr descriptor);

private slots:
    void acceptPending();
    void resume();

private:
    void pause(int error);

    Report m_report;
    std::function<int()> m_clients;
    QPointer<QSocketNotifier> m_notifier;
    QTimer m_retry;
    bool m_failing = false;
};

#endif
