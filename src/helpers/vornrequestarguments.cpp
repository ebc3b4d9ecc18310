/*
 * Sorts the arguments of a script call into fields by their kind, not their position, in one pass
 * from left to right.
 */
#include "vornrequestarguments.h"

#include <QScriptContext>

#include "qurlwrapper.h"

VornRequestArguments VornRequestArguments::parse(QScriptContext* context)
{
    VornRequestArguments arguments;
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (arg.isBool() || arg.isNumber()) {
            arguments.hasRaw = true;
            arguments.raw = arg.toBool();
            continue;
        }
        // A second function fails this test and goes on below, where, being an object too, it can
        // become the callback's this.
        if (!arguments.callback.isValid() && arg.isFunction()) {
            arguments.callback = arg;
            continue;
        }
        QUrl url;
        QUrlWrapper::fromScriptValue(arg, url);
        if (!arguments.url.isValid() && url.isValid())
            arguments.url = url;
        else if (arg.isObject())
            arguments.callbackThis = arg;
    }
    // A call can lack a parent context, hence the null check.
    QScriptContext* caller = context->parentContext();
    if (!arguments.callbackThis.isValid() && caller)
        arguments.callbackThis = caller->thisObject();
    return arguments;
}
