#include "vornacceptgate.h"

#include "vornhttpserver.h"

#include "vornserverlog.h"

namespace {

// A listener paused by a failed accept tries again after this pause.
constexpr int kRetryMs = 1000;

} // namespace

VornAcceptGate::VornAcceptGate(QObject* logOwner, Listeners listeners)
    : m_logOwner(logOwner), m_listeners(std::move(listeners))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &VornAcceptGate::retry);
}

void VornAcceptGate::setLimit(int limit)
{
    m_limit = limit;
    update(m_open);
}

void VornAcceptGate::watch(QTcpServer* listener)
{
    connect(listener, &QTcpServer::acceptError, this, &VornAcceptGate::acceptFailed, Qt::UniqueConnection);
}

void VornAcceptGate::update(int open)
{
    m_open = open;
    if (m_limit > 0 && open >= m_limit) {
        if (!m_full) {
            m_full = true;
            VLOG_FROM(m_logOwner, __FILE__, "update",
                      tr("достигнут предел соединений %1: прием новых приостановлен").arg(m_limit), 0);
            setAccepting(false);
        }
        return;
    }
    if (!m_full && !m_failed)
        return;
    if (m_full)
        VLOG_FROM(m_logOwner, __FILE__, "update", tr("прием соединений возобновлен"), 1);
    m_full = false;
    m_failed = false;
    m_retry.stop();
    setAccepting(true);
}

// The listener has paused itself already.
void VornAcceptGate::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    setAccepting(!m_full);
}

void VornAcceptGate::acceptFailed(QAbstractSocket::SocketError)
{
    auto* listener = qobject_cast<QTcpServer*>(sender());
    if (!m_failed)
        VLOG_FROM(m_logOwner, __FILE__, "acceptError",
                  tr("не смог принять соединение: %1; открыто соединений %2")
                      .arg(listener ? listener->errorString() : QString())
                      .arg(m_open),
                  -1);
    m_failed = true;
    m_retry.start();
}

void VornAcceptGate::retry()
{
    if (!m_full)
        setAccepting(true);
}

void VornAcceptGate::setAccepting(bool on)
{
    on = on && !m_held;
    for (VornHttpServer* listener : m_listeners()) {
        if (listener && listener->isListening())
            listener->setAccepting(on);
    }
}
