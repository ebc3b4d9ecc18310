#ifndef QTSERVICEBASEPRIVATE_H
#define QTSERVICEBASEPRIVATE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

#include "qtservicecontroller.h"

class QtServiceBase;
class QtServiceSysPrivate;

// The kit state behind one QtServiceBase: its identity and the process
// arguments, plus the argument vector handed to the application object.
class QtServiceBasePrivate
{
public:
    QtServiceBasePrivate(QtServiceBase* owner, const QString& name);
    ~QtServiceBasePrivate();

    // The application object keeps argc and argv for its whole life, so the
    // vector built from the arguments lives here, not on a stack frame.
    void buildArgumentVector(const QStringList& arguments);
    int& argumentCount() { return m_argc; }
    char** argumentVector() { return m_argv.data(); }
    // The running program's absolute path, found from the first argument as
    // the shell found it.
    QString programFilePath() const;

    QtServiceBase* owner;
    QString serviceName;
    QString description;
    int startupType = 1;
    int serviceFlags = 0;
    QStringList args;
    QString versionLine;
    QString registryPath;
    QtServiceController controller;
    // Exists while the process runs as the service.
    QtServiceSysPrivate* controlServer = nullptr;

private:
    QList<QByteArray> m_encodedArgs;
    std::vector<char*> m_argv;
    int m_argc = 0;
};

#endif
