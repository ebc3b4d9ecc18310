/*
 * Wraps one instant digital-output control of the DAQ library for scripts. The constructor takes
 * the library's function table and creates the control; without either, device calls are refused
 * with the undefined code. Ports become usable only after ConfigureDevice() has selected the
 * board, loaded the profile and read the port count. Library codes from selecting, loading,
 * writing and reading go through check(), which keeps the last one for lastErr() and lastErrStr().
 */
#include "vorn_advantech.h"

#include <QFileInfo>
#include <QScriptEngine>

#include <string>

#include "adxdaqlibrary.h"
#include "advantechcodes.h"
#include "plugin_advantech.h"

namespace {

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

} // namespace

VORNAdvantech::VORNAdvantech(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_deviceName(QStringLiteral("PCI-1761,BID#0"))
{
    connect_msg(this);
    m_daq = AdxDaqLibrary::table();
    if (m_daq && m_daq->createControl)
        m_control = m_daq->createControl(AdxScenarioInstantDo);
}

VORNAdvantech::~VORNAdvantech()
{
    // A control exists only if the table was found, so m_daq needs no check of its own here.
    if (!m_control)
        return;
    // Cleanup still uses the control, so it has to come before dispose.
    m_daq->cleanup(m_control);
    m_daq->dispose(m_control);
    m_control = nullptr;
}

void VORNAdvantech::msg(int line, const char* function, const QString& text, int level)
{
    emit s_msg("vorn_advantech", line, function, text, level);
}

bool VORNAdvantech::setScriptValueThis(const QScriptValue& scriptValue)
{
    // The tag is added only once the base class has accepted the script object.
    if (!Plugin_base::setScriptValueThis(scriptValue))
        return false;
    Plugin_Advantech::defineTag(scriptValue.engine(), scriptValue);
    return true;
}

bool VORNAdvantech::check(quint32 code)
{
    m_lastCode = code;
    // Warnings and other codes up to this limit are not logged, yet they still make check() return
    // false. An error is written as eight hex digits, for example 0xE0000015.
    if (code > AdvantechCodes::kLastNonError)
        msg(__LINE__, "check",
            tr("Драйвер вернул ошибку")
                + QStringLiteral(". Error Code: 0x%1").arg(QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0'))),
            -1);
    return code == AdvantechCodes::kSuccess;
}

quint32 VORNAdvantech::selectDevice(const QString& name)
{
    AdxDeviceInformation device = {};
    // The board is looked up by its description; -1 takes the place of a device number.
    device.deviceNumber = -1;
    device.accessMode = 1;
    device.moduleIndex = 0;
    // One character less than the array holds is copied. The structure was zeroed and copy()
    // writes no terminator, so the last element remains the closing zero.
    const std::wstring text = wide(name.left(AdxDescriptionLength - 1));
    text.copy(device.description, text.size());
    return m_daq->selectDevice(m_control, &device);
}

void VORNAdvantech::setDeviceName(const QString& name)
{
    if (!m_control) {
        m_lastCode = AdvantechCodes::kUndefined;
        return;
    }
    m_lastCode = 0;
    // The name is kept only on full success; after a warning or an error the property still shows
    // the previous one.
    if (check(selectDevice(name)))
        m_deviceName = name;
}

void VORNAdvantech::setProfilePath(const QString& path)
{
    if (!m_control) {
        m_lastCode = AdvantechCodes::kUndefined;
        return;
    }
    const QFileInfo file(path);
    // A refused path returns before m_lastCode is touched, so the code of the previous call stays.
    if (!file.isFile() || file.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
        return;
    m_lastCode = 0;
    if (check(m_daq->loadProfile(m_control, wide(path).c_str())))
        m_profilePath = path;
}

void VORNAdvantech::ConfigureDevice()
{
    if (!m_control) {
        m_lastCode = AdvantechCodes::kUndefined;
        return;
    }
    m_lastCode = 0;
    check(selectDevice(m_deviceName));
    check(m_daq->loadProfile(m_control, wide(m_profilePath).c_str()));
    // The count is cached here and is what portUsable() compares with; a new device name alone
    // does not change it.
    m_portCount = m_daq->portCount(m_control);
}

bool VORNAdvantech::portUsable(int port)
{
    if (port >= 0 && port < m_portCount)
        return true;
    msg(__LINE__, "portUsable", tr("Указан номер несуществующего порта"), -1);
    return false;
}

bool VORNAdvantech::Write(int port, uchar val)
{
    // Set in advance so that both refusals below, no control and a bad port, report the undefined
    // code.
    m_lastCode = AdvantechCodes::kUndefined;
    if (!m_control || !portUsable(port))
        return false;
    m_lastCode = 0;
    return check(m_daq->writePorts(m_control, port, 1, &val));
}

uchar VORNAdvantech::Read(int port)
{
    m_lastCode = AdvantechCodes::kUndefined;
    if (!m_control || !portUsable(port))
        return 0;
    m_lastCode = 0;
    uchar value = 0;
    // The code does not affect the return value: value starts at 0 and is returned as the library
    // left it, so scripts need lastErr() to tell a failed read from a real 0.
    check(m_daq->readPorts(m_control, port, 1, &value));
    return value;
}

QStringList VORNAdvantech::Devices()
{
    QStringList list;
    // The library may have been loaded after this object was made. Only the table is fetched
    // again; m_control is created in the constructor alone.
    if (!m_daq)
        m_daq = AdxDaqLibrary::table();
    if (!m_daq) {
        m_lastCode = AdvantechCodes::kUndefined;
        return list;
    }
    // A separate control is used for the listing, so the board selected in m_control is not
    // disturbed.
    void* control = m_daq->createControl(AdxScenarioInstantDo);
    m_lastCode = AdvantechCodes::kUndefined;
    if (!control)
        return list;
    void* devices = m_daq->supportedDevices(control);
    if (m_daq->deviceCount(devices) == 0)
        msg(__LINE__, "Devices", tr("Нет устройства для поддержки демонстрируемой в данный момент функции!"), -1);
    for (int i = 0; i < m_daq->deviceCount(devices); ++i) {
        const QString description = QString::fromWCharArray(m_daq->deviceDescription(devices, i));
        msg(__LINE__, "Devices", QStringLiteral("%1, %2").arg(m_daq->deviceNumber(devices, i)).arg(description), 1);
        list << description;
    }
    m_daq->dispose(control);
    m_daq->releaseDevices(devices);
    // Reached with an empty list too: finding no boards counts as success.
    m_lastCode = 0;
    return list;
}

QString VORNAdvantech::state() const
{
    if (!m_control)
        return QStringLiteral("Uninitialized");
    const int number = m_daq->state(m_control);
    switch (number) {
    case 0: return QStringLiteral("Idle");
    case 2: return QStringLiteral("Running");
    case 3: return QStringLiteral("Stopped");
    case -1: return QStringLiteral("Uninited");
    default: return QStringLiteral("unknown state (%1)").arg(number);
    }
}

QString VORNAdvantech::lastErrStr() const
{
    return AdvantechCodes::text(m_lastCode);
}
