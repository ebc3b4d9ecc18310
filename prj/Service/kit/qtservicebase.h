#ifndef QTSERVICEBASE_H
#define QTSERVICEBASE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

class QtServiceBasePrivate;

// The base of every daemon of the system: parses the service command line,
// runs the service's application object with its control socket and writes
// to syslog.
class QtServiceBase
{
public:
    enum MessageType { Success = 0, Error = 1, Warning = 2, Information = 3 };
    enum ServiceFlag { CanBeSuspended = 0x1, CannotBeStopped = 0x2 };

    QtServiceBase(int argc, char** argv, const QString& name);
    virtual ~QtServiceBase();

    // The name the service was made with.
    QString serviceName() const;
    QString serviceDescription() const;
    int startupType() const;
    int serviceFlags() const;
    // Names the registry entry the detached start takes its arguments from.
    void setServiceName(const QString& name);
    void setServiceDescription(const QString& description);
    void setStartupType(int type);
    void setServiceFlags(int flags);

    int exec();
    void logMessage(const QString& message, int type = Success, int id = 0, uint category = 0,
                    const QByteArray& data = QByteArray());
    QString programFilePath() const;

    static QtServiceBase* instance();

    // Called by the kit, by signal bridges and by the control socket.
    virtual void start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int /*code*/) {}

protected:
    virtual void createApplication(int& argc, char** argv) = 0;
    virtual int executeApplication() = 0;

    // The one line printed by "-v"; each program of the system has its own.
    void setVersionLine(const QString& line);

private:
    int runService(bool asService, const QStringList& arguments);
    int runPath();
    bool startDetached();
    int query(bool all, bool title);
    void printDirectory();
    void openControlSocket();
    void closeControlSocket();

    QtServiceBasePrivate* d;
};

#endif
