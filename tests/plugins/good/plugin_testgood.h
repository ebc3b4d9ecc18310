#ifndef PLUGIN_TESTGOOD_H
#define PLUGIN_TESTGOOD_H

#include <QScriptValue>

#include "plugin_base.h"

// Global object of the test plug-in: installs the TestThing constructor.
class Plugin_TestGood : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_TestGood(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(const QScriptValue& obj);
    Q_INVOKABLE QString objects() const;
    Q_INVOKABLE void say(const QString& text, int level);
};

#endif
