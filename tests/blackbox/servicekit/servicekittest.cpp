/*
 * Sets up the sandbox before the tree and the derived class's prepare(), and takes the tree down
 * while the sandbox still stands.
 */
#include "servicekittest.h"

#include <QtTest>

void ServiceKitTest::init()
{
    m_sandbox.reset(new ServiceSandbox);
    const QString problem = m_sandbox->setUp();
    if (!problem.isEmpty())
        QSKIP(qPrintable(problem));
    m_tree.reset(new ServiceTree);
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->writeConfig({}));
    QVERIFY(prepare());
}

void ServiceKitTest::cleanup()
{
    m_tree.reset();
    m_sandbox.reset();
}
