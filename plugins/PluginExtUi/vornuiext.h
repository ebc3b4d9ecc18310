#ifndef VORNUIEXT_H
#define VORNUIEXT_H

#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QScriptValue>
#include <QVariant>

#include "plugin_base.h"

class QTimer;
class QWidget;
class VORNLocalServer;

// The script's driver of one form in the form loader VornUi: a local server
// of its own, the loader as its child process, maps both ways, pings, and a
// restart of the loader under auto_load. The link serves only the process it
// started, under the same user.
class VORNUiExt : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(bool auto_load READ autoLoad WRITE setAutoLoad)
    Q_PROPERTY(bool loaded READ loaded)
    Q_PROPERTY(int ping_time READ pingTime WRITE setPingTime)

public:
    VORNUiExt(QObject* parent, QScriptEngine* engine);
    ~VORNUiExt() override;

    bool autoLoad() const { return m_autoLoad; }
    void setAutoLoad(bool on) { m_autoLoad = on; }
    bool loaded() const;
    int pingTime() const { return m_pingTime; }
    void setPingTime(int ms) { m_pingTime = ms; }

    void removaAll();

signals:
    void resv(const QVariant& var);

public slots:
    bool ui_load(const QString& ui_file, const QString& ui_wflags);
    bool ui_load(const QString& ui_file);
    void send(const QVariant& var);
    void stop();
    int key(const QString& sKey);
    QString key(int iKey);
    // The usable area of the screen `where` names (VornScreenChoice): one
    // member, as the engine cannot choose between forms for a number, a
    // widget and a point.
    QRect availableGeometry(QScriptValue where);
    int numScreens();
    int screenCount();
    int primaryScreen();

private slots:
    void mess_in(const QVariant& var, quintptr socketDescriptor);
    void ui_finished(int exitCode, QProcess::ExitStatus exitStatus);
    void ui_error(QProcess::ProcessError proc_err);
    void ui_auto_load();
    void sl_TimerWD();
    void readyReadStandardOutput();
    void readyReadStandardError();
    void connected(quintptr);

private:
    bool linked() const;
    bool startServer();
    QStringList loaderArguments(const QString& serverName) const;
    bool fromLoader(quintptr descriptor) const;
    void report(int line, const QString& text, int level);
    void handleText(const QString& text, quintptr descriptor);
    bool currentProcess() const;
    void releaseProcess();
    void logOutput(const QByteArray& bytes, const char* slot, int level, bool leadingBreak);

    bool m_autoLoad = false;
    int m_pingTime = 10000;
    QString m_formFile;
    QString m_flagsText;
    QPointer<QTimer> m_pingTimer;
    QPointer<VORNLocalServer> m_server;
    QPointer<QProcess> m_process;
    // The last loader started, only compared: the end of one that a later
    // ui_load replaced must not tear down the new link.
    const QObject* m_lastStarted = nullptr;
    // The one client that the started loader opened; 0 until it connects.
    quintptr m_loaderClient = 0;
};

#endif
