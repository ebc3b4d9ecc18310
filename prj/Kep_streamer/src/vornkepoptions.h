#ifndef VORNKEPOPTIONS_H
#define VORNKEPOPTIONS_H

#include <QString>
#include <QStringList>
#include <QVector>

#include "vornkepsnapshotbudget.h"

// The relay's command line read into values, without acting on them.
// Prefix options ("-addr=") are case-sensitive; options with their value in
// the next word ("-p 3005") are not, and take no value when the next word
// begins with "-".
class VornKepOptions
{
public:
    static constexpr quint16 defaultPort = 3005;
    static constexpr quint16 defaultIntervalMs = 50;
    static constexpr int defaultSnapshotLimit = 100;

    // A value that was refused, for the two trace lines it gets.
    struct Refusal
    {
        enum Option { Interval, Udp1, Udp2, WsAddress, SnapshotLimit, SnapshotFiles, SnapshotMiB };
        Option option;
        QString text;
        qint64 parsed;
    };

    // The arguments with the program first.
    static VornKepOptions parse(const QStringList& arguments);

    // More than the program name was given.
    bool given = false;
    bool noFile = false;
    QString address;
    QString file;
    quint16 intervalMs = defaultIntervalMs;
    quint16 udp1 = 0;
    quint16 udp2 = 0;
    bool cfgGiven = false;
    QString cfg;
    // 0 while no "-p" was read; 65535 after a refused one.
    quint16 port = 0;
    bool thresholdGiven = false;
    // Text that is no number gives 0.
    int threshold = 0;
    bool logDirGiven = false;
    QString logDir;
    QString codec;
    // The WebSocket listener's address: loopback unless widened.
    QString wsAddress = QStringLiteral("127.0.0.1");
    int snapshotLimit = defaultSnapshotLimit;
    // The snapshot budget of all clients: files and MiB a minute.
    int snapshotFiles = VornKepSnapshotBudget::defaultFiles;
    int snapshotMiB = VornKepSnapshotBudget::defaultMiB;
    QVector<Refusal> refusals;

private:
    bool readPrefixed(const QString& argument);
    void readValued(const QString& option, const QString& value);
    void readInterval(const QString& value);
    void readCount(const QString& value, Refusal::Option option, int bound, int* count);
    void readUdp(const QString& value, Refusal::Option option, quint16* port);
    void readPort(const QString& value);
};

#endif
