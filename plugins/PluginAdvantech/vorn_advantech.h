#ifndef VORN_ADVANTECH_H
#define VORN_ADVANTECH_H

#include <QScriptValue>
#include <QStringList>

#include "plugin_base.h"

class QScriptEngine;
struct AdxDaqNaviTable;

// The script class Advantech: the digital output ports of one DAQ board
// through the library's instant digital-output control, with the last
// library code kept for scripts.
class VORNAdvantech : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName)
    Q_PROPERTY(QString profilePath READ profilePath WRITE setProfilePath)
    Q_PROPERTY(int portCount READ portCount)
    Q_PROPERTY(QString state READ state)
public:
    VORNAdvantech(QObject* parent, QScriptEngine* engine);
    ~VORNAdvantech() override;

    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString& name);
    QString profilePath() const { return m_profilePath; }
    void setProfilePath(const QString& path);
    int portCount() const { return m_portCount; }
    QString state() const;

public slots:
    bool setScriptValueThis(const QScriptValue& scriptValue);
    void ConfigureDevice();
    void configureDevice() { ConfigureDevice(); }
    bool Write(int port, uchar val);
    bool write(int port, uchar val) { return Write(port, val); }
    uchar Read(int port);
    uchar read(int port) { return Read(port); }
    QStringList Devices();
    QStringList devices() { return Devices(); }
    uint lastErr() const { return m_lastCode; }
    QString lastErrStr() const;

private:
    // Records a library code, logging errors; true for success.
    bool check(quint32 code);
    quint32 selectDevice(const QString& name);
    bool portUsable(int port);
    void msg(int line, const char* function, const QString& text, int level);

    const AdxDaqNaviTable* m_daq = nullptr;
    void* m_control = nullptr;
    int m_portCount = 0;
    quint32 m_lastCode = 0;
    QString m_deviceName;
    QString m_profilePath;
};

#endif
