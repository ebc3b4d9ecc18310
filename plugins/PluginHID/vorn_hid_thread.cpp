/*
 * Runs one HID device through the hidapi entry points held in a binding that all workers share and
 * count. An open stores the device handle and starts a loop, which on each pass sends at most one
 * queued report, pauses, then polls for input and emits it. The owner's calls use the same handle
 * from another thread, with m_deviceLock guarding the handle and the read buffers, and m_queueLock
 * guarding the queue and the writes. Closing must stop the loop before it releases the handle.
 */
#include "vorn_hid_thread.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <cstring>
#include <vector>

#include "hidcontrol.h"
#include "plugin_base.h"

// Null until the first worker is constructed and again after the last is destroyed; the methods
// here use it unchecked because a living worker holds a count on it.
HidControl* VORNHidThr::hidCtrl = nullptr;

namespace {

// Guards the creation of the binding by the first worker and its deletion
// by the last, which may run in different script threads.
QMutex g_bindingLock;

// Reports from this vendor are delivered in two parts, the first kSplitPrefix bytes long; see
// deliver().
constexpr ushort kSplitVendor = 0x0C2E;
constexpr int kSplitPrefix = 5;
// Slept once per pass, and a pass sends one queued report, so ten queued reports need at least
// nine pauses, 18 ms.
constexpr int kLoopPauseMs = 2;
constexpr int kStartWaitMs = 500;
constexpr int kStartPollMs = 5;

// Pads to four digits and adds the prefix after upper-casing, so the x stays small: 0x0C2E becomes
// "c2e", "C2E", "0C2E" and finally "0x0C2E".
QString idHex(ushort id)
{
    return QStringLiteral("0x") + QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString wideText(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text).trimmed() : QString();
}

} // namespace

VORNHidThr::VORNHidThr(Plugin_base* owner)
    : QThread(owner)
    , m_owner(owner)
{
    Plugin_base::connect_msg(this);
    {
        // The null test, the creation and the count form one step under the lock; otherwise
        // another thread's last worker could delete the binding between the test and the ref.
        QMutexLocker lock(&g_bindingLock);
        if (!hidCtrl)
            hidCtrl = new HidControl;
        HidControl::cntr.ref();
    }
    connect(this, &QThread::finished, this, &VORNHidThr::sl_finished);
}

// The order matters: the loop uses the handle, so it ends first, and closing the handle needs
// hid_close from the binding, so the count is dropped last.
VORNHidThr::~VORNHidThr()
{
    haltThread();
    closeDevice();
    QMutexLocker lock(&g_bindingLock);
    // deref() is false only when the count reaches zero: going from 2 to 1 keeps the binding,
    // going from 1 to 0 deletes it.
    if (!HidControl::cntr.deref()) {
        delete hidCtrl;
        hidCtrl = nullptr;
    }
}

void VORNHidThr::msg(int line, const char* function, const QString& text, int level)
{
    emit s_msg("vorn_hid_thread", line, function, text, level);
}

bool VORNHidThr::trace() const
{
    return m_owner && m_owner->traceLog();
}

// The library is tested before its initialisation, so a library that did not load gives -3 rather
// than -4.
int VORNHidThr::openRefusal() const
{
    if (!hidCtrl->libLoad)
        return -3;
    if (!hidCtrl->libInit)
        return -4;
    if (m_device)
        return -2;
    return 0;
}

// Call it with m_device set and m_deviceLock released: set_nonblocking takes that lock itself and
// QMutex is not recursive, which is why the opens hold it only in an inner block.
void VORNHidThr::startLoop()
{
    // Cleared before the start, not by the thread: a halt that comes before
    // the new thread has begun must not be undone by it.
    m_stop.storeRelaxed(0);
    // Non-blocking before the open returns: a script read right after the
    // open must not wait for a report the loop would not have waited for.
    set_nonblocking(1);
    start(QThread::HighPriority);
}

int VORNHidThr::open(ushort vendor_id, ushort product_id, int interface_number)
{
    if (const int refusal = openRefusal())
        return refusal;
    {
        QMutexLocker lock(&m_deviceLock);
        QByteArray path;
        // Both entries are required, because a list that could not be freed must not be requested.
        if (hidCtrl->hid_enumerate && hidCtrl->hid_free_enumeration) {
            hid_device_info* list = hidCtrl->hid_enumerate(vendor_id, product_id);
            for (hid_device_info* d = list; d; d = d->next) {
                if (d->vendor_id == vendor_id && d->product_id == product_id
                    && d->interface_number == interface_number && d->path) {
                    // Copied out because d->path belongs to the list, which is freed before the
                    // path is used. The first matching interface wins.
                    path = QString::fromUtf8(d->path).toLocal8Bit();
                    break;
                }
            }
            hidCtrl->hid_free_enumeration(list);
        }
        if (!path.isEmpty() && hidCtrl->hid_open_path)
            m_device = hidCtrl->hid_open_path(path.constData());
    }
    if (!m_device)
        return -5;
    // Set before the loop starts, since deliver() reads the vendor id in the loop's thread.
    m_vendorId = vendor_id;
    m_productId = product_id;
    startLoop();
    return 0;
}

int VORNHidThr::open(ushort vendor_id, ushort product_id, const QString& serial_number)
{
    if (const int refusal = openRefusal())
        return refusal;
    {
        QMutexLocker lock(&m_deviceLock);
        // A named variable keeps the wide text alive while hid_open uses its pointer. An empty
        // serial number is passed as null, which makes hidapi take the first device with these
        // ids.
        const std::wstring serial = serial_number.toStdWString();
        if (hidCtrl->hid_open)
            m_device = hidCtrl->hid_open(vendor_id, product_id, serial_number.isEmpty() ? nullptr : serial.c_str());
    }
    if (!m_device)
        return -5;
    m_vendorId = vendor_id;
    m_productId = product_id;
    startLoop();
    QElapsedTimer waited;
    waited.start();
    // Ends as soon as the thread counts as running, or after 500 ms, which is about 100 polls of 5
    // ms.
    while (!isRunning() && waited.elapsed() < kStartWaitMs)
        QThread::msleep(kStartPollMs);
    const QString started = tr("запуск обмена") + QStringLiteral(": ");
    if (isRunning()) {
        msg(__LINE__, "open", started + tr("успешно"), 3);
        return 0;
    }
    msg(__LINE__, "open", started + tr("с ошибкой"), -1);
    return -6;
}

// The ids are not known from a path, so m_vendorId and m_productId keep their values, 0 after a
// close.
int VORNHidThr::open_path(const QString& path)
{
    if (const int refusal = openRefusal())
        return refusal;
    {
        QMutexLocker lock(&m_deviceLock);
        if (hidCtrl->hid_open_path)
            m_device = hidCtrl->hid_open_path(path.toLocal8Bit().constData());
    }
    if (!m_device)
        return -5;
    startLoop();
    return 0;
}

// The loop has no event loop of its own; it ends when it sees m_stop set or no device.
void VORNHidThr::run()
{
    if (trace())
        msg(__LINE__, "run", tr("запуск обслуживающего потока"), 1);
    if (!m_device)
        return;
    while (m_stop.loadRelaxed() != 1) {
        if (!m_device)
            return;
        {
            // The queue lock is held through the write, so write() and write_raw() wait for the
            // report in progress. Where both locks are needed, the queue lock comes first; taking
            // them the other way round elsewhere could deadlock.
            QMutexLocker queue(&m_queueLock);
            if (!m_queue.isEmpty()) {
                // Taken off the queue before it is sent, so a failed report is announced by
                // errWrite and not tried again.
                const QByteArray report = m_queue.takeFirst();
                QMutexLocker device(&m_deviceLock);
                const int written = hidCtrl->hid_write
                    ? hidCtrl->hid_write(m_device, reinterpret_cast<const unsigned char*>(report.constData()),
                                         size_t(report.size()))
                    : -1;
                if (written < 0)
                    emit errWrite();
            }
        }
        // Slept with both locks released, which gives the owner's calls their chance to get in.
        QThread::msleep(kLoopPauseMs);
        QByteArray report;
        int got = 0;
        {
            // A time-out of 0 never waits, whatever mode a script set: the
            // loop always comes back to its stop flag.
            QMutexLocker device(&m_deviceLock);
            if (!hidCtrl->hid_read_timeout) {
                emit errRead();
                continue;
            }
            got = hidCtrl->hid_read_timeout(m_device, m_report, sizeof m_report, 0);
            // Copied while the device lock is held, because readInto() fills the same m_report
            // from the owner's thread.
            if (got > 0)
                report = QByteArray(reinterpret_cast<const char*>(m_report), got);
        }
        if (got > 0)
            deliver(report);
        else if (got < 0)
            emit errRead();
    }
    if (trace())
        msg(__LINE__, "run", tr("остановка обслуживающего потока"), 1);
}

// A 12-byte report from the split vendor is emitted as 5 bytes and then 7. One of exactly 5 bytes
// is followed by an empty array, and one of 4 bytes goes out whole, as do reports of other
// vendors.
void VORNHidThr::deliver(const QByteArray& report)
{
    QByteArray rest = report;
    if (m_vendorId == kSplitVendor && rest.size() >= kSplitPrefix) {
        emit readyRead(QVariant(rest.left(kSplitPrefix)));
        rest.remove(0, kSplitPrefix);
    }
    emit readyRead(QVariant(rest));
}

// The flag is what ends run(). With no loop running, wait() returns at once, so the destructor can
// call this for a device that was never opened.
void VORNHidThr::haltThread()
{
    m_stop.storeRelaxed(1);
    quit();
    // The loop never blocks for long (its reads do not wait), so it is
    // always waited for, never terminated.
    wait();
    if (trace())
        msg(__LINE__, "haltThread", tr("остановка обмена"), 1);
}

// The lock lets a call that is using the handle under it finish first. Clearing the pointer makes
// a second call do nothing and makes isOpen() false.
void VORNHidThr::closeDevice()
{
    QMutexLocker lock(&m_deviceLock);
    if (m_device && hidCtrl->hid_close)
        hidCtrl->hid_close(m_device);
    m_device = nullptr;
}

void VORNHidThr::sl_finished()
{
    closeDevice();
}

// Gives -5 when nothing is open, -2 when the loop is still running and 0 once the device is
// released.
int VORNHidThr::close()
{
    if (!m_device)
        return -5;
    haltThread();
    // Reset only after the halt, because the loop reads the vendor id for each report it delivers.
    m_vendorId = 0;
    m_productId = 0;
    if (isRunning())
        return -2;
    // The loop has ended: the device can go now rather than when the
    // finished signal comes round, so a script may open again at once.
    closeDevice();
    return 0;
}

// Builds an array-like map: two devices give the keys "0" and "1" and a length of 2. An unusable
// library gives just a length of 0. hidapi treats an id of 0 as matching any device.
QVariant VORNHidThr::enumerate(ushort vendor_id, ushort product_id)
{
    QVariantMap result;
    result.insert(QStringLiteral("length"), 0);
    if (!hidCtrl->libLoad || !hidCtrl->libInit || !hidCtrl->hid_enumerate || !hidCtrl->hid_free_enumeration)
        return result;
    QMutexLocker lock(&m_deviceLock);
    hid_device_info* list = hidCtrl->hid_enumerate(vendor_id, product_id);
    int count = 0;
    for (hid_device_info* d = list; d; d = d->next, ++count) {
        QVariantMap device;
        device.insert(QStringLiteral("vid"), d->vendor_id);
        device.insert(QStringLiteral("vid_hex"), idHex(d->vendor_id));
        device.insert(QStringLiteral("pid"), d->product_id);
        device.insert(QStringLiteral("pid_hex"), idHex(d->product_id));
        device.insert(QStringLiteral("path"), QString::fromUtf8(d->path ? d->path : "").trimmed());
        device.insert(QStringLiteral("serial"), wideText(d->serial_number));
        device.insert(QStringLiteral("manufacturer"), wideText(d->manufacturer_string));
        device.insert(QStringLiteral("product"), wideText(d->product_string));
        device.insert(QStringLiteral("release"), d->release_number);
        device.insert(QStringLiteral("interface"), d->interface_number);
        // Tested by opening the device for a moment: whatever cannot be opened counts as busy,
        // whether it is in use, access is denied or it has no path.
        bool busy = true;
        if (hidCtrl->hid_open_path && d->path) {
            if (hid_device* probe = hidCtrl->hid_open_path(d->path)) {
                busy = false;
                if (hidCtrl->hid_close)
                    hidCtrl->hid_close(probe);
            }
        }
        device.insert(QStringLiteral("busy"), busy);
        result.insert(QString::number(count), device);
    }
    // Freed only after the loop, as the next pointers and texts belong to the list; the map holds
    // its own copies.
    hidCtrl->hid_free_enumeration(list);
    result.insert(QStringLiteral("length"), count);
    return result;
}

// A result of 0 means queued, not sent; a later failure shows only as errWrite.
int VORNHidThr::write(const QByteArray& data)
{
    if (!m_device)
        return -5;
    QMutexLocker lock(&m_queueLock);
    m_queue.append(data);
    return 0;
}

int VORNHidThr::write_raw(const QByteArray& data)
{
    if (!m_device)
        return -5;
    // The loop holds this lock while it writes, so the two writes cannot overlap. The raw report
    // goes out ahead of those still queued, and the result is hidapi's own.
    QMutexLocker lock(&m_queueLock);
    if (!hidCtrl->hid_write)
        return -2;
    return hidCtrl->hid_write(m_device, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
}

// Common body of the three reads. A positive result is the number of bytes appended to out, 0
// means no data, -2 an unresolved entry and -5 no device; other negative values come from hidapi.
int VORNHidThr::readInto(QByteArray& out, Read kind, int milliseconds)
{
    if (!m_device)
        return -5;
    // Held for the whole call, so a timed read that waits also holds up the loop's polling.
    QMutexLocker lock(&m_deviceLock);
    // More than tidiness: hidapi takes the report ID of a feature request from the first byte of
    // the buffer, so clearing it asks for report 0 instead of whatever the last read left there.
    std::memset(m_report, 0, sizeof m_report);
    int got = -2;
    switch (kind) {
    case Read::Plain:
        if (hidCtrl->hid_read)
            got = hidCtrl->hid_read(m_device, m_report, sizeof m_report);
        break;
    case Read::Timed:
        if (hidCtrl->hid_read_timeout)
            got = hidCtrl->hid_read_timeout(m_device, m_report, sizeof m_report, milliseconds);
        break;
    case Read::Feature:
        if (hidCtrl->hid_get_feature_report)
            got = hidCtrl->hid_get_feature_report(m_device, m_report, sizeof m_report);
        break;
    }
    if (got > 0)
        out.append(reinterpret_cast<const char*>(m_report), got);
    return got;
}

// Competes with the loop for input: a report taken here is not emitted by readyRead as well.
// Without data it returns 0 at once, unless a script has switched the device back to blocking
// mode.
int VORNHidThr::read(QByteArray& out)
{
    return readInto(out, Read::Plain, 0);
}

int VORNHidThr::read_timeout(QByteArray& out, int milliseconds)
{
    return readInto(out, Read::Timed, milliseconds);
}

int VORNHidThr::get_feature_report(QByteArray& out)
{
    return readInto(out, Read::Feature, 0);
}

// Sent at once in the caller's thread, past the queue. hidapi expects the report ID in the first
// byte, so the data must already begin with it.
int VORNHidThr::send_feature_report(const QByteArray& data)
{
    if (!m_device)
        return -5;
    QMutexLocker lock(&m_deviceLock);
    if (!hidCtrl->hid_send_feature_report)
        return -2;
    return hidCtrl->hid_send_feature_report(m_device, reinterpret_cast<const unsigned char*>(data.constData()),
                                            size_t(data.size()));
}

int VORNHidThr::set_nonblocking(int nonblock)
{
    if (!m_device)
        return -5;
    QMutexLocker lock(&m_deviceLock);
    if (!hidCtrl->hid_set_nonblocking)
        return -2;
    return hidCtrl->hid_set_nonblocking(m_device, nonblock);
}

template <class Query>
QString VORNHidThr::queryString(Query query)
{
    if (!m_device)
        return QString();
    QMutexLocker lock(&m_deviceLock);
    // Ends the text in advance, so a query that writes nothing gives an empty string and not the
    // previous answer.
    m_strings[0] = 0;
    // The size is passed in characters, 256, not in bytes.
    if (!query(m_strings, sizeof m_strings / sizeof m_strings[0]))
        return QString();
    // Puts an end mark in the last element, so the conversion stops inside the buffer even if the
    // query filled it completely.
    m_strings[255] = 0;
    return QString::fromWCharArray(m_strings).trimmed();
}

QString VORNHidThr::get_manufacturer()
{
    return queryString([this](wchar_t* s, size_t n) {
        // The comma drops hidapi's result: the lambda is false only for an unresolved entry, and a
        // failed query is recognised by its empty text.
        return hidCtrl->hid_get_manufacturer_string && (hidCtrl->hid_get_manufacturer_string(m_device, s, n), true);
    });
}

QString VORNHidThr::get_product()
{
    return queryString([this](wchar_t* s, size_t n) {
        return hidCtrl->hid_get_product_string && (hidCtrl->hid_get_product_string(m_device, s, n), true);
    });
}

QString VORNHidThr::get_serial_number()
{
    return queryString([this](wchar_t* s, size_t n) {
        return hidCtrl->hid_get_serial_number_string && (hidCtrl->hid_get_serial_number_string(m_device, s, n), true);
    });
}

QString VORNHidThr::get_indexed_string(int index)
{
    return queryString([this, index](wchar_t* s, size_t n) {
        return hidCtrl->hid_get_indexed_string && (hidCtrl->hid_get_indexed_string(m_device, index, s, n), true);
    });
}

QString VORNHidThr::error_string()
{
    if (!m_device || !hidCtrl->hid_error)
        return QString();
    QMutexLocker lock(&m_deviceLock);
    // Converted under the lock because the text belongs to hidapi, which may replace it on a later
    // call.
    return wideText(hidCtrl->hid_error(m_device));
}

// hidapi offers only a text, so the number just says whether there is one: -1 for a text, 0 for
// none or for an unresolved entry.
int VORNHidThr::error()
{
    if (!m_device)
        return -5;
    if (!hidCtrl->hid_error)
        return 0;
    QMutexLocker lock(&m_deviceLock);
    return hidCtrl->hid_error(m_device) ? -1 : 0;
}
