/*
 * Serves the calls scripts make on a locale instance by fetching its QLocale and passing on
 * checked arguments. Arguments are checked before Qt is called, and a failed check leaves an
 * exception pending, after which the function returns at once. The name accessor is the one member
 * that changes the instance; the others only read it. The formatting toString branches on the
 * argument's variant type and leaves numbers and dates to separate helpers, because each reads its
 * further arguments differently.
 */
#include "qlocalemembers.h"

#include <QDateTime>
#include <QMetaEnum>

#include "qlocalewrapper.h"

namespace {

using W = QLocaleWrapper;

QScriptValue name(QScriptContext* context, QScriptEngine*)
{
    if (context->argumentCount() == 0)
        return W::thisValue(context).bcp47Name();
    // A write takes a language and an optional country; the false argument excludes the
    // constructor's extra form. If the arguments are refused, the function leaves before setData
    // and the instance keeps its old locale.
    QLocale locale;
    if (!W::localeFromArguments(context, locale, false))
        return QScriptValue();
    QScriptValue self = context->thisObject();
    // The object itself is changed, so every script variable that refers to this instance sees the
    // new locale.
    self.setData(context->engine()->newVariant(W::variantOf(locale)));
    return self;
}

QScriptValue localeSymbols(QScriptContext* context, QScriptEngine* engine)
{
    // The record is a snapshot: its texts are taken now, and a later write to name does not alter
    // a record already handed out.
    const QLocale l = W::thisValue(context);
    QScriptValue record = engine->newObject();
    record.setProperty(QStringLiteral("mapName"), QStringLiteral("localeSymbols"), FuncWrapper::s_hiddenConst);
    const auto symbol = [&record](const char* key, const QString& text) {
        record.setProperty(QLatin1String(key), text, FuncWrapper::s_const);
    };
    symbol("currencySymbol", l.currencySymbol(QLocale::CurrencySymbol));
    symbol("decimalPoint", l.decimalPoint());
    symbol("exponential", l.exponential());
    symbol("groupSeparator", l.groupSeparator());
    symbol("negativeSign", l.negativeSign());
    symbol("percent", l.percent());
    symbol("positiveSign", l.positiveSign());
    symbol("zeroDigit", l.zeroDigit());
    return record;
}

QScriptValue currencySymbol(QScriptContext* context, QScriptEngine*)
{
    int format = 0;
    if (!W::formatArgument(context, 0, "CurrencySymbolFormat", format, "currencySymbol(format)"))
        return QScriptValue();
    // Without an argument the format is the symbol. For a German locale in Germany, 0 gives EUR
    // and 1 gives the euro sign.
    return W::thisValue(context).currencySymbol(QLocale::CurrencySymbolFormat(format));
}

QScriptValue toCurrencyString(QScriptContext* context, QScriptEngine*)
{
    const char* function = "toCurrencyString(val, symbol)";
    // An absent argument reads as undefined, so a call without arguments is refused here too.
    if (!context->argument(0).isNumber())
        return W::throwArgument(context, function, "val", "number");
    const QLocale l = W::thisValue(context);
    const double amount = context->argument(0).toNumber();
    if (context->argumentCount() < 2)
        return l.toCurrencyString(amount);
    const QScriptValue symbol = context->argument(1);
    // An empty symbol is an error, not a request for the default; to get the locale's own symbol a
    // script leaves the argument out.
    if (!symbol.isString() || symbol.toString().isEmpty())
        return W::throwArgument(context, function, "symbol", "string");
    return l.toCurrencyString(amount, symbol.toString());
}

using NameOf = QString (QLocale::*)(int, QLocale::FormatType) const;
using PatternOf = QString (QLocale::*)(QLocale::FormatType) const;

// The call each member's errors name.
constexpr char kMonthName[] = "monthName(int, format)";
// These are named arrays because a string literal cannot be a template argument, and calendarName
// and pattern take the text as one.
constexpr char kStandaloneMonthName[] = "standaloneMonthName(int, format)";
constexpr char kDayName[] = "dayName(int, format)";
constexpr char kStandaloneDayName[] = "standaloneDayName(int, format)";
constexpr char kDateFormat[] = "dateFormat(format)";
constexpr char kTimeFormat[] = "timeFormat(format)";
constexpr char kDateTimeFormat[] = "dateTimeFormat(format)";

// A month's or day's name: the number first, then the format.
template <NameOf Name, const char* Function>
QScriptValue calendarName(QScriptContext* context, QScriptEngine*)
{
    // The number is checked before the format, so a call with both wrong reports the number.
    if (!context->argument(0).isNumber())
        return W::throwArgument(context, Function, "int", "number");
    int format = 0;
    if (!W::formatArgument(context, 1, "FormatType", format, Function))
        return QScriptValue();
    // Qt counts months from January as 1 and days from Monday as 1. The conversion drops
    // fractions, so 2.9 asks for number 2; a number outside the range, such as month 13, yields an
    // empty string.
    return (W::thisValue(context).*Name)(context->argument(0).toUInt16(), QLocale::FormatType(format));
}

// Covers the three members that return a format pattern. The pattern's text comes back unexpanded,
// and the long form is used when no format is given.
template <PatternOf Pattern, const char* Function>
QScriptValue pattern(QScriptContext* context, QScriptEngine*)
{
    int format = 0;
    if (!W::formatArgument(context, 0, "FormatType", format, Function))
        return QScriptValue();
    return (W::thisValue(context).*Pattern)(QLocale::FormatType(format));
}

QScriptValue firstDayOfWeek(QScriptContext* context, QScriptEngine*)
{
    // Qt's day numbers run from 1 for Monday to 7 for Sunday, the same numbers dayName accepts.
    return int(W::thisValue(context).firstDayOfWeek());
}

QScriptValue measurementSystem(QScriptContext* context, QScriptEngine*)
{
    const QMetaObject& meta = QLocale::staticMetaObject;
    const QMetaEnum systems = meta.enumerator(meta.indexOfEnumerator("MeasurementSystem"));
    // Scripts get the enumerator's key, such as MetricSystem, instead of its number.
    return QString::fromLatin1(systems.valueToKey(W::thisValue(context).measurementSystem()));
}

QScriptValue amText(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).amText();
}

QScriptValue pmText(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).pmText();
}

QScriptValue nativeLanguageName(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).nativeLanguageName();
}

QScriptValue nativeCountryName(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).nativeCountryName();
}

QString nameText(const QLocale& l)
{
    return QStringLiteral("QLocale('%1')").arg(l.bcp47Name());
}

QScriptValue numberText(QScriptContext* context, const QLocale& l, double number)
{
    const char* function = "toString(number, format, prec=6)";
    // Six significant digits are the default: 0.1234567 becomes 0.123457 in an English locale.
    if (context->argumentCount() < 2)
        return l.toString(number, 'g', 6);
    const QByteArray format = context->argument(1).toString().toLocal8Bit();
    if (format.isEmpty())
        return W::throwArgument(context, function, "format", "e,E,f,g,G");
    int precision = 6;
    if (context->argumentCount() > 2) {
        if (!context->argument(2).isNumber())
            return W::throwArgument(context, function, "prec", "number");
        // With format f this counts the digits after the decimal point, so 3.14159 with precision
        // 2 gives 3.14. With g it is the maximum number of significant digits.
        precision = context->argument(2).toUInt16();
    }
    // Only the first character of the format is used, so the text fixed works like f.
    return l.toString(number, format.at(0), precision);
}

// One body serves QDate, QTime and QDateTime, since QLocale::toString has the same pair of
// overloads for each: a pattern text or a format type.
template <typename D>
QScriptValue dateText(QScriptContext* context, const QLocale& l, const D& date)
{
    if (context->argumentCount() < 2)
        return l.toString(date, QLocale::LongFormat);
    const QScriptValue format = context->argument(1);
    // A string is a pattern such as dd.MM.yyyy. The key ShortFormat given as text would therefore
    // be read as a pattern, unlike in dateFormat, where it selects the enumerator; here the type
    // must be passed as a number.
    if (format.isString())
        return l.toString(date, format.toString());
    if (format.isNumber())
        return l.toString(date, QLocale::FormatType(format.toInt32()));
    return W::throwArgument(context, "toString(dt, format)", "format", "string or QLocale.FormatType");
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    const QLocale l = W::thisValue(context);
    if (context->argumentCount() == 0)
        return nameText(l);
    // Objects other than variants and dates are not converted: their
    // variant form (a map of all their properties) would only name the
    // locale.
    const QScriptValue first = context->argument(0);
    const bool plainObject = first.isObject() && !first.isVariant() && !first.isDate();
    const QVariant value = plainObject ? QVariant() : first.toVariant();
    // A script number arrives as a double and a script Date as a QDateTime. The integer, QDate and
    // QTime cases serve variant objects that hold those types.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Integers take no format or precision; further arguments are ignored here.
        return l.toString(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return l.toString(value.toULongLong());
    case QMetaType::Double:
        return numberText(context, l, value.toDouble());
    case QMetaType::QDate:
        return dateText(context, l, value.toDate());
    case QMetaType::QTime:
        return dateText(context, l, value.toTime());
    case QMetaType::QDateTime:
        return dateText(context, l, value.toDateTime());
    default:
        // Reached by plain objects and by variants of other types, which answer with the locale's
        // name. Strings, booleans, null and undefined are no objects and raise the error.
        if (first.isObject())
            return nameText(l);
        return W::throwArgument(context, "toString(var, format)", "var", "number, Date");
    }
}

// Printing the method shows its arguments.
QScriptValue toStringSignature(QScriptContext*, QScriptEngine*)
{
    return QStringLiteral("function toString(val, format)");
}

using M = VornValueMembers;
// Each calendarName and pattern row pairs a QLocale member with the text its errors show. Nothing
// ties the two together, so a new row must name the matching array.
const M::Member kMembers[] = {
    {"name", M::Accessor, name},
    {"localeSymbols", M::Method, localeSymbols, 0},
    {"currencySymbol", M::Method, currencySymbol, 1},
    {"toCurrencyString", M::Method, toCurrencyString, 2},
    {"monthName", M::Method, calendarName<&QLocale::monthName, kMonthName>, 2},
    {"standaloneMonthName", M::Method, calendarName<&QLocale::standaloneMonthName, kStandaloneMonthName>, 2},
    {"dayName", M::Method, calendarName<&QLocale::dayName, kDayName>, 2},
    {"standaloneDayName", M::Method, calendarName<&QLocale::standaloneDayName, kStandaloneDayName>, 2},
    {"firstDayOfWeek", M::Method, firstDayOfWeek, 0},
    {"measurementSystem", M::Method, measurementSystem, 0},
    {"amText", M::Method, amText, 0},
    {"pmText", M::Method, pmText, 0},
    {"dateFormat", M::Method, pattern<&QLocale::dateFormat, kDateFormat>, 1},
    {"timeFormat", M::Method, pattern<&QLocale::timeFormat, kTimeFormat>, 1},
    {"dateTimeFormat", M::Method, pattern<&QLocale::dateTimeFormat, kDateTimeFormat>, 1},
    {"nativeLanguageName", M::Method, nativeLanguageName, 0},
    {"nativeCountryName", M::Method, nativeCountryName, 0},
    {"toString", M::Method, toString, 2},
    {"toVariant", M::Method, W::toVariant, 0},
};

} // namespace

void QLocaleMembers::attach(QScriptEngine* engine, QScriptValue& object)
{
    // The members must be attached first: the next statement looks up the toString function on the
    // object and adds a property to that function, not to the locale.
    VornValueMembers::attach(engine, object, kMembers);
    object.property(QStringLiteral("toString"))
        .setProperty(QStringLiteral("toString"), engine->newFunction(toStringSignature, 0), FuncWrapper::s_hiddenConst);
}
