#include "vornacceptor.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client takes up to three (its socket, its thread's wake-up descriptor,
// a copy of its socket for direct writes); the rest is left for the host's
// files, listeners and other posts.
constexpr int kSpareDescriptors = 16;
// As long as the HTTP listeners wait after a failed accept.
constexpr int kRetryMs = 1000;

bool descriptorsLeft(int probe, int* error)
{
    int taken[kSpareDescriptors];
    int got = 0;
    while (got < kSpareDescriptors) {
        taken[got] = ::fcntl(probe, F_DUPFD_CLOEXEC, 0);
        if (taken[got] < 0) {
            *error = errno;
            break;
        }
        ++got;
    }
    for (int i = 0; i < got; ++i)
        ::close(taken[i]);
    return got == kSpareDescriptors;
}

} // namespace

VORNAcceptor::Step VORNAcceptor::acceptOne(qintptr listener)
{
    Step step;
    if (!descriptorsLeft(int(listener), &step.error)) {
        step.outcome = Step::Outcome::Failed;
        return step;
    }
    const int descriptor = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor >= 0) {
        step.outcome = Step::Outcome::Accepted;
        step.descriptor = descriptor;
        return step;
    }
    // A peer that gave up before its turn, or a wake-up with nothing queued.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return step;
    step.outcome = Step::Outcome::Failed;
    step.error = errno;
    return step;
}

VORNAcceptor::VORNAcceptor(QObject* server, Report report, std::function<int()> clients)
    : QObject(server), m_report(std::move(report)), m_clients(std::move(clients)), m_retry(this)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &VORNAcceptor::resume);
}

void VORNAcceptor::start(qintptr listener)
{
    stop();
    // Wake-ups with nothing queued then never block the thread.
    ::fcntl(int(listener), F_SETFL, ::fcntl(int(listener), F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_notifier.data(), &QSocketNotifier::activated, this, &VORNAcceptor::acceptPending);
}

void VORNAcceptor::stop()
{
    m_retry.stop();
    m_failing = false;
    delete m_notifier.data();
}

void VORNAcceptor::clientGone()
{
    if (m_retry.isActive()) {
        m_retry.stop();
        resume();
    }
}

void VORNAcceptor::acceptPending()
{
    if (!m_notifier)
        return;
    const Step step = acceptOne(m_notifier->socket());
    switch (step.outcome) {
    case Step::Outcome::Accepted:
        m_failing = false;
        emit accepted(step.descriptor);
        break;
    case Step::Outcome::NoneWaiting:
        break;
    case Step::Outcome::Failed:
        pause(step.error);
        break;
    }
}

void VORNAcceptor::pause(int error)
{
    if (!m_failing)
        m_report("acceptPending",
                 tr("не смог принять соединение: %1; открыто соединений %2").arg(qt_error_string(error)).arg(m_clients()),
                 0);
    m_failing = true;
    m_notifier->setEnabled(false);
    m_retry.start();
}

void VORNAcceptor::resume()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
}
