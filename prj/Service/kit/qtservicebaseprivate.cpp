/*
 * Holds one service's identity and arguments and derives two things from them: the char pointer
 * vector for the application object, and the program's absolute path, for which args must have the
 * program first.
 */
#include "qtservicebaseprivate.h"

#include <QDir>
#include <QFileInfo>

#include "qtserviceregistry.h"
#include "qtservicesysprivate.h"

// Members are built in declaration order, so registryPath must stay declared before the controller
// that receives it.
QtServiceBasePrivate::QtServiceBasePrivate(QtServiceBase* owner, const QString& name)
    : owner(owner)
    , serviceName(name)
    , registryPath(QLatin1String(QtServiceRegistry::defaultPath))
    , controller(name, registryPath)
{
}

QtServiceBasePrivate::~QtServiceBasePrivate()
{
    delete controlServer;
}

void QtServiceBasePrivate::buildArgumentVector(const QStringList& arguments)
{
    m_encodedArgs.clear();
    m_argv.clear();
    for (const QString& argument : arguments)
        m_encodedArgs.append(argument.toLocal8Bit());
    // Pointers are taken once the list is complete; changing m_encodedArgs afterwards could leave
    // them dangling.
    for (QByteArray& encoded : m_encodedArgs)
        m_argv.push_back(encoded.data());
    m_argv.push_back(nullptr);
    m_argc = int(m_encodedArgs.size());
}

QString QtServiceBasePrivate::programFilePath() const
{
    if (args.isEmpty())
        return QString();
    const QString invoked = args.first();
    const QString fileName = QFileInfo(invoked).fileName();
    QString dir;
    if (invoked.startsWith(QLatin1Char('/'))) {
        dir = QFileInfo(invoked).absolutePath();
    } else if (!invoked.contains(QLatin1Char('/'))) {
        dir = QDir::currentPath();
        // The first PATH folder that holds the file wins; the current folder stands if none does.
        for (const QString& entry : qEnvironmentVariable("PATH").split(QLatin1Char(':'))) {
            if (QFileInfo(QDir(entry), invoked).isFile()) {
                dir = QDir(entry).absolutePath();
                break;
            }
        }
    } else {
        // From /opt/vorn, "./bin/prog" gives the folder /opt/vorn/bin, so the result depends on
        // the working directory at the time of the call.
        dir = QDir::cleanPath(QDir::current().absoluteFilePath(invoked.left(invoked.lastIndexOf(QLatin1Char('/')))));
    }
    return QDir(dir).absoluteFilePath(fileName);
}
