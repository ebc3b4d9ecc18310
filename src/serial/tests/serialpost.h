#ifndef SERIALPOST_H
#define SERIALPOST_H

#include <QScriptValue>
#include <QString>

#include "posthost.h"

// A post under a real server whose engine runs the tests' scripts with the
// serial classes. Its init script defines error(f): the text of what f()
// throws, a list `events` that handlers push to, bytes(hex): the numbers of
// a hexadecimal text, and hexOf(b): a ByteArray as hexadecimal digits.
class SerialPost
{
public:
    bool start();
    void stop();

    QScriptValue run(const QString& code);
    // The value as text, or what the code threw as "Name: message".
    QString text(const QString& code);
    // The code run by eval: its value as text, or what it threw.
    QString attempt(const QString& code);
    // Lets the event loop run until the code gives true.
    bool waitFor(const QString& code, int timeoutMs = 5000);

    void markLog() { m_host.markLog(); }
    QString logSince() const { return m_host.logSince(); }
    VornPost* post() const { return m_post; }

private:
    PostHost m_host;
    VornPost* m_post = nullptr;
};

#endif
