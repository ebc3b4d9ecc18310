#ifndef VORNHOSTWRAPPER_H
#define VORNHOSTWRAPPER_H

#include <QRegularExpression>
#include <QScriptContext>
#include <QScriptEngine>

#include "vornpost.h"
#include "vornscriptobjects.h"
#include "vornserver.h"

// The script constructor of a host class T built as T(server, post, engine):
// the global is the class name without its "Vorn" prefix, the object is named
// after the last string argument and registered with the post. A class gets
// its pair as `using VornDataQueueWrapper = VornHostWrapper<VornDataQueue>;`.
template <class T>
class VornHostWrapper
{
public:
    VornHostWrapper() = delete;

    static QString globalName() { return QString::fromLatin1(T::staticMetaObject.className()).mid(4); }

    static void registerWrapper(QScriptEngine* engine) { vornRegisterConstructor(engine, globalName(), ctor); }

    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine)
    {
        const QScriptValue global = engine->globalObject();
        auto* post = qobject_cast<VornPost*>(global.property(QStringLiteral("post")).toQObject());
        auto* server = qobject_cast<VornServer*>(global.property(QStringLiteral("server")).toQObject());
        T* object = new T(server, post, engine);
        static const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
        QString name;
        for (int i = 0; i < context->argumentCount(); ++i) {
            if (context->argument(i).isString())
                name = context->argument(i).toString().replace(nonWord, QStringLiteral("_"));
        }
        if (name.isEmpty() && post)
            name = post->genName(globalName());
        object->setObjectName(name);
        if (post)
            post->insertObject(object->objectName(), object);
        const QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership,
                                                        QScriptEngine::ExcludeChildObjects);
        invokeMethodSetScriptValueThis(object, wrapper);
        return wrapper;
    }
};

#endif
