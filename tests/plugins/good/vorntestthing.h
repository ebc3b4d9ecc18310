/*
 * Declares a script object whose listen() and close() open no socket but only emit a port signal,
 * and the wrapper that registers its constructor.
 */
#ifndef VORNTESTTHING_H
#define VORNTESTTHING_H

#include <QScriptContext>
#include <QScriptEngine>

#include "plugin_base.h"

// A script-creatable test class that opens "ports".
class VornTestThing : public Plugin_base
{
    Q_OBJECT
public:
    VornTestThing(QObject* parent, QScriptEngine* engine);

    // The cast keeps the low 16 bits: 65537 is emitted as 1.
    Q_INVOKABLE void listen(int port) { emit aTcp(quint16(port)); }
    Q_INVOKABLE void close(int port) { emit rTcp(quint16(port)); }

signals:
    void aTcp(quint16 port);
    void rTcp(quint16 port);
};

class VornTestThingWrapper
{
public:
    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
