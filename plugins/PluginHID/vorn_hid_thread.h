#ifndef VORN_HID_THREAD_H
#define VORN_HID_THREAD_H

#include <QAtomicInt>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QVariant>

#include <hidapi/hidapi.h>

class HidControl;
class Plugin_base;

// The worker of one HID object: owns the open device and, while it is open,
// runs the loop that sends queued output reports and delivers input
// reports. Every other operation runs in the owner's thread under a lock.
class VORNHidThr : public QThread
{
    Q_OBJECT
public:
    explicit VORNHidThr(Plugin_base* owner);
    ~VORNHidThr() override;

    int open(ushort vendor_id, ushort product_id, int interface_number);
    int open(ushort vendor_id, ushort product_id, const QString& serial_number);
    int open_path(const QString& path);
    int close();
    QVariant enumerate(ushort vendor_id, ushort product_id);

    int write(const QByteArray& data);
    int write_raw(const QByteArray& data);
    int read(QByteArray& out);
    int read_timeout(QByteArray& out, int milliseconds);
    int get_feature_report(QByteArray& out);
    int send_feature_report(const QByteArray& data);
    int set_nonblocking(int nonblock);

    QString get_manufacturer();
    QString get_product();
    QString get_serial_number();
    QString get_indexed_string(int index);
    QString error_string();
    int error();

    void haltThread();
    // Closes the device once its loop has ended.
    void closeDevice();

    bool isOpen() const { return m_device != nullptr; }
    bool textMode() const { return m_textMode; }
    ushort vendorId() const { return m_vendorId; }
    ushort productId() const { return m_productId; }
    static HidControl* hidCtrl;

signals:
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);
    void errWrite();
    void errRead();
    void readyRead(QVariant data);

private slots:
    void sl_finished();

protected:
    void run() override;

private:
    // The common refusals of the three opens, 0 when an open may go on.
    int openRefusal() const;
    void startLoop();
    void deliver(const QByteArray& report);
    bool trace() const;
    enum class Read { Plain, Timed, Feature };
    // One string query into the string buffer; `query` answers false when
    // its entry did not resolve.
    template <class Query>
    QString queryString(Query query);
    int readInto(QByteArray& out, Read kind, int milliseconds);
    void msg(int line, const char* function, const QString& text, int level);

    ushort m_vendorId = 0;
    ushort m_productId = 0;
    // Reports reach scripts as whole byte arrays, zero bytes included.
    const bool m_textMode = false;
    QAtomicInt m_stop;
    QMutex m_queueLock;
    QMutex m_deviceLock;
    QList<QByteArray> m_queue;
    hid_device* m_device = nullptr;
    wchar_t m_strings[256];
    unsigned char m_report[1024];
    Plugin_base* m_owner;
};

#endif
