#ifndef SERVICESANDBOX_H
#define SERVICESANDBOX_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// A private view of the system for the service kit's tests: the test binary
// runs as PID 1 of a mount and PID namespace of its own, named "systemd", and
// each test gets empty unit, init script and control socket folders, a
// registry file of its own over /etc, and a recording systemctl in place of
// the real one. Nothing of it reaches the real /etc, /usr/lib/systemd or
// /var/tmp, and every process a test leaves behind ends with the namespace.
class ServiceSandbox
{
public:
    // First thing in main: runs the binary again inside a new namespace and
    // does not return, or returns when already inside or when no namespace
    // can be made (then every test skips, saying why).
    static void enter(char** argv);
    // Empty inside a working sandbox, else why there is none.
    static QString unavailable();
    // Last thing in main: removes the sandbox's folder.
    static void leave();

    ServiceSandbox();
    ~ServiceSandbox();

    // Empty when the fresh folders are in place, else why not.
    QString setUp();

    // Whether the kit finds systemd running: the folder systemd makes.
    void setSystemd(bool running);
    // The folder of the real units, for systemd-analyze.
    static QString realUnitDir();
    bool makeUnitDirReadOnly();

    // The control socket of a service of this user, and a wait until it
    // takes connections (or, with listening false, no longer does).
    static QString socketPath(const QString& name);
    static bool waitListening(const QString& name, bool listening = true);

    // What the stand-in was asked, one line per call.
    QStringList systemctlCalls() const;
    void clearCalls();
    void failVerb(const QString& verb);
    void setAnswer(const QString& query, const QString& unit, const QByteArray& answer);

private:
    bool mountOver(const QString& target, const char* type, const QString& source, unsigned long flags,
                   const QByteArray& options = QByteArray());
    QString stateFile(const QString& name) const;

    QString m_root;
    QStringList m_mounts;
    // Until the sandbox stands, nothing may touch the folders it covers.
    bool m_ready = false;
};

// The test binary's main, entering the sandbox before anything else.
#define VORN_SANDBOX_MAIN(TestObject)                                                                                 \
    int main(int argc, char** argv)                                                                                  \
    {                                                                                                                \
        ServiceSandbox::enter(argv);                                                                                 \
        QCoreApplication app(argc, argv);                                                                            \
        TestObject tc;                                                                                               \
        const int result = QTest::qExec(&tc, argc, argv);                                                            \
        ServiceSandbox::leave();                                                                                     \
        return result;                                                                                               \
    }

#endif
