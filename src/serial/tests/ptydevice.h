#ifndef PTYDEVICE_H
#define PTYDEVICE_H

#include <QByteArrayList>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>

#include "ptypair.h"

// A serial device played on the master side of a pseudo-terminal pair: it
// takes a request as what arrives until the line is quiet for a few ms and
// answers with the chunks its responder gives, a short gap between them.
class PtyDevice : public QThread
{
public:
    using Responder = std::function<QByteArrayList(const QByteArray& request)>;
    // Own: the device's thread runs before ordinary threads where the system
    // lets it, as a device with a processor of its own keeps its timing
    // however busy the host is.
    enum class Timing { Shared, Own };

    explicit PtyDevice(Responder responder, Timing timing = Timing::Shared);
    ~PtyDevice() override;

    QString path() const { return m_pty.slavePath(); }
    bool isValid() const { return m_pty.isValid(); }
    void setResponder(Responder responder);
    // Sends bytes unasked, as a device that talks on its own.
    void send(const QByteArray& bytes);
    // Every request taken so far.
    QByteArrayList requests();
    std::atomic<int> gapMs{3};
    // Above 0: a request is this many bytes, answered as soon as they are in.
    std::atomic<int> requestSize{0};

    // Answers the same bytes.
    static QByteArrayList echo(const QByteArray& request);

protected:
    void run() override;

private:
    QByteArray takeRequest();

    const Timing m_timing;
    PtyPair m_pty;
    QMutex m_mutex;
    Responder m_responder;
    QByteArrayList m_requests;
    std::atomic<bool> m_stop{false};
};

#endif
