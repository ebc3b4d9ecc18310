/*
 * Holds process-wide facts: directories, service name and flag, terminal codec, start time, and
 * texts about system and build. The accessors share one state object. settleDirectories fills in
 * the directories and moves the current directory to the program's own, and it must run before
 * extendLibraryPaths, whose relative folders are resolved from there. Until then the directory
 * getters return their defaults.
 */
#include "vornprocess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>
#include <QTextCodec>

#include "vornversion.h"

namespace {

struct ProcessState
{
    bool settled = false;
    QString programDirPath = QStringLiteral("/");
    QDir programDir;
    QDir installRoot;
    QString appOrServiceName;
    bool service = false;
    QTextCodec* terminalCodec = QTextCodec::codecForName("UTF-8");
};

// Built on first use, so code running during static initialisation can call the accessors too.
ProcessState& state()
{
    static ProcessState process;
    return process;
}

const char kPluginDir[] = "../" VORN_PLUGIN_SUBDIR;
const char* const kLibraryDirs[] = {"../lib64", "../lib.x64", "../lib.amd64", "./lib64", "./lib.x64", "./lib.amd64"};

// Taken at static initialisation, before main runs.
const QDateTime kStartTime = QDateTime::currentDateTime();

}  // namespace

void VornProcess::settleDirectories()
{
    ProcessState& s = state();
    // Only the first call counts; a later one neither moves the current directory again nor
    // overwrites a path set by setProgramDirPath.
    if (s.settled)
        return;
    s.settled = true;
    // Needs a living QCoreApplication to know the directory.
    s.programDirPath = QCoreApplication::applicationDirPath();
    QDir::setCurrent(s.programDirPath);
    s.programDir = QDir(s.programDirPath);
    // cleanPath folds the ".." away: /srv/app/bin gives /srv/app.
    s.installRoot = QDir(QDir::cleanPath(s.programDir.absoluteFilePath(QStringLiteral(".."))));
}

// Each addition goes to the front of the search, so the last folder found
// is searched first; the framework keeps paths in canonical form, so they are
// compared in that form.
void VornProcess::extendLibraryPaths()
{
    // Copied before the plug-in folder is added, so the loop below sees the earlier paths and the
    // library folders found.
    QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::addLibraryPath(QFileInfo(QLatin1String(kPluginDir)).canonicalFilePath());
    for (const char* dir : kLibraryDirs) {
        const QFileInfo info{QLatin1String(dir)};
        if (info.isDir())
            paths.append(info.canonicalFilePath());
    }
    for (const QString& path : paths) {
        // The list is read afresh for each path, so two names leading to one folder add it once.
        if (!QCoreApplication::libraryPaths().contains(path, Qt::CaseSensitive))
            QCoreApplication::addLibraryPath(path);
    }
}

QString VornProcess::programDirPath()
{
    return state().programDirPath;
}

// Changes the text only; programDir and installRoot keep the directories settled earlier.
void VornProcess::setProgramDirPath(const QString& path)
{
    state().programDirPath = path;
}

QDir VornProcess::programDir()
{
    return state().programDir;
}

QDir VornProcess::installRoot()
{
    return state().installRoot;
}

QString VornProcess::appOrServiceName()
{
    return state().appOrServiceName;
}

void VornProcess::setAppOrServiceName(const QString& name)
{
    state().appOrServiceName = name;
}

bool VornProcess::isService()
{
    return state().service;
}

void VornProcess::setService(bool on)
{
    state().service = on;
}

QTextCodec* VornProcess::terminalCodec()
{
    return state().terminalCodec;
}

void VornProcess::setTerminalCodec(QTextCodec* codec)
{
    state().terminalCodec = codec;
}

QDateTime VornProcess::startTime()
{
    return kStartTime;
}

QString VornProcess::systemText()
{
    // Put together on the first call and reused, as these values describe the running system.
    static const QString text = QStringLiteral("Sys-Abi: %1\r\nSys-OS: %2 %3\r\nSys-Kernel: %4\r\n")
                                    .arg(QSysInfo::buildAbi(), QSysInfo::prettyProductName(),
                                         QSysInfo::currentCpuArchitecture(), QSysInfo::kernelVersion());
    return text;
}

QString VornProcess::buildDateTime()
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // __DATE__ pads a one-digit day with a second blank, as in "Jan  5"; simplified makes it one,
    // so the split yields three parts.
    const QString date = QString::fromLatin1(__DATE__).simplified();
    const QStringList parts = date.split(QLatin1Char(' '));
    // Stays 0 when no name matches, which makes the date invalid and the returned text empty.
    int month = 0;
    for (int i = 0; i < 12 && parts.size() == 3; ++i) {
        if (parts.at(0) == QLatin1String(months[i]))
            month = i + 1;
    }
    // The numbers are padded into ISO form, so January 5 becomes "01-05" after the year, whatever
    // the locale.
    QDateTime stamp(QDate::fromString(QString::asprintf("%04d-%02d-%02d", parts.value(2).toInt(), month,
                                                        parts.value(1).toInt()),
                                      Qt::ISODate),
                    QTime::fromString(QString::fromLatin1(__TIME__), QStringLiteral("hh:mm:ss")));
    return stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
