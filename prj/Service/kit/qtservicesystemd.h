#ifndef QTSERVICESYSTEMD_H
#define QTSERVICESYSTEMD_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the kit asks of systemd, through systemctl.
class QtServiceSystemd
{
public:
    struct UnitState
    {
        int state = 0;
        QString text;
    };

    // Worked out once per process: systemd is PID 1 and answers.
    static bool isRunning();
    static QString findSystemctl();
    static QString unitFilePath(const QString& name);
    static bool unitFileExists(const QString& name);
    // Running, starting or reloading under systemd.
    static bool isActive(const QString& name);
    // Runs systemctl and prints one status line, with its output on failure.
    static bool run(const QStringList& arguments);
    // The trimmed standard output of systemctl; the exit status is not looked at.
    static QString output(const QStringList& arguments);
    static UnitState query(const QString& name);

    // The arguments padded to a fixed width for the status lines.
    static QByteArray statusWord(const QStringList& arguments);
    // The state number and text of the listing, from the answers of
    // is-enabled, is-active and is-failed.
    static UnitState unitState(const QString& enabled, const QString& active, const QString& failed);
};

#endif
