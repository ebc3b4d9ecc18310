#ifndef VORNKEPSTREAMER_H
#define VORNKEPSTREAMER_H

#include <QMap>
#include <QObject>
#include <QPointer>

#include <memory>

class QFileSystemWatcher;
class QTimer;
class VornKepInstanceLock;
class VornKepOptions;
class VornKepStreamerTcp;
class WebSocketServer;

// The relay's one server object ("server"): prepares the process from its
// command line, takes the single-instance lock, opens the WebSocket
// listener, starts the device client and the UDP side, and stops in order.
class VornKepStreamer : public QObject
{
    Q_OBJECT
public:
    VornKepStreamer(QObject* parent, bool startAtOnce);
    ~VornKepStreamer() override;

    // The signal a stop was asked with (0 for SIGINT and the kit's stop).
    static int stopSignal();
    static void setStopSignal(int number);

    WebSocketServer* wsServer() const;
    QString pidFilePath() const;
    void createConnect();
    void suspendConnections();

signals:
    void finished();

public slots:
    void halt();
    bool init();
    void end();
    void restart();
    void final();
    QString tempPath();

protected slots:
    void all_start();
    void iniR(const QString& path);
    void slotTimerOneSecond();
    void del(QObject* obj);
    void qExit(QObject* obj);

private:
    void prepareTempDir();
    void prepareConfigFile();
    void applyOptions(const VornKepOptions& options);
    void traceRefusals(const VornKepOptions& options);
    bool takeLock();
    void listen();
    void failStart();
    void flushSeries();
    void writeReport();
    void ensureClient();
    void logLine(const char* function, const QString& text, int level, bool collapse);

    QMap<quint16, QPointer<VornKepStreamerTcp>> m_clients;
    QPointer<QTimer> m_wakeUpper;
    bool m_logDirGiven = false;
    bool m_iniBusy = false;
    QFileSystemWatcher* m_watcher = nullptr;
    quint16 m_udp1 = 0;
    quint16 m_udp2 = 0;
    std::unique_ptr<VornKepInstanceLock> m_lock;
    QPointer<WebSocketServer> m_wsServer;
    QString m_language;
    QString m_configFile;
    bool m_noFile = false;
    bool m_fileMode = false;
    QString m_playbackFile;
    quint16 m_port = 0;
    QString m_address;
    int m_snapshotLimit;
};

#endif
