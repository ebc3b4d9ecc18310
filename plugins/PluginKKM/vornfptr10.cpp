/*
 * Carries script calls to one driver handle, m_driver, and brings the answers back as script
 * values. Operations without arguments are generated from a list of name pairs; what they work on
 * must already be held by the driver, which is what the parameter setters are for, and the typed
 * getters read values back. A value whose type is known only at run time is checked first, and a
 * refused one never reaches the driver. JSON goes out through jsonText and comes back through
 * parsedAnswer. Failures return as codes, so a caller should read errorCode or errorDescription
 * before making another driver call.
 */
#include "vornfptr10.h"

#include <QScriptEngine>

#include "fptr10errortexts.h"
#include "fptr10library.h"
#include "vornfptr10enums.h"

using Kind = fptr10wrapper::ParamKind;

// Slots that hand the handle alone to the driver function of the same
// meaning, with the driver's int as their result.
#define FPTR10_PLAIN_SLOTS(X) \
    X(applySingleSettings, apply_single_settings) \
    X(beep, beep) \
    X(beginNonfiscalDocument, begin_nonfiscal_document) \
    X(beginReadRecords, begin_read_records) \
    X(bluetoothRemovePairedDevices, bluetooth_remove_paired_devices) \
    X(cacheUniversalCounters, cache_universal_counters) \
    X(callScript, call_script) \
    X(cancelReceipt, cancel_receipt) \
    X(cashIncome, cash_income) \
    X(cashOutcome, cash_outcome) \
    X(checkDocumentClosed, check_document_closed) \
    X(clearPictures, clear_pictures) \
    X(clearUniversalCountersCache, clear_universal_counters_cache) \
    X(close, close) \
    X(closeReceipt, close_receipt) \
    X(commitSettings, commit_settings) \
    X(continuePrint, continue_print) \
    X(cut, cut) \
    X(devicePoweroff, device_poweroff) \
    X(deviceReboot, device_reboot) \
    X(downloadPicture, download_picture) \
    X(downloadPixelBuffer, download_pixel_buffer) \
    X(endNonfiscalDocument, end_nonfiscal_document) \
    X(endReadRecords, end_read_records) \
    X(errorCode, error_code) \
    X(execDriverScript, exec_driver_script) \
    X(execDriverScriptById, exec_driver_script_by_id) \
    X(externalDevicePowerOff, external_device_power_off) \
    X(externalDevicePowerOn, external_device_power_on) \
    X(externalDeviceReadData, external_device_read_data) \
    X(externalDeviceWriteData, external_device_write_data) \
    X(flashFirmware, flash_firmware) \
    X(fnOperation, fn_operation) \
    X(fnQueryData, fn_query_data) \
    X(fnWriteAttributes, fn_write_attributes) \
    X(initDevice, init_device) \
    X(initMgm, init_mgm) \
    X(initSettings, init_settings) \
    X(lineFeed, line_feed) \
    X(open, open) \
    X(openDrawer, open_drawer) \
    X(openReceipt, open_receipt) \
    X(openShift, open_shift) \
    X(operatorLogin, operator_login) \
    X(parseMarkingCode, parse_marking_code) \
    X(payment, payment) \
    X(printBarcode, print_barcode) \
    X(printCliche, print_cliche) \
    X(printPicture, print_picture) \
    X(printPictureByNumber, print_picture_by_number) \
    X(printPixelBuffer, print_pixel_buffer) \
    X(printText, print_text) \
    X(processJson, process_json) \
    X(queryData, query_data) \
    X(queryUniversalCountersState, query_universal_counters_state) \
    X(readDeviceSetting, read_device_setting) \
    X(readDeviceSettingRaw, read_device_setting_raw) \
    X(readModelFlags, read_model_flags) \
    X(readNextRecord, read_next_record) \
    X(readUniversalCounterQuantity, read_universal_counter_quantity) \
    X(readUniversalCounterSum, read_universal_counter_sum) \
    X(readUniversalCountersSettings, read_universal_counters_settings) \
    X(receiptTax, receipt_tax) \
    X(receiptTotal, receipt_total) \
    X(registration, registration) \
    X(report, report) \
    X(resetParams, reset_params) \
    X(resetSettings, reset_settings) \
    X(resetSummary, reset_summary) \
    X(resetUniversalCounters, reset_universal_counters) \
    X(runCommand, run_command) \
    X(setFooterLines, set_footer_lines) \
    X(setHeaderLines, set_header_lines) \
    X(uploadDriverScript, upload_driver_script) \
    X(uploadPictureCliche, upload_picture_cliche) \
    X(uploadPictureFromFile, upload_picture_from_file) \
    X(uploadPictureMemory, upload_picture_memory) \
    X(uploadPixelBuffer, upload_pixel_buffer) \
    X(uploadPixelBufferCliche, upload_pixel_buffer_cliche) \
    X(uploadPixelBufferMemory, upload_pixel_buffer_memory) \
    X(userMemoryOperation, user_memory_operation) \
    X(utilCalcTax, util_calc_tax) \
    X(utilContainerVersions, util_container_versions) \
    X(utilConvertTagValue, util_convert_tag_value) \
    X(utilFormNomenclature, util_form_nomenclature) \
    X(utilFormTlv, util_form_tlv) \
    X(utilMapping, util_mapping) \
    X(utilTagInfo, util_tag_info) \
    X(validateJson, validate_json) \
    X(writeDateTime, write_date_time) \
    X(writeDeviceSetting, write_device_setting) \
    X(writeDeviceSettingRaw, write_device_setting_raw) \
    X(writeUniversalCountersSettings, write_universal_counters_settings) \
    X(disableOfdChannel, disable_ofd_channel) \
    X(enableOfdChannel, enable_ofd_channel) \
    X(reflectionCall, reflection_call) \
    X(getRemoteServerInfo, get_remote_server_info) \
    X(beginMarkingCodeValidation, begin_marking_code_validation) \
    X(cancelMarkingCodeValidation, cancel_marking_code_validation) \
    X(getMarkingCodeValidationStatus, get_marking_code_validation_status) \
    X(acceptMarkingCode, accept_marking_code) \
    X(declineMarkingCode, decline_marking_code) \
    X(updateFnmKeys, update_fnm_keys) \
    X(writeSalesNotice, write_sales_notice) \
    X(checkMarkingCodeValidationsReady, check_marking_code_validations_ready) \
    X(clearMarkingCodeValidationResult, clear_marking_code_validation_result) \
    X(pingMarkingServer, ping_marking_server) \
    X(getMarkingServerStatus, get_marking_server_status) \
    X(getLastDocumentJournal, get_last_document_journal) \
    X(changeLabel, change_label) \
    X(findDocumentInJournal, find_document_in_journal)

// Turns one pair into one method: X(cut, cut) becomes int VornFptr10::cut() returning
// m_driver.call(Fptr10EntryPoints::cut). The first name must be a slot declared in the class and
// the second a member of Fptr10EntryPoints, so a misspelt name on either side stops the build
// instead of failing at run time.
#define FPTR10_PLAIN_SLOT(slot, entry) \
    int VornFptr10::slot() { return m_driver.call(Fptr10EntryPoints::entry); }
// errorCode is one of the generated methods, so the JSON methods below that call it ask the driver
// at that moment; no copy of the code is kept in this object.
FPTR10_PLAIN_SLOTS(FPTR10_PLAIN_SLOT)
#undef FPTR10_PLAIN_SLOT

VornFptr10::VornFptr10(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_json(engine)
    , m_driver(QString())
{
    // Stands before the emit below because a Qt signal reaches only the receivers connected at the
    // moment it is emitted.
    connect_msg(this);
    // An unusable driver does not stop construction: the script still gets an object, and the
    // message below is the only sign of trouble given here.
    if (m_driver.isUsable())
        return;
    // Separates two failures for the reader of the log: the library was loaded but the driver is
    // still unusable, or the library itself was not loaded.
    const QString text = Fptr10Library::isLoaded() ? tr("библиотека %1 не инициализирована")
                                                   : tr("библиотека %1 не загружена");
    emit s_msg(__FILE__, __LINE__, "VornFptr10", text.arg(QLatin1String(Fptr10Library::kFileName)), -1);
}

// Members go in reverse order of declaration, so m_driver is destroyed before m_json, and both
// before the Plugin_base part.
VornFptr10::~VornFptr10() = default;

QString VornFptr10::lib()
{
    return Fptr10Library::fileName();
}

QString VornFptr10::errorDescription(int e)
{
    // Static lookup by the given code: it does not touch m_driver, so it can explain a code saved
    // earlier. The overload without arguments asks the driver handle instead.
    return fptr10wrapper::err(e);
}

QString VornFptr10::errorDescription()
{
    return m_driver.error_description();
}

QString VornFptr10::errorRecommendation()
{
    return m_driver.error_recommendation();
}

QScriptValue VornFptr10::get_enums(QString enm)
{
    // staticMetaObject holds the enums registered with Q_ENUM in the class, so the lookup needs no
    // table of its own and follows the header when an enum is added.
    return VornFptr10Enums::enums(engine(), staticMetaObject, enm);
}

QVariant VornFptr10::get_enum(QString enm, QString key)
{
    return VornFptr10Enums::value(staticMetaObject, enm, key);
}

QVariant VornFptr10::get_enum(QString key)
{
    // Searches by key alone, without the name of an enum to narrow it down.
    return VornFptr10Enums::value(staticMetaObject, key);
}

QString VornFptr10::get_enum(QString enm, int val)
{
    // The reverse lookup, from number to key name; the enum must be named, since the same number
    // can occur in many enums.
    return VornFptr10Enums::key(staticMetaObject, enm, val);
}

int VornFptr10::create()
{
    return m_driver.create(QString());
}

int VornFptr10::createWithID(QString id)
{
    return m_driver.create_with_id(id);
}

int VornFptr10::destroy()
{
    return m_driver.destroy();
}

int VornFptr10::isOpened()
{
    // Stays an int as the driver gives it; the isOpened property turns it into a bool, with
    // nonzero read as true.
    return m_driver.is_opened();
}

int VornFptr10::resetError()
{
    return m_driver.reset_error();
}

int VornFptr10::isParamAvailable(int param_id)
{
    return m_driver.is_param_available(param_id);
}

int VornFptr10::showProperties(int parentType, qintptr* parent)
{
    return m_driver.show_properties(parentType, reinterpret_cast<qint64*>(parent));
}

int VornFptr10::initLibrary(qintptr* params)
{
    return m_driver.init_library(reinterpret_cast<qint64*>(params));
}

QString VornFptr10::version()
{
    return m_driver.get_version_string();
}

int VornFptr10::writeLog(QString tag, int level, QString message)
{
    // Mind the pairing: writeLog goes to log_write, while logWrite goes to log_write_ex. The slot
    // names differ only in word order, but the wrapper calls are different.
    return m_driver.log_write(tag, level, message);
}

int VornFptr10::logWrite(QString tag, int level, QString message)
{
    return m_driver.log_write_ex(tag, level, message);
}

// Reports the type of the refused value and never its content, because setSettings also comes
// through here and its values may hold passwords.
void VornFptr10::warnUnsupported(const QVariant& value, const char* slot)
{
    // For a list the text reads '9' (QVariantList). An invalid QVariant has type 0 and no type
    // name, which leaves the brackets empty.
    const QString text = tr("тип данных '%1' (%2) не поддерживается")
                             .arg(value.userType())
                             .arg(QString::fromLatin1(value.typeName()));
    // __LINE__ is the same for every caller, so the slot argument is what tells which script call
    // was refused.
    emit s_msg(__FILE__, __LINE__, slot, text, 0);
}

int VornFptr10::setTyped(Kind kind, int paramId, const QVariant& value, const char* slot)
{
    // The type held by the QVariant picks the driver call, not the parameter id: a variant holding
    // the double 5.0 goes to set_double although the number is whole. Scripts that need a certain
    // type use the slots with a type in their name.
    switch (value.userType()) {
    case QMetaType::Bool:
        return m_driver.set_bool(kind, paramId, value.toBool() ? 1 : 0);
    case QMetaType::Int:
        // The conversion wraps modulo 2^32, so -1 is sent as 4294967295.
        return m_driver.set_int(kind, paramId, uint(value.toInt()));
    case QMetaType::UInt:
        return m_driver.set_int(kind, paramId, value.toUInt());
    case QMetaType::Double:
        return m_driver.set_double(kind, paramId, value.toDouble());
    case QMetaType::QString:
        return m_driver.set_str(kind, paramId, value.toString());
    case QMetaType::QByteArray:
        return m_driver.set_bytearray(kind, paramId, value.toByteArray());
    case QMetaType::QDateTime:
        return m_driver.set_datetime(kind, paramId, value.toDateTime());
    // Reached by lists, maps, 64-bit integers, plain dates and invalid variants. The driver is not
    // called, so its error code still describes an earlier call, and only the returned code shows
    // the refusal.
    default:
        warnUnsupported(value, slot);
        return Fptr10ErrorTexts::kUnsupportedType;
    }
}

int VornFptr10::setHex(Kind kind, int paramId, const QString& value)
{
    // fromHex skips characters that are not hex digits, so "01 0A ff" gives the three bytes 01 0A
    // FF. With an odd count the first digit stands alone: "abc" gives 0A BC.
    return m_driver.set_bytearray(kind, paramId, QByteArray::fromHex(value.toLocal8Bit()));
}

// The eight setters of one parameter kind: typed by the script value, by
// the slot's own type, and bytes given as hex text.
#define FPTR10_SETTER_SLOTS(Family, kind) \
    int VornFptr10::set##Family(int param_id, QVariant value) \
    { \
        return setTyped(kind, param_id, value, "set" #Family); \
    } \
    int VornFptr10::set##Family##Bool(int param_id, int value) { return m_driver.set_bool(kind, param_id, value); } \
    int VornFptr10::set##Family##Int(int param_id, uint value) { return m_driver.set_int(kind, param_id, value); } \
    int VornFptr10::set##Family##Double(int param_id, double value) \
    { \
        return m_driver.set_double(kind, param_id, value); \
    } \
    int VornFptr10::set##Family##Str(int param_id, QString value) { return m_driver.set_str(kind, param_id, value); } \
    int VornFptr10::set##Family##Bytearray(int param_id, QByteArray value) \
    { \
        return m_driver.set_bytearray(kind, param_id, value); \
    } \
    int VornFptr10::set##Family##Datetime(int param_id, QDateTime dt) \
    { \
        return m_driver.set_datetime(kind, param_id, dt); \
    } \
    int VornFptr10::set##Family##StrHex(int param_id, QString value) { return setHex(kind, param_id, value); }
// Three expansions give 24 methods that differ only in the Kind they pass on. The Bool slots hand
// over their int unchanged, whereas setTyped reduces a bool to 1 or 0.
FPTR10_SETTER_SLOTS(Param, Kind::Ordinary)
FPTR10_SETTER_SLOTS(UserParam, Kind::User)
FPTR10_SETTER_SLOTS(NonPrintableParam, Kind::NonPrintable)
#undef FPTR10_SETTER_SLOTS

int VornFptr10::getParamBool(int param_id) { return m_driver.get_param_bool(param_id); }
// The caller chooses the type by choosing the getter. Unlike the setters, the getters pass no
// Kind.
uint VornFptr10::getParamInt(int param_id) { return m_driver.get_param_int(param_id); }
double VornFptr10::getParamDouble(int param_id) { return m_driver.get_param_double(param_id); }
QString VornFptr10::getParamStr(int param_id) { return m_driver.get_param_str(param_id); }
// Same driver call as getParamStr, under a second name for scripts.
QString VornFptr10::getParamString(int param_id) { return m_driver.get_param_str(param_id); }
QByteArray VornFptr10::getParamByteArray(int param_id) { return m_driver.get_param_bytearray(param_id); }
QDateTime VornFptr10::getParamDateTime(int param_id) { return m_driver.get_param_datetime(param_id); }

QString VornFptr10::jsonText(const QVariant& value)
{
    // Text is passed on as it is, without parsing, so malformed JSON is left for the driver to
    // judge.
    if (value.userType() == QMetaType::QString)
        return value.toString();
    if (value.userType() == QMetaType::QVariantMap)
        return m_json.stringify(value.toMap());
    // Null, not merely empty, marks a refusal; the callers test isNull for that reason. An array
    // at the top level arrives as a QVariantList and ends here too.
    return QString();
}

QVariant VornFptr10::parsedAnswer(const QString& text, const char* slot)
{
    QString failure;
    const QVariant value = m_json.parse(text, &failure);
    // A parse failure is only reported: the method still returns whatever parse gave, so the
    // caller gets no separate error code.
    if (!failure.isEmpty())
        emit s_msg(__FILE__, __LINE__, slot, tr("ошибка %1").arg(failure), 0);
    return value;
}

int VornFptr10::setSettings(QVariant settings)
{
    const QString text = jsonText(settings);
    // isNull lets an empty but non-null text through to the driver; isEmpty would refuse it as an
    // unsupported type.
    if (text.isNull()) {
        warnUnsupported(settings, "setSettings");
        return Fptr10ErrorTexts::kUnsupportedType;
    }
    return m_driver.set_settings(text);
}

QVariant VornFptr10::getSettings()
{
    const QString text = m_driver.get_settings();
    // An empty answer gives an invalid QVariant and no message, so a script has to ask errorCode
    // for the reason.
    return text.isEmpty() ? QVariant() : parsedAnswer(text, "getSettings");
}

int VornFptr10::setSingleSetting(QString key, QString value)
{
    return m_driver.set_single_setting(key, value);
}

QString VornFptr10::getSingleSetting(QString key)
{
    return m_driver.get_single_setting(key);
}

int VornFptr10::processJsonSet(QVariant json)
{
    const QString text = jsonText(json);
    // Unlike setSettings, this sends no message on a refusal; the returned code is the only sign,
    // and processJson(json) relies on it.
    return text.isNull() ? Fptr10ErrorTexts::kUnsupportedType : m_driver.process_json_set(text);
}

QVariant VornFptr10::processJsonGet()
{
    const QString text = m_driver.process_json_get();
    if (!text.isEmpty())
        return parsedAnswer(text, "processJsonGet");
    // With no answer text the script still gets an object to inspect: {errorCode: 0} when the
    // driver reports no error, otherwise the code with its description.
    QVariantMap answer{{QStringLiteral("errorCode"), errorCode()}};
    // The map has one entry at this point, so first() is the code just read; reusing it saves a
    // second driver call.
    if (answer.first().toInt() != 0)
        answer.insert(QStringLiteral("errorDescription"), errorDescription());
    return answer;
}

// A value the driver cannot take gets its own code: the driver's error
// code then belongs to an earlier call.
QVariant VornFptr10::processJson(QVariant json)
{
    const int sent = processJsonSet(json);
    // Must come before the general nonzero test, which would replace this code with the driver's
    // own.
    if (sent == Fptr10ErrorTexts::kUnsupportedType)
        return sent;
    // The result differs in kind: a number when sending failed, otherwise the parsed answer or the
    // object built by processJsonGet.
    return sent != 0 ? QVariant(errorCode()) : processJsonGet();
}
