#ifndef VORNDIRECTPORT_H
#define VORNDIRECTPORT_H

#include <QAtomicInt>
#include <QPointer>
#include <QScriptValue>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include "vornlinesettings.h"
#include "vornlinestate.h"
#include "vornportcounters.h"
#include "vornreaderstate.h"

class QScriptEngine;

// A serial port that one script holds for itself while it is open: the
// script face `Serial` and `QSerial` share. The object is a thread; its
// reader thread (the subclass's run) is the only code that touches the
// device, the script's thread only fills and empties the two buffers, reads
// the counters and starts and stops the reader.
class VornDirectPort : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString portName READ portName WRITE setPortName)
    Q_PROPERTY(int baudRate READ baudRate WRITE writeBaudRate)
    Q_PROPERTY(QString parity READ parity WRITE writeParity)
    Q_PROPERTY(QString flowControl READ flowControl WRITE writeFlowControl)
    Q_PROPERTY(int stopBits READ stopBits WRITE writeStopBits)
    Q_PROPERTY(int dataBits READ dataBits WRITE writeDataBits)
    Q_PROPERTY(ushort rtsDelay READ rtsDelay WRITE setRtsDelay)
    Q_PROPERTY(ushort dtrDelay READ dtrDelay WRITE setDtrDelay)
    Q_PROPERTY(int maxSizeRead READ maxSizeRead WRITE setMaxSizeRead)
    Q_PROPERTY(int silence READ silence WRITE setSilence)
    Q_PROPERTY(int silence_ms READ silence_ms)
    Q_PROPERTY(int intrvl_ms READ intrvl_ms)
    Q_PROPERTY(QStringList listOpenPorts READ listOpenPorts)
    Q_PROPERTY(bool isOpen READ isOpen)
    Q_PROPERTY(bool debug READ debug WRITE setDebug)
    Q_PROPERTY(float framesPerSec READ framesPerSec)

public:
    // What the two direct ports differ in.
    struct Traits
    {
        VornLineSettings::Kind kind;
        const char* className;
        const char* sourceFile;
        int maxSizeReadFloor;
        int startWaitMs;
    };

    ~VornDirectPort() override;

    QString portName() const { return m_portName; }
    void setPortName(const QString& name);
    int baudRate() const { return deviceLine().baudRate; }
    QString parity() const;
    QString flowControl() const;
    int stopBits() const { return deviceLine().stopBits; }
    int dataBits() const { return deviceLine().dataBits; }
    ushort rtsDelay() const { return m_line.rtsDelay; }
    void setRtsDelay(ushort ms) { m_settings.setRtsDelay(ms); }
    ushort dtrDelay() const { return m_line.dtrDelay; }
    void setDtrDelay(ushort ms) { m_settings.setDtrDelay(ms); }
    int maxSizeRead() const { return m_maxSizeRead; }
    void setMaxSizeRead(int bytes);
    int silence() const { return m_line.silence; }
    void setSilence(int chars) { m_settings.setSilence(chars); }
    int silence_ms() const { return m_silenceMs; }
    int intrvl_ms() const { return m_intervalMs; }
    QStringList listOpenPorts() const;
    bool isOpen() const { return isRunning(); }
    bool debug() const { return m_debug; }
    void setDebug(bool on) { m_debug = on; }
    float framesPerSec();

    // What a script copying this port's settings gets: the line as the
    // device runs it.
    VornLineState lineForCopy() const;

    // The reader thread's side.
    void readerStarted();
    void readerEnded();
    void deliver(const char* data, int size);
    void countSent(int bytes);
    void countFailure();
    void trace(const QString& text) const;
    // How long count bytes take on the line, plus a margin for the device.
    int lineTimeMs(int count) const;
    const char* sourceFile() const { return m_traits.sourceFile; }

signals:
    void opened();
    void closed();
    void bytesWritten();
    void readyRead();
    void destroy();

public slots:
    void copy(QVariant vser);
    QVariant counters();
    void counters_clear();
    void config(int baudRate, int dataBits, int stopBits, QString parity = QStringLiteral("n"),
                QString flowControl = QStringLiteral("n"));
    void config(int baudRate, int dataBits, int stopBits, int parity, int flowControl);
    bool open(QString portName = QString());
    void close();
    void halt_thread();
    QString errorToString(int code);
    int write(QScriptValue data);
    QScriptValue read(int maxSize = -1);
    QString readLine(int maxSize = -1);
    bool canReadLine();
    int cntReadLines();
    QScriptValue readBlockBa(char stopChar = 10, int maxSize = -1);
    QString readBlock(char stopChar = 10, int maxSize = -1);
    bool canReadBlock(char stopChar = 10);
    int cntReadBlocks(char stopChar = 10);
    bool waitForBytesWritten(int msecs = 500);
    bool waitForReadyRead(int msecs = 500);
    void buffClear();
    bool crc16(QByteArray data);

protected:
    VornDirectPort(const Traits& traits, QObject* server, QObject* post, QScriptEngine* engine);

    // The line the device runs: the stored settings, unless the subclass's
    // driver says otherwise.
    virtual VornLineState deviceLine() const { return m_line; }
    // A stored setting changed.
    virtual void lineChanged(bool retime);
    void calcSilence();
    // Ends the reader before the subclass's members go; every subclass
    // destructor calls it first.
    void shutDown();
    void raise(const QString& text);

    const Traits& m_traits;
    VornReaderState m_shared;
    QAtomicInt m_readyWaitFlag;
    QPointer<QObject> m_server;
    QPointer<QObject> m_post;
    QScriptEngine* m_engine;
    VornLineState m_line;
    VornLineSettings m_settings;
    VornPortCounters m_counters;
    QString m_portName;
    int m_maxSizeRead = 4096;
    int m_silenceMs = 0;
    int m_intervalMs = 0;
    float m_charMs = 0;
    bool m_debug = false;

private:
    void go_start();
    void stopReader(bool events);
    void writeBaudRate(int rate) { m_settings.setBaudRate(rate, true); }
    void writeParity(const QString& name) { m_settings.setParityS(name, true); }
    void writeFlowControl(const QString& name) { m_settings.setFlowControlS(name, true); }
    void writeStopBits(int code) { m_settings.setStopBits(code, true); }
    void writeDataBits(int bits) { m_settings.setDataBits(bits, true); }
    bool claim();
    QScriptValue bytesValue(const QByteArray& bytes);
};

#endif
