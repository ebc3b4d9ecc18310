#ifndef QTSERVICE_H
#define QTSERVICE_H

#include <QPointer>

#include "qtservicebase.h"

// A service whose application object is of the given Qt application class.
template <typename Application>
class QtService : public QtServiceBase
{
public:
    QtService(int argc, char** argv, const QString& name)
        : QtServiceBase(argc, argv, name)
    {
    }

protected:
    Application* application() const { return m_app; }

    void createApplication(int& argc, char** argv) override { m_app = new Application(argc, argv); }
    int executeApplication() override { return Application::exec(); }

private:
    QPointer<Application> m_app;
};

#endif
