#ifndef VORNSERVICE_H
#define VORNSERVICE_H

#include <QCoreApplication>
#include <QPointer>

#include "qtservice.h"

class VornKepStreamer;

// The relay's service on the service kit: prepares the process and runs the
// one server object; pause and resume close and reopen the device links.
class VornService : public QtService<QCoreApplication>
{
public:
    static constexpr const char* defaultLabel = "Vorn.KEP2";

    VornService(int argc, char** argv, const QString& name);
    ~VornService() override;

    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void processCommand(int code) override;

private:
    void extendLibraryPaths();

    QString m_label;
    QPointer<VornKepStreamer> m_server;
};

#endif
