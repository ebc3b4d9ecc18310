#ifndef VORNSERVICE_H
#define VORNSERVICE_H

#include <QCoreApplication>
#include <QPointer>

#include "qtservice.h"

class UnixSignalBridge;
class VornServer;

// The service edition's service object: runs the one server of the process
// and turns every stop request into the server's orderly halt.
class VornService : public QtService<QCoreApplication>
{
public:
    VornService(int argc, char** argv, const QString& name);
    ~VornService() override;

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void processCommand(int code) override;

protected:
    void createApplication(int& argc, char** argv) override;
    int executeApplication() override;

private:
    void enterProgramDirectory();

    QString m_label;
    QPointer<VornServer> m_server;
    QPointer<UnixSignalBridge> m_bridge;
    bool m_commandMode = false;
    bool m_failed = false;
};

#endif
