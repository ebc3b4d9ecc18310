#ifndef VORNSERIALPOSIX_H
#define VORNSERIALPOSIX_H

#include <termios.h>

#include "vornserialinterface.h"

// The port driver over the Linux terminal interface: a non-blocking
// descriptor, a termios record written to the device only after a change,
// and the modem-control ioctls. No lock: the owner's thread does the device
// work, setters from other threads only change the record.
class VornSerialPosix : public VornSerialInterface
{
public:
    VornSerialPosix();
    ~VornSerialPosix() override;

    int baudRate() const override;
    void setBaudRate(int rate) override;
    int parity() const override;
    void setParity(int code) override;
    int stopBits() const override;
    void setStopBits(int code) override;
    int dataBits() const override;
    void setDataBits(int code) override;
    int flowControl() const override;
    void setFlowControl(int code) override;
    int config(int baudRate, int dataBits, int stopBits, int parity, int flowControl) override;

    bool open(const char* path) override;
    bool isOpen() const override { return m_opened; }
    int close() override;
    int read(char* buffer, int size) override;
    int write(const char* data, int size) override;
    Input waitForInput(qint64 ns, const VornWakeUp& wake) override;

    int setRts() override;
    int clearRts() override;
    int setDtr() override;
    int clearDtr() override;
    int clear() override;
    int drain() override;
    int setRtsDtr() override;
    int clearRtsDtr() override;
    int apply() override;

    // The rates the speed table knows; any other runs at 19200.
    static bool knowsRate(int rate);

private:
    int applyIfChanged();
    int modemBits(unsigned long request, int bits);
    int modemWord(bool raise);
    void makeRaw();

    bool m_opened = false;
    bool m_changed = false;
    int m_baudRate = -1;
    int m_dataBits = -1;
    int m_stopBits = -1;
    int m_parity = -1;
    int m_flowControl = -1;
    int m_fd = -1;
    termios m_tio;
};

#endif
