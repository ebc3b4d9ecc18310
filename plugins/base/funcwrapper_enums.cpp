/*
 * Copies the keys of a Qt meta-enum onto script objects as constants and gives such an object a
 * lookup in both directions. setFlags makes a nested object and lets setEnums fill it; setEnums
 * also attaches getFlag, which searches the properties of the object it is called on and so needs
 * no link back to the C++ enum. An enum name that the meta-object lacks leaves a marker string on
 * the object and a log line, and the setup goes on.
 */
#include "funcwrapper.h"

#include <QMetaEnum>
#include <QScriptValueIterator>

#ifdef VORN_HOST_BUILD
#include "vornlog.h"
#else
#include "vorntrace.h"
#endif

void FuncWrapper::reportMissingEnum(QScriptValue& obj, const QMetaObject& meta, const char* enumName, const char* function)
{
    const QString marker = QStringLiteral("enum %1::%2 no found")
                               .arg(QLatin1String(meta.className()), QLatin1String(enumName));
    obj.setProperty(QLatin1String(enumName), marker, s_const);
    const QString stored = obj.property(QLatin1String(enumName)).toString();
#ifdef VORN_HOST_BUILD
    logMsg(nullptr, "plugins/base/vorn_static_enums", __LINE__, function, stored, 0, true);
#else
    vornTraceStream("vorn_static_enums", __LINE__, function, true) << stored;
#endif
}

void FuncWrapper::setEnums(QScriptEngine* engine, QScriptValue& obj, const QMetaObject& meta, const char* enumName)
{
    const int index = meta.indexOfEnumerator(enumName);
    if (index < 0) {
        reportMissingEnum(obj, meta, enumName, "setEnums");
        return;
    }
    const QMetaEnum metaEnum = meta.enumerator(index);
    obj.setProperty(QStringLiteral("mapName"),
                    QStringLiteral("%1::%2").arg(QLatin1String(meta.className()), QLatin1String(enumName)),
                    s_hiddenConst);
    for (int i = 0; i < metaEnum.keyCount(); ++i)
        obj.setProperty(QLatin1String(metaEnum.key(i)), metaEnum.value(i), s_const);
    createFunc(engine, obj, "getFlag", getFlag, 1);
}

void FuncWrapper::setFlags(QScriptEngine* engine, QScriptValue& obj, const QMetaObject& meta, const char* enumName)
{
    // Checked before the nested object is made, so the marker lands on obj itself, under the name
    // the enum would have had.
    if (meta.indexOfEnumerator(enumName) < 0) {
        reportMissingEnum(obj, meta, enumName, "setFlags");
        return;
    }
    QScriptValue enumObject = engine->newObject();
    setEnums(engine, enumObject, meta, enumName);
    obj.setProperty(QLatin1String(enumName), enumObject, s_hiddenConst);
}

QScriptValue FuncWrapper::getFlag(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    const QScriptValue self = context->thisObject();
    if (!self.isObject() || context->argumentCount() == 0)
        return QScriptValue(QScriptValue::UndefinedValue);
    const QScriptValue arg = context->argument(0);

    if (arg.isString()) {
        QString key = arg.toString();
        // Drops a scope prefix: in "Qt::AlignLeft" the last colon is at 3, so mid(4) leaves
        // "AlignLeft"; without a colon, -1 + 1 keeps the whole text.
        key = key.mid(key.lastIndexOf(QLatin1Char(':')) + 1);
        QScriptValueIterator it(self);
        while (it.hasNext()) {
            it.next();
            if (it.name().compare(key, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return QScriptValue(QScriptValue::UndefinedValue);
    }
    if (arg.isNumber()) {
        const qint32 wanted = arg.toInt32();
        QScriptValueIterator it(self);
        while (it.hasNext()) {
            it.next();
            // The type test passes over mapName, which is a string. A combination of flags without
            // a key of its own matches nothing and ends as undefined.
            if (it.value().isNumber() && it.value().toInt32() == wanted)
                return QScriptValue(it.name());
        }
    }
    return QScriptValue(QScriptValue::UndefinedValue);
}
