#ifndef SERVICEKITTEST_H
#define SERVICEKITTEST_H

#include <QObject>
#include <QScopedPointer>

#include "servicesandbox.h"
#include "servicetree.h"

// The base of the kit's black-box tests: each test function gets a fresh
// sandbox and a scratch tree configured without posts, or is skipped,
// saying why there is no sandbox.
class ServiceKitTest : public QObject
{
    Q_OBJECT
protected:
    ServiceSandbox& sandbox() { return *m_sandbox; }
    ServiceTree& tree() { return *m_tree; }
    // What a test class adds to each test's set-up, once the sandbox stands.
    virtual bool prepare() { return true; }

protected slots:
    void init();
    void cleanup();

private:
    QScopedPointer<ServiceSandbox> m_sandbox;
    QScopedPointer<ServiceTree> m_tree;
};

#endif
