/*
 * Binds three script functions of a post to one native handler, which tells them apart by the name
 * of the function the script called. install puts them on the post's wrapper object. A call then
 * finds the menu as the engine's parent, checks the edition, sorts its arguments by type and
 * drives the matching VornPostMenu method; nothing is kept between calls.
 */
#include "vornpostmenufunctions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornpostmenu.h"

namespace {

// menu_add, menu_clear and menu_sep differ from their sixth letter on.
constexpr int kMenuKindIndex = 5;

QString tr(const char* text)
{
    return QCoreApplication::translate("VornPost", text);
}

// A slot counts as empty while it has its starting value: a negative index, an empty string, an
// invalid func.
struct MenuArguments
{
    int index = VornPostMenuFunctions::kNoIndex;
    QString icoFile;
    QString text;
    QScriptValue func;
};

// Each argument fills the first still-empty slot of its type.
MenuArguments scanMenuArguments(QScriptContext* context)
{
    // The order matters only between the two strings: (f, "a.png", "Open") and ("a.png", "Open",
    // f) both give icoFile "a.png" and text "Open".
    MenuArguments a;
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (arg.isNumber() && a.index < 0)
            a.index = arg.toInt32();
        else if (arg.isString() && a.icoFile.isEmpty())
            a.icoFile = arg.toString();
        else if (arg.isString() && a.text.isEmpty())
            a.text = arg.toString();
        else if (arg.isFunction() && !a.func.isValid())
            a.func = arg;
    }
    return a;
}

bool guiEdition(QScriptEngine* engine)
{
    // With no server object, or one without a gui property, the answer is false.
    const QObject* server = engine->globalObject().property(QStringLiteral("server")).toQObject();
    return server && server->property("gui").toBool();
}

} // namespace

void VornPostMenuFunctions::install(QScriptEngine* engine, QScriptValue& postWrapper)
{
    FuncWrapper::createFunc(engine, postWrapper, "menu_add", js_menu, 3);
    FuncWrapper::createFunc(engine, postWrapper, "menu_clear", js_menu, 1);
    FuncWrapper::createFunc(engine, postWrapper, "menu_sep", js_menu, 1);
}

QScriptValue VornPostMenuFunctions::js_menu(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    // The engine must be a child of the object that implements the menu; under any other parent
    // the script gets false.
    auto* menu = dynamic_cast<VornPostMenu*>(engine->parent());
    if (!menu)
        return QScriptValue(false);
    const QString name = context->argumentsObject().property(QStringLiteral("callee"))
                             .property(QStringLiteral("name")).toString();
    if (!guiEdition(engine)) {
        VLOG_FROM(nullptr, __FILE__, "js_menu",
                  tr("функция %1 доступна только в %2Gui").arg(name + QStringLiteral("()"), QStringLiteral("Vorn")), LogError);
        return context->thisObject();
    }
    const QString unknown = QStringLiteral("unknown function %1()").arg(name);
    // Keeps at(5) below in range, which needs a name of six characters or more.
    if (name.size() <= kMenuKindIndex)
        return FuncWrapper::throwScript(context, unknown, QScriptContext::TypeError);
    const MenuArguments a = scanMenuArguments(context);
    switch (name.at(kMenuKindIndex).toLatin1()) {
    case 'c':
        menu->menuClear(a.index);
        return context->thisObject();
    case 's':
        menu->menuSeparator(a.index);
        return context->thisObject();
    case 'a': {
        const auto refuse = [&](const char* argument, const QString& reason) {
            const QString text = tr("вызов функции: %1").arg(QStringLiteral("%1(icoFile, text, func);").arg(name))
                + QLatin1Char(' ') + tr("аргумент %1").arg(QLatin1String(argument)) + QStringLiteral(": ") + reason;
            return FuncWrapper::throwScript(context, text, QScriptContext::TypeError);
        };
        // The first failing check throws and the rest are not made, so menuAdd runs only with an
        // existing icon file, a text and a function.
        if (!QFileInfo::exists(a.icoFile))
            return refuse("icoFile", tr("не найден"));
        if (a.text.isEmpty())
            return refuse("text", tr("не может быть пустым"));
        if (!a.func.isValid())
            return refuse("func", tr("не является функцией"));
        menu->menuAdd(a.icoFile, a.text, a.func);
        return context->thisObject();
    }
    default:
        return FuncWrapper::throwScript(context, unknown, QScriptContext::TypeError);
    }
}
