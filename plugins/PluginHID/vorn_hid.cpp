/*
 * Gives scripts one HID device by handing calls to a worker and turning its integer codes into
 * booleans, variants and log lines. The calls that exchange data ask hasDevice first, so with
 * nothing open they log a line and answer -2. Outgoing script values go through sendBytes and
 * bytesOf to reach the worker; incoming bytes return from the read calls or arrive through the
 * worker's readyRead signal. An open device must be closed before the next open.
 */
#include "vorn_hid.h"

#include "hidcontrol.h"
#include "vornblobcopy.h"
#include "vorn_hid_thread.h"

QString VORNHID::libNoInit = VORNHID::tr("не инициализирована библиотека hidapi");
QString VORNHID::libNoLoad = VORNHID::tr("не найдена библиотека hidapi");
QString VORNHID::devNoOpen = VORNHID::tr("устройство не открыто");
QString VORNHID::devNoClose = VORNHID::tr("перед открытием необходимо закрыть устройство");

namespace {

constexpr int kLongestTimeoutMs = 5000;

} // namespace

VORNHID::VORNHID(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_worker(new VORNHidThr(this))
{
    connect_msg(this);
    // The worker emits these three from its loop thread while this object lives in the script's
    // thread, so Qt queues them and script handlers never run inside the loop.
    connect(m_worker, &VORNHidThr::errWrite, this, &VORNHID::errWrite);
    connect(m_worker, &VORNHidThr::errRead, this, &VORNHID::errRead);
    connect(m_worker, &VORNHidThr::readyRead, this, &VORNHID::readyRead);
    connect(this, &VORNHID::changeObjectName, this, &VORNHID::changedObjectName);
    if (!libLoad())
        msg(__LINE__, "VORNHID", libNoLoad, -1);
    else if (!libInit())
        msg(__LINE__, "VORNHID", libNoInit, -1);
}

VORNHID::~VORNHID()
{
    // Deleted here rather than left to the QObject parent: the worker's destructor still asks its
    // owner for traceLog(), which needs the Plugin_base part alive.
    delete m_worker;
}

void VORNHID::msg(int line, const char* function, const QString& text, int level)
{
    emit s_msg("vorn_hid", line, function, text, level);
}

bool VORNHID::isOpen() const { return m_worker->isOpen(); }
bool VORNHID::libLoad() const { return VORNHidThr::hidCtrl && VORNHidThr::hidCtrl->libLoad; }
bool VORNHID::libInit() const { return VORNHidThr::hidCtrl && VORNHidThr::hidCtrl->libInit; }
bool VORNHID::stringMode() const { return m_worker->textMode(); }
ushort VORNHID::vendor_id() const { return m_worker->vendorId(); }
ushort VORNHID::product_id() const { return m_worker->productId(); }

// Turns a worker's open code into the script's boolean. An already open device is logged at level
// 0, the two library failures at -1.
bool VORNHID::openResult(int code)
{
    switch (code) {
    case 0: return true;
    case -4: msg(__LINE__, "open", libNoInit, -1); break;
    case -3: msg(__LINE__, "open", libNoLoad, -1); break;
    case -2: msg(__LINE__, "open", devNoClose, 0); break;
    // Other codes add no line here: -5 means that no device was opened, and -6 has already been
    // logged by the worker.
    default: break;
    }
    return false;
}

bool VORNHID::open(ushort vendor_id, ushort product_id, int interface_number)
{
    return openResult(m_worker->open(vendor_id, product_id, interface_number));
}

bool VORNHID::open(ushort vendor_id, ushort product_id, const QString& serial_number)
{
    return openResult(m_worker->open(vendor_id, product_id, serial_number));
}

bool VORNHID::open_path(const QString& path)
{
    return openResult(m_worker->open_path(path));
}

// The device is closed once its loop has ended; true when nothing is open
// afterwards.
bool VORNHID::close()
{
    if (!m_worker->isRunning() && !m_worker->isOpen()) {
        msg(__LINE__, "close", devNoOpen, 0);
        return true;
    }
    // The worker answers 0 only after its loop has ended and the device is released, so any other
    // code becomes false.
    return m_worker->close() == 0;
}

QVariant VORNHID::enumerate(ushort vendor_id, ushort product_id)
{
    return m_worker->enumerate(vendor_id, product_id);
}

// Logs when nothing is open, so callers only need to return their own "no device" result.
bool VORNHID::hasDevice()
{
    if (m_worker->isOpen())
        return true;
    msg(__LINE__, "hasDevice", devNoOpen, 0);
    return false;
}

// Converts a script value to bytes and logs the reason for a refusal, so callers pass the code on
// without another message.
VORNHID::Bytes VORNHID::bytesOf(const QScriptValue& var)
{
    Bytes bytes;
    VornBlobCopy copy(&bytes.data);
    const QVariant value = VornBlobCopy::variantOf(var);
    // Objects and plain values take different copy calls and get different refusals, -3 and -4;
    // the message names the class and object name for one, the type name and type id for the
    // other.
    QObject* object = value.canConvert<QObject*>() ? value.value<QObject*>() : nullptr;
    if (object) {
        if (copy.copyFrom(object, true) < 0) {
            msg(__LINE__, "bytesOf", tr("тип данных '%1' (%2) не поддерживается")
                    .arg(QLatin1String(object->metaObject()->className()), object->objectName()), 0);
            bytes.refusal = -3;
            return bytes;
        }
    } else if (copy.copyFrom(value, true, false) < 0) {
        msg(__LINE__, "bytesOf", tr("тип данных '%1' (%2) не поддерживается")
                .arg(QLatin1String(value.typeName())).arg(value.userType()), 0);
        bytes.refusal = -4;
        return bytes;
    }
    if (bytes.data.isEmpty()) {
        msg(__LINE__, "bytesOf", tr("массив имеет нулевую длинну"), 0);
        bytes.refusal = -5;
    }
    return bytes;
}

// Shared path of the three sending slots; the member pointer selects the worker call that gets the
// bytes.
int VORNHID::sendBytes(const QScriptValue& var, int emptyCode, int (VORNHidThr::*send)(const QByteArray&))
{
    if (!hasDevice())
        return -2;
    const Bytes bytes = bytesOf(var);
    // Only the empty case is remapped. An empty array gives -5 from write but -3 from write_raw
    // and send_feature_report, while -3 and -4 from bytesOf pass through unchanged.
    if (bytes.refusal == -5)
        return emptyCode;
    if (bytes.refusal)
        return bytes.refusal;
    return (m_worker->*send)(bytes.data);
}

int VORNHID::write(const QScriptValue& var)
{
    return sendBytes(var, -5, &VORNHidThr::write);
}

int VORNHID::write_raw(const QScriptValue& var)
{
    return sendBytes(var, -3, &VORNHidThr::write_raw);
}

int VORNHID::send_feature_report(const QScriptValue& var)
{
    return sendBytes(var, -3, &VORNHidThr::send_feature_report);
}

// Scripts tell data from status by type: 8 bytes read come back as a byte array, while 0 (nothing
// read) or a negative code comes back as a number.
QVariant VORNHID::readResult(int code, const QByteArray& bytes)
{
    return code > 0 ? QVariant(bytes) : QVariant(code);
}

QVariant VORNHID::read_timeout(int milliseconds)
{
    if (!hasDevice())
        return -2;
    // Only the upper bound is tested: 5001 is refused with -4, while 5000 and the default -1 go on
    // to the worker.
    if (milliseconds > kLongestTimeoutMs) {
        msg(__LINE__, "read_timeout",
            tr("%1 может иметь значения %2").arg(tr("аргумент"), QStringLiteral("0-5000 ms")), 0);
        return -4;
    }
    QByteArray bytes;
    return readResult(m_worker->read_timeout(bytes, milliseconds), bytes);
}

QVariant VORNHID::read()
{
    if (!hasDevice())
        return -2;
    QByteArray bytes;
    return readResult(m_worker->read(bytes), bytes);
}

QVariant VORNHID::get_feature_report()
{
    if (!hasDevice())
        return -2;
    QByteArray bytes;
    return readResult(m_worker->get_feature_report(bytes), bytes);
}

int VORNHID::set_nonblocking(int nonblock)
{
    return hasDevice() ? m_worker->set_nonblocking(nonblock) : -2;
}

QString VORNHID::get_manufacturer() { return hasDevice() ? m_worker->get_manufacturer() : QString(); }
QString VORNHID::get_product() { return hasDevice() ? m_worker->get_product() : QString(); }
QString VORNHID::get_serial_number() { return hasDevice() ? m_worker->get_serial_number() : QString(); }

QString VORNHID::get_indexed_string(int string_index)
{
    return hasDevice() ? m_worker->get_indexed_string(string_index) : QString();
}

QString VORNHID::getLastErrorString()
{
    return hasDevice() ? m_worker->error_string() : devNoOpen;
}

// Tests isOpen() directly instead of calling hasDevice(), so polling the error code adds no log
// lines.
int VORNHID::getLastError()
{
    return m_worker->isOpen() ? m_worker->error() : -2;
}

void VORNHID::changedObjectName(const QString& newName)
{
    msg(__LINE__, "changedObjectName", newName, 0);
}
