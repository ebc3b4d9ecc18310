#ifndef HOSTSTANDINS_H
#define HOSTSTANDINS_H

#include <QObject>
#include <QSet>
#include <QStringList>

// Stand-ins for the host objects that plug-in code reaches only by class and
// object name; the real ones live in the host programs.
class VornPostStandIn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QStringList inserted;
    QStringList messages;

    Q_INVOKABLE void insertObject(QString objName, QObject* obj) { inserted << objName; Q_UNUSED(obj) }

protected slots:
    void plugin_msg(const char*, int, const char* fn, const QString& text, int level)
    {
        messages << QStringLiteral("%1|%2|%3").arg(QLatin1String(fn), text).arg(level);
    }
};

class VornServerStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool gui MEMBER gui)
    Q_PROPERTY(int timeout_end MEMBER timeout_end)
public:
    using QObject::QObject;
    bool gui = false;
    int timeout_end = 15000;
    int status = 2;
    int guiAnswer = 0;
    QSet<int> tcpPorts;
    QStringList messages;
    QStringList libs;

    Q_INVOKABLE int isGuiApp() { return guiAnswer; }
    Q_INVOKABLE int statusInt() { return status; }
    Q_INVOKABLE bool loadLib(QString name) { libs << name; return name == QLatin1String("good"); }

public slots:
    void aTcp(quint16 port) { tcpPorts.insert(port); }
    void rTcp(quint16 port) { tcpPorts.remove(port); }

protected slots:
    void plugin_msg(const char*, int, const char* fn, const QString& text, int level)
    {
        messages << QStringLiteral("%1|%2|%3").arg(QLatin1String(fn), text).arg(level);
    }
};

// Collects Qt's critical messages (trace lines) while it lives.
class TraceCapture
{
public:
    TraceCapture();
    ~TraceCapture();
    static QStringList lines;
private:
    QtMessageHandler m_previous;
};

#endif
