#ifndef RECORDINGPORT_H
#define RECORDINGPORT_H

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>

#include "vornserialinterface.h"

// A port driver that records what is done to it, for what a pseudo-terminal
// cannot show: the RS-485 direction lines, a device that takes a frame in
// pieces, and failing writes and reads. Each write that completes a request
// puts the next scripted reply into the input.
class RecordingPort : public VornSerialInterface
{
public:
    RecordingPort();
    ~RecordingPort() override;

    // Made by the serial classes while installed.
    static void install();
    static RecordingPort* last();

    // The test's script of the device.
    void setReplies(const QByteArrayList& replies);
    // At most this many bytes per write; 0 takes all.
    void setWriteLimit(int bytes);
    void setWritesFail(bool fail);
    void setReadsFail(bool fail);

    // "rts+", "rts-", "dtr+", "dtr-", "write N", "drain", "open", "close",
    // "config R", each with the ms since the driver was made.
    QStringList events();
    QByteArray written();
    qint64 msOf(const QString& event);

    int baudRate() const override { return m_line[0]; }
    void setBaudRate(int rate) override { m_line[0] = rate; }
    int parity() const override { return m_line[3]; }
    void setParity(int code) override { m_line[3] = code; }
    int stopBits() const override { return m_line[2]; }
    void setStopBits(int code) override { m_line[2] = code; }
    int dataBits() const override { return m_line[1]; }
    void setDataBits(int code) override { m_line[1] = code; }
    int flowControl() const override { return m_line[4]; }
    void setFlowControl(int code) override { m_line[4] = code; }
    int config(int baudRate, int dataBits, int stopBits, int parity, int flowControl) override;
    bool open(const char* path) override;
    bool isOpen() const override { return m_open; }
    int close() override;
    int read(char* buffer, int size) override;
    int write(const char* data, int size) override;
    int setRts() override { return note(QStringLiteral("rts+")); }
    int clearRts() override { return note(QStringLiteral("rts-")); }
    int setDtr() override { return note(QStringLiteral("dtr+")); }
    int clearDtr() override { return note(QStringLiteral("dtr-")); }
    int clear() override { return 0; }
    int drain() override { return note(QStringLiteral("drain")); }
    int setRtsDtr() override { return note(QStringLiteral("rtsdtr+")); }
    int clearRtsDtr() override { return note(QStringLiteral("rtsdtr-")); }
    int apply() override { return 0; }

private:
    int note(const QString& event);

    QMutex m_mutex;
    QElapsedTimer m_clock;
    QStringList m_events;
    QByteArray m_written;
    QByteArray m_input;
    QByteArrayList m_replies;
    int m_writeLimit = 0;
    bool m_writesFail = false;
    bool m_readsFail = false;
    bool m_open = false;
    int m_line[5] = {19200, 8, 1, 0, 0};
};

#endif
