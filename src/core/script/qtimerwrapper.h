#ifndef QTIMERWRAPPER_H
#define QTIMERWRAPPER_H

#include <QScriptContext>
#include <QScriptEngine>

// The script constructor `QTimer`: a timer given a host object as parent
// belongs to that object; any other is registered with the post.
class QTimerWrapper
{
public:
    QTimerWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
