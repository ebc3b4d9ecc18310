#ifndef VORNGUIOBJECTS_H
#define VORNGUIOBJECTS_H

#include <QCoreApplication>
#include <QScriptValue>

class QObject;
class QScriptContext;
class QScriptEngine;
class QWidget;

// What every GUI constructor of scripts shares: the parent widget from the
// first argument, the object's name and its registration with the post of
// the engine, and the wrapper that leaves the object to Qt.
class VornGuiObjects
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)
public:
    VornGuiObjects() = delete;

    enum class Naming {
        // The class name in lower case, made unique within the post.
        Standard,
        // The same without the class name's first five letters.
        Short,
    };

    // The first argument when it is a widget, else null.
    static QWidget* parentWidget(QScriptContext* context);
    static void insertGuiObject(QScriptEngine* engine, QObject* object, Naming naming = Naming::Standard);
    static QScriptValue wrap(QScriptEngine* engine, QObject* object);
    // Widgets belong to the GUI thread; a script thread gets a script error.
    static bool refuseOutsideGuiThread(QScriptContext* context, const char* constructor);
    // The post of the engine (its global `post`), null when none.
    static QObject* postOf(QScriptEngine* engine);
};

#endif
