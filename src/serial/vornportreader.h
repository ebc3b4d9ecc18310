#ifndef VORNPORTREADER_H
#define VORNPORTREADER_H

#include <QElapsedTimer>
#include <QString>

class VornDirectPort;
struct VornReaderState;

// The reader thread of a direct port: turn after turn it opens or reopens
// the device, sends what the script queued, waits for input and delivers
// it, until the port's halt flag asks it to stop. The subclasses drive
// their device: the termios driver or the Qt serial port.
class VornPortReader
{
public:
    VornPortReader(VornDirectPort& port, VornReaderState& state);
    virtual ~VornPortReader() = default;

    void run();

protected:
    virtual bool prepare() { return true; }
    virtual bool deviceOpen() = 0;
    virtual bool openDevice() = 0;
    virtual void closeDeviceOnly() = 0;
    // The system's or the port's text for the last failure.
    virtual QString failureText() = 0;
    virtual void discardInput() = 0;
    // The count the device took, or -1 on failure; then waits until it
    // has left the port.
    virtual int writeBytes(const QByteArray& data) = 0;
    virtual void setLines(bool rts, bool dtr, bool on) = 0;
    virtual void receiveStep() = 0;

    bool halted() const;
    // Logs that the port did not open, and why.
    void logNotOpened(const QString& reason);
    void closeDevice();
    void failure(const QString& text, int pauseMs);
    void deliver(const char* data, int size);

    VornDirectPort& p;
    VornReaderState& s;
    char m_chunk[2048];

private:
    void idleStep();
    bool openStep();
    bool transmitStep();
    void dropLinesAfter(bool rts, bool dtr);

    QElapsedTimer m_idle;
    QElapsedTimer m_phase;
};

#endif
