#ifndef NETPOSTHOST_H
#define NETPOSTHOST_H

#include <QScriptValue>
#include <QString>

#include "posthost.h"

class QScriptEngine;

// A post of a real server with the network plug-in installed the way a post
// loads a plug-in: the server's loader loads the file from the plug-in
// folder beside the program, the global object is wrapped for the engine
// and install(scriptEngine) is called on the wrapper, which scripts then
// reach as `netPlugin`.
class NetPostHost
{
public:
    bool start();
    void stop();

    // Evaluates code in the post; an exception comes back as the error value.
    QScriptValue run(const QString& code);
    // Runs code and fails the test on an exception.
    QScriptValue eval(const QString& code);
    QScriptEngine* engine() const;
    VornPost* post() const { return m_post; }

    QObject* pluginObject() const;
    QScriptValue install(QScriptEngine* engine, const QScriptValue& argument) const;

    // Columns extension, compress and encrypt with a row for each of the
    // eight framings.
    static void addFramingRows();

    PostHost host;

private:
    VornPost* m_post = nullptr;
};

#endif
