/*
 * Turns script arguments into locales and format values. The constructor and the name accessor
 * share one parser, which reads a language and an optional country, each as text or number. The
 * parsers that take a context return false only after throwing, so a caller just returns; the
 * small helpers below report failure as -1 and leave the error text to them. Enumerator names are
 * resolved through Qt's meta-objects, which also supply the constants placed on the constructor.
 */
#include "qlocalewrapper.h"

#include <QCoreApplication>
#include <QMetaEnum>

#include "jsenumslocale.h"
#include "qlocalemembers.h"

namespace {

QMetaEnum localeEnum(const char* name)
{
    return QLocale::staticMetaObject.enumerator(QLocale::staticMetaObject.indexOfEnumerator(name));
}

// Compares the characters, since equal literals from different source files need not share an
// address.
bool isCurrencyFormat(const char* enumName)
{
    return qstrcmp(enumName, "CurrencySymbolFormat") == 0;
}

// A language from a Language key or a locale name; the name's territory
// is dropped. -1 when the text gives neither.
int languageOfText(const QString& text)
{
    bool found = false;
    // Keys are tried before locale names: German is found here, while de_AT is no key and goes on
    // to the name lookup.
    const int key = localeEnum("Language").keyToValue(text.toLocal8Bit().constData(), &found);
    if (found)
        return key;
    // QLocale falls back to the C locale for a name it does not know, so a C result counts as
    // failure unless C was asked for.
    const QLocale named(text);
    if (named.name() == QLatin1String("C") && text != QLatin1String("C"))
        return -1;
    return named.language();
}

int languageOf(const QScriptValue& argument)
{
    if (argument.isString())
        return languageOfText(argument.toString());
    // The conversion to 16 bits makes -1 into 65535, which lies above the last language and is
    // refused.
    if (argument.isNumber() && argument.toUInt16() <= QLocale::LastLanguage)
        return argument.toUInt16();
    return -1;
}

int countryOf(const QScriptValue& argument)
{
    if (argument.isString()) {
        bool found = false;
        const int key = localeEnum("Country").keyToValue(argument.toString().toLocal8Bit().constData(), &found);
        // Only enumerator keys such as Germany are accepted as text; a code such as DE gives -1.
        return found ? key : -1;
    }
    if (argument.isNumber() && argument.toUInt16() <= QLocale::LastCountry)
        return argument.toUInt16();
    return -1;
}

} // namespace

QScriptValue QLocaleWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QLocale locale;
    if (!localeFromArguments(context, locale, true))
        return QScriptValue();
    return toScriptValueNew(engine, locale);
}

void QLocaleWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, QLocale::staticMetaObject, "Language");
    FuncWrapper::setFlags(engine, ctor, QLocale::staticMetaObject, "Country");
    // These two come from the same meta-object that formatTypeFromName searches, so the names
    // scripts see are the names it accepts.
    FuncWrapper::setFlags(engine, ctor, JSEnumsLocale::staticMetaObject, "FormatType");
    FuncWrapper::setFlags(engine, ctor, JSEnumsLocale::staticMetaObject, "CurrencySymbolFormat");
    FuncWrapper::setFlags(engine, ctor, QLocale::staticMetaObject, "Script");
    FuncWrapper::setFlags(engine, ctor, QLocale::staticMetaObject, "MeasurementSystem");
}

void QLocaleWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    QLocaleMembers::attach(engine, object);
}

bool QLocaleWrapper::localeFromArguments(QScriptContext* context, QLocale& out, bool constructor)
{
    if (context->argumentCount() == 0) {
        // The default-constructed QLocale is the application's default locale, not necessarily C.
        // Only the constructor gets here without arguments, because name treats such a call as a
        // read.
        out = QLocale();
        return true;
    }
    const QScriptValue first = context->argument(0);
    // Only the constructor tries the argument as a finished locale; if that succeeds, further
    // arguments are not looked at.
    if (constructor && read(first, out))
        return true;
    const int language = languageOf(first);
    if (language < 0) {
        throwArgument(context, constructor ? "QLocal(language[,country])" : "setName(language,country)", "language",
                      "string or QLocale.Language");
        return false;
    }
    // With AnyCountry Qt chooses the country that suits the language, for example Germany for
    // German.
    int country = QLocale::AnyCountry;
    if (context->argumentCount() > 1) {
        country = countryOf(context->argument(1));
        if (country < 0) {
            throwArgument(context, constructor ? "QLocal(language,country)" : "setName(language,country)", "country",
                          "string or QLocale.Country");
            return false;
        }
    }
    // Qt may settle on another country when it has no data for the pair, so the result need not
    // carry the country passed in.
    out = QLocale(QLocale::Language(language), QLocale::Country(country));
    return true;
}

int QLocaleWrapper::formatTypeFromName(const QString& name, const char* enumName)
{
    const QMetaObject& meta = JSEnumsLocale::staticMetaObject;
    bool found = false;
    // Keys match exactly, including case: ShortFormat gives 1, shortformat gives -1.
    const int value = meta.enumerator(meta.indexOfEnumerator(enumName)).keyToValue(name.toLocal8Bit().constData(), &found);
    return found ? value : -1;
}

bool QLocaleWrapper::formatArgument(QScriptContext* context, int index, const char* enumName, int& out,
                                    const char* function)
{
    const bool currency = isCurrencyFormat(enumName);
    // An absent argument is valid and selects the symbol for currencies and the long form for
    // everything else.
    if (index >= context->argumentCount()) {
        out = currency ? int(QLocale::CurrencySymbol) : int(QLocale::LongFormat);
        return true;
    }
    const QScriptValue argument = context->argument(index);
    if (argument.isString()) {
        out = formatTypeFromName(argument.toString(), enumName);
        return true;
    }
    if (argument.isNumber()) {
        // Numbers are passed on without a check against the enumeration, which is how the
        // display-name form, 2, gets through.
        out = argument.toUInt16();
        return true;
    }
    throwArgument(context, function, "format",
                  currency ? "number or QLocale.CurrencySymbolFormat" : "string or QLocale.FormatType");
    return false;
}

QScriptValue QLocaleWrapper::throwArgument(QScriptContext* context, const char* function, const char* argument,
                                           const char* expected)
{
    const QString text = QCoreApplication::translate("JSEnums", "%1: не верный аргумент %2. Ожидается (%3)");
    // The thrown error is also the return value, so script functions can return this call
    // directly; the parsers that answer bool drop it and rely on the pending exception.
    return context->throwError(QScriptContext::TypeError,
                               text.arg(QLatin1String(function), QLatin1String(argument), QLatin1String(expected)));
}
