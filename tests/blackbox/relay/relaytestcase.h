#ifndef RELAYTESTCASE_H
#define RELAYTESTCASE_H

#include <QObject>
#include <QStringList>

#include <memory>

#include "connectedrelay.h"

// The test object of tests that run one relay with its device and client:
// each test gets them fresh, and skips outside a network namespace.
class RelayTestCase : public QObject
{
    Q_OBJECT
protected:
    void startConnected(const QStringList& options = QStringList());

    std::unique_ptr<ConnectedRelay> m_relay;
    RelayTree* m_tree = nullptr;
    DeviceSimulator* m_device = nullptr;
    RelayClient* m_client = nullptr;

private slots:
    void init();
    void cleanup();
};

#endif
