#ifndef VORNHOSTWRAPPER_H
#define VORNHOSTWRAPPER_H

#include <QScriptContext>
#include <QScriptEngine>

#include "vornscriptobjects.h"

// The script constructor of a host class T built as T(server, post, engine)
// from the engine's `server` and `post` globals: the global is the class
// name without its "Vorn" prefix; the object is named from the last string
// argument, else by the post. A class gets its pair as
// `using VornDataQueueWrapper = VornHostWrapper<VornDataQueue>;`; one whose
// base class must stay out of scripts' reach passes wrap options of its own.
template <class T, int WrapOptions = QScriptEngine::ExcludeChildObjects>
class VornHostWrapper
{
public:
    VornHostWrapper() = delete;

    static QString globalName() { return QString::fromLatin1(T::staticMetaObject.className()).mid(4); }

    static void registerWrapper(QScriptEngine* engine) { vornRegisterConstructor(engine, globalName(), ctor); }

    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine)
    {
        const QScriptValue global = engine->globalObject();
        QObject* post = global.property(QStringLiteral("post")).toQObject();
        QObject* server = global.property(QStringLiteral("server")).toQObject();
        return vornAdoptScriptObject(context, engine, new T(server, post, engine), VornObjectNaming::LastString,
                                     globalName(), QScriptEngine::QObjectWrapOptions(WrapOptions));
    }
};

#endif
