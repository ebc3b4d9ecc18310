#ifndef QLOCALEWRAPPER_H
#define QLOCALEWRAPPER_H

#include <QLocale>

#include "vornvaluewrapper.h"

// The script type `QLocale`, whose constructor carries the locale
// enumerations. Unlike the other value types its argument checks throw
// TypeErrors; its members are QLocaleMembers'.
class QLocaleWrapper : public VornValueWrapper<QLocaleWrapper, QLocale>
{
public:
    static constexpr const char* kName = "QLocale";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);

    // The locale a language and an optional country name, from the first
    // argument on. Only the constructor takes a QLocale to copy; the errors
    // name the constructor or setName. False after a thrown error.
    static bool localeFromArguments(QScriptContext* context, QLocale& out, bool constructor);
    // A FormatType or CurrencySymbolFormat key's value, -1 for no key.
    static int formatTypeFromName(const QString& name, const char* enumName = "FormatType");
    // The format argument at index: its default when absent, a key or a
    // 16-bit number; false after the error of `function` was thrown.
    static bool formatArgument(QScriptContext* context, int index, const char* enumName, int& out,
                               const char* function);
    static QScriptValue throwArgument(QScriptContext* context, const char* function, const char* argument,
                                      const char* expected);
};

#endif
