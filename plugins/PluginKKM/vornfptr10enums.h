#ifndef VORNFPTR10ENUMS_H
#define VORNFPTR10ENUMS_H

#include <QScriptValue>
#include <QString>
#include <QVariant>

class QScriptEngine;
struct QMetaObject;

// Names to values and back over the driver's enums that a register class
// publishes, and the driver's setting names under the pseudo-enum
// "libfptr_setting" (its name alone is compared without case).
class VornFptr10Enums
{
public:
    VornFptr10Enums() = delete;

    static QScriptValue enums(QScriptEngine* engine, const QMetaObject& meta, const QString& enm);
    // The key's value, a setting name, or -1.
    static QVariant value(const QMetaObject& meta, const QString& enm, const QString& key);
    // The first enum holding the key gives the value; else the settings.
    static QVariant value(const QMetaObject& meta, const QString& key);
    // The first key of the value, null when none; "no found" without the enum.
    static QString key(const QMetaObject& meta, const QString& enm, int val);

private:
    static bool isSettings(const QString& enm);
    static QVariant setting(const QString& key);
    static void publishSettings(QScriptValue& object, const QMetaObject& meta);
};

#endif
