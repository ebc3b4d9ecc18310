#ifndef VORNHALFCLOSEDLINK_H
#define VORNHALFCLOSEDLINK_H

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;
class QTimer;

// A descriptor of its own on a plain stream socket, so that answers still
// reach a peer that shut down only its sending side: Qt's socket takes the
// end of the peer's stream for the end of the link and closes its
// descriptor, while this one keeps the connection open for writing until
// it is closed too.
class VORNHalfClosedLink : public QObject
{
    Q_OBJECT
public:
    explicit VORNHalfClosedLink(QObject* parent = nullptr);
    ~VORNHalfClosedLink() override;

    // Takes a copy of the descriptor once; a negative one is ignored.
    void hold(qintptr descriptor);
    bool holds() const { return m_descriptor >= 0; }
    // Writes what the socket no longer can; a peer that has gone for good
    // makes the bytes go nowhere.
    void write(const QByteArray& data);
    // Closes once everything is written, or after lingerMs, then calls done.
    void closeWhenWritten(int lingerMs, std::function<void()> done);
    void close();

private:
    void writePending();

    int m_descriptor = -1;
    QByteArray m_pending;
    QSocketNotifier* m_writable = nullptr;
    QTimer* m_linger = nullptr;
    std::function<void()> m_done;
};

#endif
