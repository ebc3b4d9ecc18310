#ifndef VORNSERIALINTERFACE_H
#define VORNSERIALINTERFACE_H

#include <QAtomicInt>

#include <memory>

// The port driver behind the direct `Serial` port and every exchange queue.
// It keeps the line settings, applies them lazily and reports outcomes as
// small numbers; time-outs, retries, buffers and messages are its callers'.
// The codes are those of the Qt serial port's enumerations.
class VornWakeUp;

class VornSerialInterface
{
public:
    enum Result { Done = 0, SystemFailed = -3, NotOpen = -5, LinesRefused = -8 };
    // Failed with errno set.
    enum class Input { Ready, TimedOut, Woken, Failed };

    virtual ~VornSerialInterface() = default;

    // -1 when the line settings match no code.
    virtual int baudRate() const = 0;
    virtual void setBaudRate(int rate) = 0;
    virtual int parity() const = 0;
    virtual void setParity(int code) = 0;
    virtual int stopBits() const = 0;
    virtual void setStopBits(int code) = 0;
    virtual int dataBits() const = 0;
    virtual void setDataBits(int code) = 0;
    virtual int flowControl() const = 0;
    virtual void setFlowControl(int code) = 0;
    virtual int config(int baudRate, int dataBits, int stopBits, int parity, int flowControl) = 0;

    virtual bool open(const char* path) = 0;
    virtual bool isOpen() const = 0;
    virtual int close() = 0;
    // Never block: 0 when nothing is waiting or nothing could be taken, -1
    // with errno set on failure.
    virtual int read(char* buffer, int size) = 0;
    virtual int write(const char* data, int size) = 0;
    // Until input waits, the wake-up is raised or ns pass. A driver with no
    // descriptor to watch says Ready after at most a millisecond: its
    // caller reads and finds out.
    virtual Input waitForInput(qint64 ns, const VornWakeUp& wake);

    // Modem lines; refused while a flow control is set.
    virtual int setRts() = 0;
    virtual int clearRts() = 0;
    virtual int setDtr() = 0;
    virtual int clearDtr() = 0;
    virtual int clear() = 0;
    virtual int drain() = 0;
    virtual int setRtsDtr() = 0;
    virtual int clearRtsDtr() = 0;
    virtual int apply() = 0;

    // The whole of data, taking what the device has room for until limitMs
    // pass or the stop flag reads 1: the count written, or -1 on failure.
    int writeAll(const char* data, int size, qint64 limitMs, const QAtomicInt& stop);

    // A new driver: the termios one, or what a test put in its place.
    using Factory = std::unique_ptr<VornSerialInterface> (*)();
    static std::unique_ptr<VornSerialInterface> create();
    static void setFactory(Factory factory);
};

#endif
