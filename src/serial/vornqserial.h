#ifndef VORNQSERIAL_H
#define VORNQSERIAL_H

#include "vorndirectport.h"

// The scripts' `QSerial`: a direct port over the Qt serial port, which
// takes every listed rate and parity and gets its settings at each open.
class VornQSerial : public VornDirectPort
{
    Q_OBJECT

public:
    VornQSerial(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornQSerial() override;

protected:
    void run() override;
};

#endif
