#ifndef VORNKEPSIGNALS_H
#define VORNKEPSIGNALS_H

#include <QObject>

class QSocketNotifier;

// The relay's stop signals, handled in the main thread: the handler only
// writes the signal number to a pipe that the event loop watches. Faults of
// the process itself (SIGILL, SIGFPE, SIGSEGV, SIGABRT raised inside it)
// cannot wait for the loop: they end the process at once with their number.
class VornKepSignals : public QObject
{
    Q_OBJECT
public:
    // Before the application exists: the pipe and the six handlers.
    static bool install();
    // The log text of a signal ("SIGINT interrupt").
    static const char* text(int number);

    explicit VornKepSignals(QObject* parent);

private slots:
    void activated();

private:
    static void handle(int number);

    QSocketNotifier* m_notifier;
};

#endif
