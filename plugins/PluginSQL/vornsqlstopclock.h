#ifndef VORNSQLSTOPCLOCK_H
#define VORNSQLSTOPCLOCK_H

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

// How long a connection that goes away may still work on its queued tasks:
// the host's timeout_end, counted from the stop of the host or of the
// connection's post, whichever was announced first, else from the moment
// the connection goes. The whole stop of the host has to end within that
// time, and the end scripts of its posts run one after another in it.
class VornSqlStopClock : public QObject
{
    Q_OBJECT
public:
    // Watches the host and the post among `object`'s ancestors, when there
    // are those.
    explicit VornSqlStopClock(QObject* object);

    QDeadlineTimer deadline() const;
    // The host's timeout_end: the longest anything may hold its stop.
    int timeoutEndMs() const;

private slots:
    void stopAnnounced();

private:
    QPointer<QObject> m_server;
    QDeadlineTimer m_deadline {QDeadlineTimer::Forever};
};

#endif
