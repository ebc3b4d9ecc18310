#ifndef RELAYTREE_H
#define RELAYTREE_H

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "scratchinstall.h"

// The relay in a scratch install tree, in a network namespace of the test
// binary's own: its WebSocket listener on 127.0.0.1 and the test's device
// on 127.0.0.2 share one port number, which nothing else on the machine can
// hold there. A mount namespace gives it an empty /var/tmp for the kit's
// control sockets. Waits keep the test's own event loop running, so that the
// device and the clients of the test go on working while it waits.
class RelayTree
{
public:
    static constexpr quint16 port = 3005;
    static const char* const deviceAddress;

    // First thing in main: the namespaces, with loopback up; false (and
    // every test skips) when they cannot be made.
    static bool enterNamespaces();
    static QString unavailable();

    RelayTree();

    ScratchInstall& install() { return m_install; }
    // "-e" first, so that the kit runs the relay in the foreground.
    bool start(const QStringList& options);
    // The device options and the given ones.
    bool startForDevice(const QStringList& options = QStringList());
    // As systemd starts the service: no terminal, a control socket.
    bool startAsService(const QString& name);
    // A control action of the kit ("-p" pause, "-r" resume, "-t" stop) on
    // the named service; its exit code.
    int control(const QString& action, const QString& name);
    // Today's log file of the relay.
    QString log() const;
    bool waitForLog(const QString& text, int timeoutMs = 20000);
    bool waitForOutput(const QString& text, int timeoutMs = 20000);
    bool waitForOutput(const QRegularExpression& pattern, int timeoutMs = 20000);
    // How often the text stands in the output so far.
    int count(const QString& text);
    QString output() { return m_install.output(); }
    bool stop(int signal = 15) { return m_install.stop(signal); }
    bool waitForExit(int timeoutMs = 20000);
    QString tempFile(const QString& name) const { return m_install.path(QStringLiteral("temp/") + name); }

private:
    ScratchInstall m_install;
};

// The test binary's main, entering the namespace before anything else.
#define VORN_RELAY_MAIN(TestObject)                                                                                  \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        RelayTree::enterNamespaces();                                                                          \
        QCoreApplication app(argc, argv);                                                                            \
        TestObject tc;                                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                                        \
    }

#endif
