#ifndef VORNLINESTATE_H
#define VORNLINESTATE_H

#include <QtGlobal>

// The line settings every serial class carries, by the codes of the Qt
// serial port's enumerations, so one number means the same thing in a
// task, a direct port and the back end. Parity 1 is no code.
struct VornLineState
{
    qint32 baudRate = 19200;
    qint32 dataBits = 8;
    // 1 one, 2 two, 3 one and a half.
    qint32 stopBits = 1;
    // 0 none, 2 even, 3 odd, 4 space, 5 mark.
    qint32 parity = 0;
    // 0 none, 1 RTS/CTS, 2 XON/XOFF.
    qint32 flowControl = 0;
    // RS-485 transceiver control around a write, in ms.
    quint16 rtsDelay = 0;
    quint16 dtrDelay = 0;
    // Line silence, in characters, that ends a frame.
    qint32 silence = 4;
};

#endif
