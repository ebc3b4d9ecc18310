/*
 * Drives a serial device through a termios record and a non-blocking descriptor. Setters edit the
 * record and raise m_changed; the next read(), write(), apply() or config() writes it to the open
 * device and lowers the flag. The requested settings are also kept in separate fields, because
 * open() replaces the record with the device's own and then rebuilds it from them. m_opened guards
 * the device calls, as m_fd keeps its old number after close(). System failures come back as small
 * codes, with errno left for the caller where waiting or opening fails.
 */
#include "vornserialposix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "vornwakeup.h"

namespace {

struct Speed
{
    int rate;
    speed_t code;
};

// Read in both directions by codeOf() and rateOf(), so a rate added here is at once settable,
// readable and known to knowsRate().
const Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

constexpr int kDefaultRate = 19200;
constexpr tcflag_t kCleanInput = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL;
constexpr tcflag_t kCleanLocal = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | NOFLSH | TOSTOP | IEXTEN;

speed_t codeOf(int rate)
{
    for (const Speed& speed : kSpeeds) {
        if (speed.rate == rate)
            return speed.code;
    }
    return B19200;
}

int rateOf(speed_t code)
{
    for (const Speed& speed : kSpeeds) {
        if (speed.code == code)
            return speed.rate;
    }
    return -1;
}

// The descriptor is non-blocking: a device with nothing to give, or no room
// to take more, is no failure.
int nothingWaitingAsZero(ssize_t result)
{
    // Tests errno straight after the system call, before anything else can overwrite it. A result
    // of 0 or more passes through unchanged.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return int(result);
}

} // namespace

VornSerialPosix::VornSerialPosix()
{
    // The setters below read the record to see whether a change is needed, so it must have defined
    // contents first.
    std::memset(&m_tio, 0, sizeof m_tio);
    setBaudRate(kDefaultRate);
    setStopBits(1);
    setDataBits(8);
    setParity(0);
    setFlowControl(0);
}

VornSerialPosix::~VornSerialPosix()
{
    if (m_opened)
        close();
}

bool VornSerialPosix::knowsRate(int rate)
{
    // A round trip through the table: 9600 comes back as 9600, but 14400 falls back to B19200,
    // comes back as 19200 and so is unknown.
    return rateOf(codeOf(rate)) == rate;
}

int VornSerialPosix::baudRate() const
{
    const speed_t in = cfgetispeed(&m_tio);
    // Split input and output speeds have no single rate to report, hence -1. As no table rate is
    // -1, a following setBaudRate() then sets both speeds.
    if (in != cfgetospeed(&m_tio))
        return -1;
    return rateOf(in);
}

void VornSerialPosix::setBaudRate(int rate)
{
    if (baudRate() == rate)
        return;
    const speed_t code = codeOf(rate);
    // Records the rate that will really run, not the one asked for: after a request for 14400 this
    // holds 19200.
    m_baudRate = rateOf(code);
    cfsetispeed(&m_tio, code);
    cfsetospeed(&m_tio, code);
    m_changed = true;
}

int VornSerialPosix::parity() const
{
    const bool enabled = m_tio.c_cflag & PARENB;
    const bool odd = m_tio.c_cflag & PARODD;
    // INPCK has to agree with the parity bits. Without it only "no parity" is a valid reading;
    // with it PARENB alone gives 2 and PARENB with PARODD gives 3. Any other mix, such as PARODD
    // and INPCK without PARENB, gives -1.
    if (!(m_tio.c_iflag & INPCK))
        return !enabled && !odd ? 0 : -1;
    if (enabled)
        return odd ? 3 : 2;
    return -1;
}

// Space and mark have no bits here: the code is recorded, the line keeps
// the parity it had.
void VornSerialPosix::setParity(int code)
{
    if (parity() == code)
        return;
    switch (code) {
    case 2:
        m_tio.c_iflag |= INPCK;
        m_tio.c_cflag = (m_tio.c_cflag | PARENB) & ~PARODD;
        break;
    case 3:
        m_tio.c_iflag |= INPCK;
        m_tio.c_cflag |= PARENB | PARODD;
        break;
    case 0:
        m_tio.c_iflag &= ~INPCK;
        m_tio.c_cflag &= ~(PARENB | PARODD);
        break;
    default:
        break;
    }
    // Recorded for space and mark too, so that config() sees the same code next time and does not
    // write the device again.
    m_parity = code;
    m_changed = true;
}

int VornSerialPosix::stopBits() const
{
    return (m_tio.c_cflag & CSTOPB) ? 2 : 1;
}

void VornSerialPosix::setStopBits(int code)
{
    if (stopBits() == code)
        return;
    if (code == 2) {
        m_tio.c_cflag |= CSTOPB;
    } else {
        // Every code but 2 ends up as one stop bit and is recorded as 1.
        m_tio.c_cflag &= ~CSTOPB;
        code = 1;
    }
    m_stopBits = code;
    m_changed = true;
}

int VornSerialPosix::dataBits() const
{
    switch (m_tio.c_cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

void VornSerialPosix::setDataBits(int code)
{
    if (dataBits() == code)
        return;
    const tcflag_t sizes[] = {CS5, CS6, CS7};
    // Must come before the index below, which has three entries: 6 picks sizes[1], CS6, while 9
    // becomes 8 and picks CS8.
    if (code < 5 || code > 7)
        code = 8;
    m_tio.c_cflag = (m_tio.c_cflag & ~CSIZE) | (code == 8 ? CS8 : sizes[code - 5]);
    m_dataBits = code;
    m_changed = true;
}

int VornSerialPosix::flowControl() const
{
    // Either software bit is enough for 2, and it takes precedence if the hardware bit is set as
    // well.
    if (m_tio.c_iflag & (IXON | IXOFF))
        return 2;
    return (m_tio.c_cflag & CRTSCTS) ? 1 : 0;
}

void VornSerialPosix::setFlowControl(int code)
{
    if (flowControl() == code)
        return;
    // Both kinds are cleared first, so moving from one to the other cannot leave them on together.
    m_tio.c_cflag &= ~CRTSCTS;
    m_tio.c_iflag &= ~(IXON | IXOFF);
    if (code == 1)
        m_tio.c_cflag |= CRTSCTS;
    else if (code == 2)
        m_tio.c_iflag |= IXON | IXOFF;
    else
        code = 0;
    m_flowControl = code;
    m_changed = true;
}

int VornSerialPosix::config(int baudRate, int dataBits, int stopBits, int parity, int flowControl)
{
    // Compares with the recorded settings, not the record, so only values that differ from the
    // last recorded ones reach a setter.
    if (baudRate != m_baudRate)
        setBaudRate(baudRate);
    if (dataBits != m_dataBits)
        setDataBits(dataBits);
    if (stopBits != m_stopBits)
        setStopBits(stopBits);
    if (parity != m_parity)
        setParity(parity);
    if (flowControl != m_flowControl)
        setFlowControl(flowControl);
    if (!m_changed)
        return Done;
    // The change stays pending: m_changed is still set here, as it is after a failed tcsetattr,
    // and a later call tries again.
    if (!m_opened)
        return NotOpen;
    if (tcsetattr(m_fd, TCSAFLUSH, &m_tio) == -1)
        return SystemFailed;
    m_changed = false;
    return Done;
}

// Puts the record into raw mode, so bytes pass without line editing, echo, signals or newline
// conversion. Zero VMIN and VTIME let a read return at once. CLOCAL ignores the carrier line,
// CREAD enables the receiver, and without HUPCL closing the port does not drop the modem lines.
void VornSerialPosix::makeRaw()
{
    cfmakeraw(&m_tio);
    m_tio.c_cc[VTIME] = 0;
    m_tio.c_cc[VMIN] = 0;
    m_tio.c_iflag &= ~kCleanInput;
    m_tio.c_oflag &= ~OPOST;
    m_tio.c_lflag &= ~kCleanLocal;
    m_tio.c_cflag = (m_tio.c_cflag & ~HUPCL) | CLOCAL | CREAD;
}

// A path that is no terminal is closed again and reported as a failure:
// nothing could be configured or exchanged on it.
bool VornSerialPosix::open(const char* path)
{
    if (m_opened)
        return true;
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open() from waiting for a carrier.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    m_fd = fd;
    // Set before the first step that can fail, because close() does nothing while it is false and
    // the descriptor would leak.
    m_opened = true;
    m_changed = true;
    if (tcgetattr(m_fd, &m_tio) != 0) {
        // Saved because close() may overwrite errno, and the caller needs the first failure's
        // reason.
        const int reason = errno;
        close();
        errno = reason;
        return false;
    }
    // Comes before the setters: cfmakeraw() resets the character size, parity and XON bits, and
    // would undo them if called later.
    makeRaw();
    setBaudRate(m_baudRate);
    setDataBits(m_dataBits);
    setStopBits(m_stopBits);
    setParity(m_parity);
    setFlowControl(m_flowControl);
    if (tcsetattr(m_fd, TCSANOW, &m_tio) == -1) {
        const int reason = errno;
        close();
        errno = reason;
        return false;
    }
    // Drops bytes that were queued in the device before this open, so they are not taken for an
    // answer.
    clear();
    // The setters may have raised the flag again, but the record has just been written; left set,
    // the first read or write would flush the line needlessly.
    m_changed = false;
    return true;
}

int VornSerialPosix::close()
{
    if (!m_opened)
        return NotOpen;
    // Cleared even if ::close() fails, since Linux has released the descriptor by then and a
    // second close could hit another file given the same number.
    m_opened = false;
    return ::close(m_fd) == -1 ? SystemFailed : Done;
}

int VornSerialPosix::applyIfChanged()
{
    if (!m_changed)
        return Done;
    // TCSAFLUSH waits until queued output is sent and discards unread input, so bytes received
    // under the old settings do not mix with those under the new ones.
    if (tcsetattr(m_fd, TCSAFLUSH, &m_tio) == -1)
        return SystemFailed;
    m_changed = false;
    return Done;
}

int VornSerialPosix::read(char* buffer, int size)
{
    // A closed port reads as one with nothing waiting; waitForInput() is the call that reports it
    // as a failure.
    if (!m_opened || size == 0)
        return 0;
    if (applyIfChanged() != Done)
        return SystemFailed;
    return nothingWaitingAsZero(::read(m_fd, buffer, size_t(size)));
}

int VornSerialPosix::write(const char* data, int size)
{
    if (!m_opened || size == 0)
        return 0;
    if (applyIfChanged() != Done)
        return SystemFailed;
    return nothingWaitingAsZero(::write(m_fd, data, size_t(size)));
}

// A hang-up or an error with no input left fails here rather than as
// input that never comes, so the caller does not spin on a dead device.
VornSerialInterface::Input VornSerialPosix::waitForInput(qint64 ns, const VornWakeUp& wake)
{
    if (!m_opened) {
        errno = EBADF;
        return Input::Failed;
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
    if (VornWakeUp::pollFor(fds, 2, ns) < 0)
        return Input::Failed;
    // Looked at before the device, so a wake-up wins when both are ready; the input stays in the
    // kernel for a later read.
    if (fds[1].revents & POLLIN)
        return Input::Woken;
    if (fds[0].revents & POLLNVAL) {
        errno = EBADF;
        return Input::Failed;
    }
    // Comes before the hang-up test, because POLLIN and POLLHUP can arrive together and the
    // remaining bytes should be read first.
    if (fds[0].revents & POLLIN)
        return Input::Ready;
    if (fds[0].revents & (POLLHUP | POLLERR)) {
        // poll() reports device trouble in revents without setting errno, so a reason is supplied
        // here.
        errno = EIO;
        return Input::Failed;
    }
    return Input::TimedOut;
}

int VornSerialPosix::modemBits(unsigned long request, int bits)
{
    if (!m_opened)
        return NotOpen;
    if (m_flowControl != 0)
        return LinesRefused;
    // TIOCMBIS and TIOCMBIC raise or drop just the bits given, so the other modem lines need not
    // be read first.
    return ioctl(m_fd, request, &bits) == -1 ? SystemFailed : Done;
}

int VornSerialPosix::setRts()
{
    return modemBits(TIOCMBIS, TIOCM_RTS);
}

int VornSerialPosix::clearRts()
{
    return modemBits(TIOCMBIC, TIOCM_RTS);
}

int VornSerialPosix::setDtr()
{
    return modemBits(TIOCMBIS, TIOCM_DTR);
}

int VornSerialPosix::clearDtr()
{
    return modemBits(TIOCMBIC, TIOCM_DTR);
}

// The lines are left alone when the modem word cannot be read.
int VornSerialPosix::modemWord(bool raise)
{
    if (!m_opened)
        return NotOpen;
    if (m_flowControl != 0)
        return LinesRefused;
    int word = 0;
    if (ioctl(m_fd, TIOCMGET, &word) == -1)
        return SystemFailed;
    // Both lines change in one TIOCMSET, and the other bits go back as they were read.
    word = raise ? (word | TIOCM_RTS | TIOCM_DTR) : (word & ~(TIOCM_RTS | TIOCM_DTR));
    return ioctl(m_fd, TIOCMSET, &word) == -1 ? SystemFailed : Done;
}

int VornSerialPosix::setRtsDtr()
{
    return modemWord(true);
}

int VornSerialPosix::clearRtsDtr()
{
    return modemWord(false);
}

int VornSerialPosix::clear()
{
    if (!m_opened)
        return NotOpen;
    return tcflush(m_fd, TCIOFLUSH) == -1 ? SystemFailed : Done;
}

int VornSerialPosix::drain()
{
    if (!m_opened)
        return NotOpen;
    // Blocks until the device has sent all queued output, unlike clear(), which throws it away.
    return tcdrain(m_fd) == -1 ? SystemFailed : Done;
}

int VornSerialPosix::apply()
{
    // With nothing to write, even a closed port answers Done; NotOpen means that a change is still
    // pending.
    if (!m_changed)
        return Done;
    if (!m_opened)
        return NotOpen;
    return applyIfChanged();
}
