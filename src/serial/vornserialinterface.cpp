/*
 * Creates drivers through a replaceable factory and supplies the two operations built on the
 * virtual calls: a bounded write of a whole buffer and a fallback wait for input. Both work by
 * polling, with pauses of about a millisecond.
 */
#include "vornserialinterface.h"

#include <QElapsedTimer>
#include <QThread>

#include "vornserialposix.h"
#include "vornwakeup.h"

namespace {

constexpr qint64 kLookAgainNs = 1000000;

std::unique_ptr<VornSerialInterface> termiosDriver()
{
    return std::make_unique<VornSerialPosix>();
}

VornSerialInterface::Factory s_factory = termiosDriver;

} // namespace

std::unique_ptr<VornSerialInterface> VornSerialInterface::create()
{
    return s_factory();
}

void VornSerialInterface::setFactory(Factory factory)
{
    // A null factory restores the termios driver.
    s_factory = factory ? factory : termiosDriver;
}

int VornSerialInterface::writeAll(const char* data, int size, qint64 limitMs, const QAtomicInt& stop)
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (done < size) {
        const int n = write(data + done, size - done);
        if (n < 0)
            return -1;
        done += n;
        // Checked after the write, so even a zero limit or a raised stop flag allows one attempt,
        // and the caller gets the partial count.
        if (done == size || stop.loadAcquire() == 1 || clock.elapsed() > limitMs)
            break;
        if (n == 0)
            QThread::msleep(1);
    }
    return done;
}

VornSerialInterface::Input VornSerialInterface::waitForInput(qint64 ns, const VornWakeUp& wake)
{
    if (wake.sleepFor(qMin(ns, kLookAgainNs)))
        return Input::Woken;
    // A wait of 5000000 ns sleeps 1 ms and answers Ready; one of 400000 ns sleeps in full and
    // answers TimedOut.
    return ns > kLookAgainNs ? Input::Ready : Input::TimedOut;
}
