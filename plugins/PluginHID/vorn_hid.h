#ifndef VORN_HID_H
#define VORN_HID_H

#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QScriptEngine;
class VORNHidThr;

// The script class HID: one device through its worker, the worker's codes
// turned into script results and log lines, its signals re-emitted in the
// script's thread.
class VORNHID : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString objectName READ objectName WRITE setObjectName NOTIFY changeObjectName)
    Q_PROPERTY(bool isOpen READ isOpen)
    Q_PROPERTY(bool libLoad READ libLoad)
    Q_PROPERTY(bool libInit READ libInit)
    Q_PROPERTY(bool stringMode READ stringMode)
    Q_PROPERTY(ushort vendor_id READ vendor_id)
    Q_PROPERTY(ushort product_id READ product_id)
public:
    VORNHID(QObject* parent, QScriptEngine* engine);
    ~VORNHID() override;

    bool isOpen() const;
    bool libLoad() const;
    bool libInit() const;
    bool stringMode() const;
    ushort vendor_id() const;
    ushort product_id() const;

    static QString libNoInit;
    static QString libNoLoad;
    static QString devNoOpen;
    static QString devNoClose;

signals:
    void changeObjectName(QString name);
    void readyRead(QVariant data);
    void errWrite();
    void errRead();

public slots:
    bool open(ushort vendor_id, ushort product_id, int interface_number);
    bool open(ushort vendor_id, ushort product_id, const QString& serial_number = QString());
    bool open_path(const QString& path);
    bool close();
    QVariant enumerate(ushort vendor_id = 0, ushort product_id = 0);
    int write(const QScriptValue& var);
    int write_raw(const QScriptValue& var);
    QVariant read_timeout(int milliseconds = -1);
    QVariant read();
    int set_nonblocking(int nonblock);
    int send_feature_report(const QScriptValue& var);
    QVariant get_feature_report();
    QString get_manufacturer();
    QString get_product();
    QString get_serial_number();
    QString get_indexed_string(int string_index);
    QString getLastErrorString();
    int getLastError();
    void changedObjectName(const QString& newName);

private:
    // What the data conversion shared by the writes gives.
    struct Bytes
    {
        QByteArray data;
        // 0, or the refusal: -3 not convertible, -4 type not supported,
        // -5 empty (each slot maps them to its own results).
        int refusal = 0;
    };
    Bytes bytesOf(const QScriptValue& var);
    int sendBytes(const QScriptValue& var, int emptyCode, int (VORNHidThr::*send)(const QByteArray&));
    bool openResult(int code);
    QVariant readResult(int code, const QByteArray& bytes);
    bool hasDevice();
    void msg(int line, const char* function, const QString& text, int level);

    VORNHidThr* m_worker;
};

#endif
