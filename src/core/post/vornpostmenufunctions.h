#ifndef VORNPOSTMENUFUNCTIONS_H
#define VORNPOSTMENUFUNCTIONS_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

// menu_add, menu_clear and menu_sep of the `post` object: tray menu items of
// the desktop edition, refused with a log line elsewhere.
class VornPostMenuFunctions
{
public:
    VornPostMenuFunctions() = delete;

    // The index of a menu call that names none; menu_clear then clears the
    // whole menu.
    static constexpr int kNoIndex = -1;

    static void install(QScriptEngine* engine, QScriptValue& postWrapper);
    static QScriptValue js_menu(QScriptContext* context, QScriptEngine* engine);
};

#endif
