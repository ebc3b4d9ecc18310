#ifndef VORNDOCSERIALFIXTURE_H
#define VORNDOCSERIALFIXTURE_H

#include <memory>
#include <vector>

#include "vorndocsamplefixture.h"

class PtyDevice;

// The sample around the serial ports' examples, with their devices played
// on pseudo-terminals where the pages name a port: a Modbus RTU slave at
// address 1 on /dev/ttyUSB0 (registers 0x000A, 0x000B, …), a scale on
// /dev/ttyUSB1 that answers "W" with its weight, an instrument on
// /dev/ttyACM0 that answers "ID?" with its name.
class VornDocSerialFixture : public VornDocSampleFixture
{
public:
    VornDocSerialFixture();
    ~VornDocSerialFixture() override;

    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
    QList<VornDocExampleScript::Substitution> substitutions() const override;

    // What the scale and the instrument answer.
    static const char kWeight[];
    static const char kIdentity[];

private:
    struct Device;
    std::vector<Device> m_devices;
};

#endif
