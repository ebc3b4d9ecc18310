#ifndef VORNSERIAL_H
#define VORNSERIAL_H

#include <QMutex>

#include <memory>

#include "vorndirectport.h"

class VornSerialInterface;

// The scripts' `Serial`: a direct port over the termios driver, whose line
// settings live in the driver and are read back from it.
class VornSerial : public VornDirectPort
{
    Q_OBJECT

public:
    VornSerial(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornSerial() override;

protected:
    VornLineState deviceLine() const override;
    void lineChanged(bool retime) override;
    void run() override;

private:
    friend class VornSerialReader;

    // The driver is set from the script's thread and used by the reader.
    mutable QMutex m_driverMutex;
    std::unique_ptr<VornSerialInterface> m_driver;
};

#endif
