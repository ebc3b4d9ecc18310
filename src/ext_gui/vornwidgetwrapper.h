#ifndef VORNWIDGETWRAPPER_H
#define VORNWIDGETWRAPPER_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QWidget>

#include "funcwrapper.h"
#include "vornguiobjects.h"
#include "vornlayoutplacement.h"

// The family of the scripts' widget constructors: one global function per
// class that makes the object with the parent widget of its first argument,
// names it, registers it with the post and hands it to the script, left to
// Qt. Maker names the constructor (name()) and makes the object
// (make(parent, engine)); it may set kNaming.
template <typename Maker>
class VornWidgetWrapper
{
public:
    VornWidgetWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine)
    {
        QScriptValue ctor = engine->newFunction(VornWidgetWrapper::ctor, 0);
        FuncWrapper::createFunc(ctor, engine->globalObject(), Maker::name(), true, 1);
    }

    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine)
    {
        if (VornGuiObjects::refuseOutsideGuiThread(context, Maker::name()))
            return QScriptValue();
        QObject* object = Maker::make(VornGuiObjects::parentWidget(context), engine);
        VornGuiObjects::insertGuiObject(engine, object, Maker::kNaming);
        return VornGuiObjects::wrap(engine, object);
    }
};

// A widget class made with its parent alone; in the parent's layout.
template <typename T>
struct VornPlainWidget
{
    static const char* name() { return T::staticMetaObject.className(); }
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Standard;
    static QObject* make(QWidget* parent, QScriptEngine*)
    {
        return VornLayoutPlacement::joinParentLayout(new T(parent));
    }
};

#endif
