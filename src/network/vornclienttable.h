#ifndef VORNCLIENTTABLE_H
#define VORNCLIENTTABLE_H

#include <QMap>
#include <QPointer>
#include <QVariant>

#include <functional>

class VORNClientThread;

// The clients of a local or TCP server by descriptor, in ascending order.
// Touched only in the server's thread.
class VornClientTable
{
public:
    using Report = std::function<void(const char* function, const QString& text, int level)>;

    // Unknown descriptors are reported (a warning) while trace says so.
    VornClientTable(Report report, std::function<bool()> trace);

    // An entry with the same descriptor is replaced; its thread goes on.
    void add(qint64 descriptor, VORNClientThread* thread);
    // While a client's message is handed to the script, its descriptor
    // names that client, even when a new connection has taken the number
    // since (the old one may still be writing its last answers).
    class MessageScope
    {
    public:
        MessageScope(VornClientTable& table, VORNClientThread* thread);
        ~MessageScope();

    private:
        VornClientTable& m_table;
        QPointer<VORNClientThread> m_outer;
    };
    VORNClientThread* find(qint64 descriptor) const;
    // After a thread finished: its entry goes when it still holds it.
    void forget(VORNClientThread* thread);
    QList<VORNClientThread*> threads() const;
    QVariant descriptors(bool asUnsigned) const;
    int size() const { return m_clients.size(); }

    // A setting a server hands on to the clients it already has.
    template <typename Value, typename Given>
    void setOnAll(void (VORNClientThread::*setter)(Value), const Given& value) const
    {
        for (VORNClientThread* thread : threads())
            (thread->*setter)(value);
    }

    // Stops every running client, one after the other.
    void stopAll() const;
    // Stops one client once the current call has returned.
    void stopLater(qint64 descriptor) const;

private:
    QMap<qint64, QPointer<VORNClientThread>> m_clients;
    QPointer<VORNClientThread> m_speaking;
    Report m_report;
    std::function<bool()> m_trace;
};

#endif
