#ifndef VORNSERIAL_H
#define VORNSERIAL_H

#include "vorndirectport.h"
#include "vornserialdriver.h"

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
    VornSerialDriver m_driver;
};

#endif
