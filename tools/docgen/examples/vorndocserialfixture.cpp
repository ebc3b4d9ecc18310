/*
 * Plays three serial devices on pseudo-terminals and points the examples at them. The constructor
 * opens the devices with their responders, prepare() refuses to go on if one has no
 * pseudo-terminal, and substitutions() swaps each port name a page shows for the real path.
 */
#include "vorndocserialfixture.h"

#include "devicemodels.h"
#include "ptydevice.h"

const char VornDocSerialFixture::kWeight[] = "12.50 kg\r\n";
const char VornDocSerialFixture::kIdentity[] = "VORN-METER 1.0\r\n";

namespace {

// A device that answers one command with one line.
PtyDevice::Responder answering(const QByteArray& command, const QByteArray& reply)
{
    // Both byte arrays are captured by value, because the responder outlives this call. A request
    // that does not begin with the command gets an empty list, so no reply.
    return [command, reply](const QByteArray& request) {
        return request.startsWith(command) ? QByteArrayList{reply} : QByteArrayList{};
    };
}

}  // namespace

// Defined here so that the header needs only a forward declaration of PtyDevice.
struct VornDocSerialFixture::Device
{
    QString shownPath;
    std::unique_ptr<PtyDevice> device;
};

VornDocSerialFixture::VornDocSerialFixture()
    : VornDocSampleFixture(Edition::Service)
{
    auto rtu = [](const QByteArray& request) { return DeviceModels::modbusRtu(request, DeviceModels::Rtu::Good); };
    m_devices.push_back({QStringLiteral("/dev/ttyUSB0"), std::make_unique<PtyDevice>(rtu)});
    m_devices.push_back({QStringLiteral("/dev/ttyUSB1"), std::make_unique<PtyDevice>(answering("W", kWeight))});
    m_devices.push_back({QStringLiteral("/dev/ttyACM0"), std::make_unique<PtyDevice>(answering("ID?", kIdentity))});
}

// Defaulted here and not in the header, since destroying the vector needs the complete Device.
VornDocSerialFixture::~VornDocSerialFixture() = default;

bool VornDocSerialFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    // Checked before the sample is copied, so a missing device leaves the tree untouched.
    for (const Device& device : m_devices) {
        if (!device.device->isValid()) {
            error = QStringLiteral("no pseudo-terminal for %1").arg(device.shownPath);
            return false;
        }
    }
    return VornDocSampleFixture::prepare(host, port, error);
}

QList<VornDocExampleScript::Substitution> VornDocSerialFixture::substitutions() const
{
    QList<VornDocExampleScript::Substitution> list = VornDocSampleFixture::substitutions();
    for (const Device& device : m_devices)
        list << VornDocExampleScript::Substitution{device.shownPath, device.device->path()};
    return list;
}
