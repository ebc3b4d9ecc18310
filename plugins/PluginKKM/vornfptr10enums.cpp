/*
 * Translates between the driver's enum keys and their numbers, using the Qt meta-object a caller
 * passes in, and adds one pseudo-enum for setting names that comes from a table here. Both value()
 * overloads look at the real enumerators first and turn to that table afterwards. Publishing to a
 * script goes the other way and builds a fresh object from either source. There is no state beyond
 * constant tables, so the calls need no order.
 */
#include "vornfptr10enums.h"

#include <QMetaEnum>
#include <QScriptEngine>

#include "funcwrapper.h"

namespace {

const char kSettings[] = "libfptr_setting";
// The constants of setting names carry "LIBFPTR_SETTING_" before the key
// suffix; the prefix is skipped, not compared.
constexpr int kSettingPrefixLength = 16;

// One setting: `name` is what scripts see and setting() returns, `suffix` is what follows the
// prefix in the constant's name. A null suffix marks a name that is published but that no key
// leads to.
struct SettingName
{
    const char* name;
    const char* suffix;
};

const SettingName kSettingNames[] = {
    {"LibraryPath", "LIBRARY_PATH"},
    {"Model", "MODEL"},
    {"Port", "PORT"},
    {"BaudRate", "BAUDRATE"},
    {"Bits", "BITS"},
    {"Parity", "PARITY"},
    {"StopBits", "STOPBITS"},
    {"IPAddress", "IPADDRESS"},
    {"IPPort", "IPPORT"},
    {"MACAddress", "MACADDRESS"},
    {"ComFile", "COM_FILE"},
    {"UsbDevicePath", "USB_DEVICE_PATH"},
    {"AutoEnableBluetooth", "BT_AUTOENABLE"},
    {"AutoDisableBluetooth", "BT_AUTODISABLE"},
    {"AccessPassword", "ACCESS_PASSWORD"},
    {"UserPassword", "USER_PASSWORD"},
    {"OfdChannel", "OFD_CHANNEL"},
    {"ExistedComFiles", "EXISTED_COM_FILES"},
    {"ScriptsPath", "SCRIPTS_PATH"},
    {"DocumentsJournalPath", "DOCUMENTS_JOURNAL_PATH"},
    {"UseDocumentsJournal", "USE_DOCUMENTS_JOURNAL"},
    {"AutoReconnect", "AUTO_RECONNECT"},
    {"InvertCashDrawerStatus", "INVERT_CASH_DRAWER_STATUS"},
    {"RemoteServerAddr", "REMOTE_SERVER_ADDR"},
    {"RemoteServerConnectionTimeout", "REMOTE_SERVER_CONNECTION_TIMEOUT"},
    // The suffix says MARK where the name says Marks.
    {"ValidateMarksWithFnmOnly", "VALIDATE_MARK_WITH_FNM_ONLY"},
    {"AutoMeasurementUnit", "AUTO_MEASUREMENT_UNIT"},
    {"SilentReboot", "SILENT_REBOOT"},
    {"GuiParametersMapping", nullptr},
    {"PatternParameters", nullptr},
    {"AutoTimeSync", nullptr},
    {"AutoTimeSyncTime", nullptr},
    {"LogPaths", nullptr},
    {"MergeReceiptItems", nullptr},
    {"TimeZone", nullptr},
    {"RemoteTimeout", nullptr},
    {"UseCommodityNameForAdvance", nullptr},
};

// Gives -1 for an unknown name. The search covers inherited enumerators too, unlike the loop in
// the two-argument value().
int enumIndex(const QMetaObject& meta, const QString& enm)
{
    return meta.indexOfEnumerator(enm.toLocal8Bit().constData());
}

} // namespace

bool VornFptr10Enums::isSettings(const QString& enm)
{
    return enm.toLower() == QLatin1String(kSettings);
}

// "LIBFPTR_SETTING_BaudRate" leaves "BAUDRATE" and gives "BaudRate". A key of 16 characters or
// fewer leaves an empty suffix, which matches no entry, and gives -1.
QVariant VornFptr10Enums::setting(const QString& key)
{
    const QByteArray suffix = key.mid(kSettingPrefixLength).toUpper().toLocal8Bit();
    for (const SettingName& setting : kSettingNames) {
        // The null test has to come first: QByteArray compares an empty text equal to a null
        // pointer, so a short key would otherwise yield "GuiParametersMapping".
        if (setting.suffix && suffix == setting.suffix)
            return QString::fromLatin1(setting.name);
    }
    return -1;
}

void VornFptr10Enums::publishSettings(QScriptValue& object, const QMetaObject& meta)
{
    object.setProperty(QStringLiteral("mapName"),
                       QStringLiteral("%1::%2").arg(QLatin1String(meta.className()), QLatin1String(kSettings)),
                       FuncWrapper::s_hiddenConst);
    // Under the names as the driver's header writes the constants.
    for (const SettingName& setting : kSettingNames)
        object.setProperty(QStringLiteral("L\"%1\"").arg(QLatin1String(setting.name)),
                           QString::fromLatin1(setting.name), FuncWrapper::s_const);
}

QScriptValue VornFptr10Enums::enums(QScriptEngine* engine, const QMetaObject& meta, const QString& enm)
{
    // Without an engine no object can be made, so the answer only tells whether the name is known:
    // an invalid value if it is, false if not.
    if (!engine)
        return isSettings(enm) || enumIndex(meta, enm) >= 0 ? QScriptValue() : QScriptValue(false);
    QScriptValue object = engine->newObject();
    if (isSettings(enm))
        publishSettings(object, meta);
    else
        FuncWrapper::setEnums(engine, object, meta, enm.toLocal8Bit().constData());
    return object;
}

QVariant VornFptr10Enums::value(const QMetaObject& meta, const QString& enm, const QString& key)
{
    const int index = enumIndex(meta, enm);
    // A real enumerator settles the matter: a key it lacks gives -1 without a look at the
    // settings.
    if (index >= 0) {
        bool found = false;
        const int value = meta.enumerator(index).keyToValue(key.toLocal8Bit().constData(), &found);
        return found ? value : -1;
    }
    return isSettings(enm) ? setting(key) : QVariant(-1);
}

QVariant VornFptr10Enums::value(const QMetaObject& meta, const QString& key)
{
    const QByteArray name = key.toLocal8Bit();
    // Starting at the offset leaves out enumerators inherited from base classes.
    for (int i = meta.enumeratorOffset(); i < meta.enumeratorCount(); ++i) {
        bool found = false;
        const int value = meta.enumerator(i).keyToValue(name.constData(), &found);
        // The flag decides, not the number, since -1 may be a key's real value as well as
        // keyToValue's sign of failure.
        if (found)
            return value;
    }
    return setting(key);
}

QString VornFptr10Enums::key(const QMetaObject& meta, const QString& enm, int val)
{
    const int index = enumIndex(meta, enm);
    if (index < 0)
        return QStringLiteral("no found");
    return QString::fromLatin1(meta.enumerator(index).valueToKey(val));
}
