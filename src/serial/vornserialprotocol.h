#ifndef VORNSERIALPROTOCOL_H
#define VORNSERIALPROTOCOL_H

#include <QtGlobal>

struct PORTRASK;

// The request side of the task protocols: checks what the script wrote and,
// for the KKM Shtrix frames, wraps it into the frame the device expects.
class VornSerialProtocol
{
public:
    VornSerialProtocol() = delete;

    // 0 to go on with the write, else the error code that ends the task.
    // packetNumber is the port's running frame number.
    static int prepareFrame(PORTRASK& task, qint32& packetNumber);

private:
    static int frameShtrix1(PORTRASK& task, qint32& packetNumber);
    static int frameShtrix2(PORTRASK& task, qint32& packetNumber);
};

#endif
