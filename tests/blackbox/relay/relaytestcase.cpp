/*
 * Gives each test its own relay, device and client; the raw pointers borrow from m_relay and are
 * valid only until cleanup() destroys it.
 */
#include "relaytestcase.h"

#include <QTest>

void RelayTestCase::init()
{
    if (!RelayTree::unavailable().isEmpty())
        QSKIP(qPrintable(RelayTree::unavailable()));
    m_relay.reset(new ConnectedRelay);
    m_tree = &m_relay->tree;
    m_device = &m_relay->device;
    m_client = &m_relay->client;
}

void RelayTestCase::cleanup()
{
    m_relay.reset();
}

void RelayTestCase::startConnected(const QStringList& options)
{
    QVERIFY2(m_relay->start(options), qPrintable(m_relay->failure));
}
