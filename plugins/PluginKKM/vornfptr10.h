/*
 * Declares the object through which scripts reach the driver, relying on Qt's meta-object system
 * for both its constants and its calls. The enums take their keys from list macros and are
 * registered so that names can be looked up at run time; the public slots are the callable
 * surface. A typical sequence sets parameters, calls an operation without arguments, checks its
 * int and then reads values with the typed getters. All slots that reach the driver share the
 * single m_driver member, so parameters and the last error are state common to the whole object,
 * not to one call.
 */
#ifndef VORNFPTR10_H
#define VORNFPTR10_H

#include <QByteArray>
#include <QDateTime>
#include <QScriptValue>
#include <QString>
#include <QVariant>

#include "fptr10wrapper.h"
#include "libfptr10.h"
#include "plugin_base.h"
#include "vornfptr10json.h"

// Only a pointer appears in this header, so a forward declaration is enough; the .cpp includes the
// full type.
class QScriptEngine;

// The fiscal register of scripts (constructor Fptr10): one driver handle,
// the driver's operations under camel-case names returning the driver's
// int, typed parameters, settings and JSON tasks as script values, the
// driver's enums and the plug-in's error texts. Settings and JSON tasks
// carry the register's passwords: they are never written to the log.
class VornFptr10 : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(int errorCode READ errorCode)
    Q_PROPERTY(bool isOpened READ isOpened)
public:
    // No key is written out here: LIBFPTR_KEYS_ERROR applies LIBFPTR_ENUM_KEY to each entry of its
    // list, and the result is the enumerators. The enums below follow the same pattern, so keys
    // are added or changed in the list macro, not in this class.
    enum libfptr_error { LIBFPTR_KEYS_ERROR(LIBFPTR_ENUM_KEY) };
    // Puts the enum and its key names into staticMetaObject, which get_enums and get_enum search.
    // Without this line the enum would still compile, but those lookups could not find it. It has
    // to follow the declaration of the enum it names.
    Q_ENUM(libfptr_error)
    enum libfptr_param { LIBFPTR_KEYS_PARAM(LIBFPTR_ENUM_KEY) };
    // These are unscoped enums, so the keys of all of them share the scope of the class. A key
    // that appears in two lists, or equals the name of a slot, does not compile.
    Q_ENUM(libfptr_param)
    enum libfptr_model { LIBFPTR_KEYS_MODEL(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_model)
    enum libfptr_port { LIBFPTR_KEYS_PORT(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_port)
    enum libfptr_baudrate { LIBFPTR_KEYS_BAUDRATE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_baudrate)
    enum libfptr_bits { LIBFPTR_KEYS_BITS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_bits)
    enum libfptr_parity { LIBFPTR_KEYS_PARITY(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_parity)
    enum libfptr_stopbits { LIBFPTR_KEYS_STOPBITS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_stopbits)
    enum libfptr_barcode_type { LIBFPTR_KEYS_BARCODE_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_barcode_type)
    enum libfptr_barcode_correction { LIBFPTR_KEYS_BARCODE_CORRECTION(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_barcode_correction)
    enum libfptr_tax_mode { LIBFPTR_KEYS_TAX_MODE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_tax_mode)
    enum libfptr_step_counter_type { LIBFPTR_KEYS_STEP_COUNTER_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_step_counter_type)
    enum libfptr_counter_type { LIBFPTR_KEYS_COUNTER_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_counter_type)
    enum libfptr_shift_state { LIBFPTR_KEYS_SHIFT_STATE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_shift_state)
    enum libfptr_cut_type { LIBFPTR_KEYS_CUT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_cut_type)
    enum libfptr_alignment { LIBFPTR_KEYS_ALIGNMENT(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_alignment)
    enum libfptr_text_wrap { LIBFPTR_KEYS_TEXT_WRAP(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_text_wrap)
    enum libfptr_fn_type { LIBFPTR_KEYS_FN_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_type)
    enum libfptr_fn_state { LIBFPTR_KEYS_FN_STATE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_state)
    enum libfptr_receipt_type { LIBFPTR_KEYS_RECEIPT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_receipt_type)
    enum libfptr_report_type { LIBFPTR_KEYS_REPORT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_report_type)
    enum libfptr_payment_type { LIBFPTR_KEYS_PAYMENT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_payment_type)
    enum libfptr_tax_type { LIBFPTR_KEYS_TAX_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_tax_type)
    enum libfptr_external_device_type { LIBFPTR_KEYS_EXTERNAL_DEVICE_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_external_device_type)
    enum libfptr_kkt_data_type { LIBFPTR_KEYS_KKT_DATA_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_kkt_data_type)
    enum libfptr_fn_data_type { LIBFPTR_KEYS_FN_DATA_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_data_type)
    enum libfptr_ffd_version { LIBFPTR_KEYS_FFD_VERSION(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_ffd_version)
    enum libfptr_taxation_type { LIBFPTR_KEYS_TAXATION_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_taxation_type)
    enum libfptr_unit_type { LIBFPTR_KEYS_UNIT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_unit_type)
    enum libfptr_fn_operation_type { LIBFPTR_KEYS_FN_OPERATION_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_operation_type)
    enum libfptr_agent_type { LIBFPTR_KEYS_AGENT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_agent_type)
    enum libfptr_ofd_channel { LIBFPTR_KEYS_OFD_CHANNEL(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_ofd_channel)
    enum libfptr_power_source_type { LIBFPTR_KEYS_POWER_SOURCE_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_power_source_type)
    enum libfptr_records_type { LIBFPTR_KEYS_RECORDS_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_records_type)
    enum libfptr_nomenclature_type { LIBFPTR_KEYS_NOMENCLATURE_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_nomenclature_type)
    enum libfptr_fn_document_type { LIBFPTR_KEYS_FN_DOCUMENT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_document_type)
    enum libfptr_log_level { LIBFPTR_KEYS_LOG_LEVEL(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_log_level)
    enum libfptr_user_memory_operation { LIBFPTR_KEYS_USER_MEMORY_OPERATION(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_user_memory_operation)
    enum libfptr_gui_parent { LIBFPTR_KEYS_GUI_PARENT(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_gui_parent)
    enum libfptr_defer_type { LIBFPTR_KEYS_DEFER_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_defer_type)
    enum libfptr_tag_type { LIBFPTR_KEYS_TAG_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_tag_type)
    enum libfptr_field_type { LIBFPTR_KEYS_FIELD_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_field_type)
    enum libfptr_script_type { LIBFPTR_KEYS_SCRIPT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_script_type)
    enum libfptr_uc_flag { LIBFPTR_KEYS_UC_FLAG(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_uc_flag)
    enum libfptr_fn_counter_type { LIBFPTR_KEYS_FN_COUNTER_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_counter_type)
    enum libfptr_marking_code_type { LIBFPTR_KEYS_MARKING_CODE_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_marking_code_type)
    enum libfptr_marking_code_type_1_2 { LIBFPTR_KEYS_MARKING_CODE_TYPE_1_2(LIBFPTR_ENUM_KEY) };
    // A separate enum from libfptr_marking_code_type, so get_enum with an enum name must be given
    // the exact one of the two.
    Q_ENUM(libfptr_marking_code_type_1_2)
    enum libfptr_marking_estimated_status { LIBFPTR_KEYS_MARKING_ESTIMATED_STATUS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_marking_estimated_status)
    enum libfptr_item_units { LIBFPTR_KEYS_ITEM_UNITS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_item_units)
    enum libfptr_mark_operator_item_status { LIBFPTR_KEYS_MARK_OPERATOR_ITEM_STATUS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_mark_operator_item_status)
    enum libfptr_mark_operator_response_result { LIBFPTR_KEYS_MARK_OPERATOR_RESPONSE_RESULT(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_mark_operator_response_result)
    enum libfptr_fn_check_error_reason { LIBFPTR_KEYS_FN_CHECK_ERROR_REASON(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_fn_check_error_reason)
    enum libfptr_setting_type { LIBFPTR_KEYS_SETTING_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_setting_type)
    enum libfptr_firmware_type { LIBFPTR_KEYS_FIRMWARE_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_firmware_type)
    enum libfptr_marking_mode_checking_status { LIBFPTR_KEYS_MARKING_MODE_CHECKING_STATUS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_marking_mode_checking_status)
    enum libfptr_notice_free_memory { LIBFPTR_KEYS_NOTICE_FREE_MEMORY(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_notice_free_memory)
    enum libfptr_document_type { LIBFPTR_KEYS_DOCUMENT_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_document_type)
    enum libfptr_mark_checking_status_in_cash { LIBFPTR_KEYS_MARK_CHECKING_STATUS_IN_CASH(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_mark_checking_status_in_cash)
    enum libfptr_mark_checking_type_in_cash { LIBFPTR_KEYS_MARK_CHECKING_TYPE_IN_CASH(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_mark_checking_type_in_cash)
    enum libfptr_mark_checking_stage_in_cash { LIBFPTR_KEYS_MARK_CHECKING_STAGE_IN_CASH(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_mark_checking_stage_in_cash)
    enum libfptr_silent_reboot { LIBFPTR_KEYS_SILENT_REBOOT(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_silent_reboot)
    enum libfptr_platform_version { LIBFPTR_KEYS_PLATFORM_VERSION(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_platform_version)
    enum libfptr_registration_position_form { LIBFPTR_KEYS_REGISTRATION_POSITION_FORM(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_registration_position_form)
    enum libfptr_merge_receipt_items { LIBFPTR_KEYS_MERGE_RECEIPT_ITEMS(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_merge_receipt_items)
    enum libfptr_print_entity_type { LIBFPTR_KEYS_PRINT_ENTITY_TYPE(LIBFPTR_ENUM_KEY) };
    Q_ENUM(libfptr_print_entity_type)
    enum libfptr_time_zone { LIBFPTR_KEYS_TIME_ZONE(LIBFPTR_ENUM_KEY) };
    // A further enum needs just the two lines of this pattern. The lookup methods hand over the
    // whole staticMetaObject and need no change.
    Q_ENUM(libfptr_time_zone)

    VornFptr10(QObject* parent, QScriptEngine* engine);
    // Defined in the .cpp although it is defaulted; scripts that drop the object thereby also end
    // the lifetime of the driver wrapper it holds by value.
    ~VornFptr10() override;

public slots:
    // Being slots makes these methods visible to scripts through the meta-object; an ordinary
    // public method without Q_INVOKABLE would not be.
    QString lib();
    // Takes a code from the caller, including one returned by this class itself, such as the code
    // for an unsupported type, which the driver does not set as its last error.
    QString errorDescription(int e);
    QScriptValue get_enums(QString enm);
    // The type of the second argument sets the direction: a text is looked up as a key and gives
    // its value, an int is looked up as a value and gives its key. The text "3" is therefore
    // searched for as a key, not as the number 3.
    QVariant get_enum(QString enm, QString key);
    QVariant get_enum(QString key);
    QString get_enum(QString enm, int val);
    // Sends a task and fetches its answer in one step. It is a different method from processJson()
    // without arguments further down, which only runs the driver operation on what the driver
    // already holds and returns its int.
    QVariant processJson(QVariant json);
    // The first half of processJson(json), for scripts that want to check the sending themselves
    // before they call processJsonGet.
    int processJsonSet(QVariant json);
    // Reads the driver's error code when there is no answer text, so another driver call made
    // between sending and reading can change what is reported.
    QVariant processJsonGet();
    // Slots such as this one take no arguments and pass on the handle alone, so their input has to
    // be set beforehand. A new slot of this sort needs a declaration here and a pair in
    // FPTR10_PLAIN_SLOTS; with the declaration alone, the code generated by moc refers to a method
    // that has no body and linking fails.
    int applySingleSettings();
    int beep();
    int beginNonfiscalDocument();
    int beginReadRecords();
    int bluetoothRemovePairedDevices();
    int cacheUniversalCounters();
    int callScript();
    int cancelReceipt();
    int cashIncome();
    int cashOutcome();
    int checkDocumentClosed();
    int clearPictures();
    int clearUniversalCountersCache();
    int close();
    int closeReceipt();
    int commitSettings();
    int continuePrint();
    // Acts on the existing m_driver, as destroy does; neither makes nor deletes a VornFptr10
    // object.
    int create();
    int createWithID(QString id);
    int cut();
    int destroy();
    int devicePoweroff();
    int deviceReboot();
    int downloadPicture();
    int downloadPixelBuffer();
    int endNonfiscalDocument();
    int endReadRecords();
    // Also the reader of the errorCode property, so merely reading that property from a script
    // makes a driver call.
    int errorCode();
    // Describes the driver's own last error. After a value was refused here without a driver call,
    // it still speaks of an earlier one; use the overload with a code then.
    QString errorDescription();
    int execDriverScript();
    int execDriverScriptById();
    int externalDevicePowerOff();
    int externalDevicePowerOn();
    int externalDeviceReadData();
    int externalDeviceWriteData();
    int flashFirmware();
    int fnOperation();
    int fnQueryData();
    int fnWriteAttributes();
    int getParamBool(int param_id);
    QByteArray getParamByteArray(int param_id);
    QDateTime getParamDateTime(int param_id);
    double getParamDouble(int param_id);
    // Unsigned like the argument of setParamInt, so a negative number never comes back as such.
    uint getParamInt(int param_id);
    QString getParamStr(int param_id);
    QString getParamString(int param_id);
    // Gives the parsed settings as a script value, while setSettings accepts either JSON text or
    // an object; an object read here can be edited and handed back.
    QVariant getSettings();
    QString getSingleSetting(QString key);
    int initDevice();
    int initMgm();
    int initSettings();
    int isOpened();
    int lineFeed();
    int logWrite(QString tag, int level, QString message);
    int open();
    int openDrawer();
    int openReceipt();
    int openShift();
    int operatorLogin();
    int parseMarkingCode();
    int payment();
    int printBarcode();
    int printCliche();
    int printPicture();
    int printPictureByNumber();
    int printPixelBuffer();
    int printText();
    // Returns only the driver's int. A script that leaves out the argument by mistake lands here
    // and gets a number instead of an answer object.
    int processJson();
    int queryData();
    int queryUniversalCountersState();
    int readDeviceSetting();
    int readDeviceSettingRaw();
    int readModelFlags();
    int readNextRecord();
    int readUniversalCounterQuantity();
    int readUniversalCounterSum();
    int readUniversalCountersSettings();
    int receiptTax();
    int receiptTotal();
    int registration();
    int report();
    int resetError();
    int resetParams();
    int resetSettings();
    int resetSummary();
    int resetUniversalCounters();
    int runCommand();
    int setFooterLines();
    int setHeaderLines();
    // The variants with a type in their name skip the check of the variant's type and cannot
    // return the unsupported type code of setTyped; they return what the driver wrapper gives.
    int setNonPrintableParam(int param_id, QVariant value);
    int setNonPrintableParamBool(int param_id, int value);
    int setNonPrintableParamBytearray(int param_id, QByteArray value);
    int setNonPrintableParamDatetime(int param_id, QDateTime dt);
    int setNonPrintableParamDouble(int param_id, double value);
    int setNonPrintableParamInt(int param_id, uint value);
    int setNonPrintableParamStr(int param_id, QString value);
    // For scripts that hold bytes as text. The same text given to setNonPrintableParam or
    // setNonPrintableParamStr is sent as a string and is not decoded.
    int setNonPrintableParamStrHex(int param_id, QString value);
    // Convenient when the script value already has the right type; otherwise setParamInt or
    // setParamDouble fixes the type regardless of how the script stored the number.
    int setParam(int param_id, QVariant value);
    int setParamBool(int param_id, int value);
    int setParamBytearray(int param_id, QByteArray value);
    int setParamDatetime(int param_id, QDateTime dt);
    int setParamDouble(int param_id, double value);
    int setParamInt(int param_id, uint value);
    int setParamStr(int param_id, QString value);
    int setParamStrHex(int param_id, QString value);
    // A refused value is both reported in a message and answered with the unsupported type code;
    // settings that are accepted return the driver's int.
    int setSettings(QVariant settings);
    // Changes one setting as plain text, with no JSON involved, so neither jsonText nor the type
    // check takes part.
    int setSingleSetting(QString key, QString value);
    int setUserParam(int param_id, QVariant value);
    int setUserParamBool(int param_id, int value);
    int setUserParamBytearray(int param_id, QByteArray value);
    int setUserParamDatetime(int param_id, QDateTime dt);
    int setUserParamDouble(int param_id, double value);
    int setUserParamInt(int param_id, uint value);
    int setUserParamStr(int param_id, QString value);
    int setUserParamStrHex(int param_id, QString value);
    // Leaving out the second argument passes a null pointer on to the driver wrapper.
    int showProperties(int parentType, qintptr* parent = nullptr);
    int uploadDriverScript();
    int uploadPictureCliche();
    int uploadPictureFromFile();
    int uploadPictureMemory();
    int uploadPixelBuffer();
    int uploadPixelBufferCliche();
    int uploadPixelBufferMemory();
    int userMemoryOperation();
    int utilCalcTax();
    int utilContainerVersions();
    int utilConvertTagValue();
    int utilFormNomenclature();
    int utilFormTlv();
    int utilMapping();
    int utilTagInfo();
    int validateJson();
    QString version();
    int writeDateTime();
    int writeDeviceSetting();
    int writeDeviceSettingRaw();
    // Distinct from logWrite above, which has the same arguments but uses another wrapper call.
    int writeLog(QString tag, int level, QString message);
    int writeUniversalCountersSettings();
    int disableOfdChannel();
    int enableOfdChannel();
    int reflectionCall();
    int getRemoteServerInfo();
    int beginMarkingCodeValidation();
    int cancelMarkingCodeValidation();
    int getMarkingCodeValidationStatus();
    int acceptMarkingCode();
    int declineMarkingCode();
    int updateFnmKeys();
    int writeSalesNotice();
    int checkMarkingCodeValidationsReady();
    int clearMarkingCodeValidationResult();
    int pingMarkingServer();
    int getMarkingServerStatus();
    int getLastDocumentJournal();
    int changeLabel();
    int isParamAvailable(int param_id);
    QString errorRecommendation();
    int findDocumentInJournal();
    int initLibrary(qintptr* params);

private:
    // Shared by setParam, setUserParam and setNonPrintableParam, which differ only in kind. The
    // slot text is used solely to name the caller in the message about an unsupported type.
    int setTyped(fptr10wrapper::ParamKind kind, int paramId, const QVariant& value, const char* slot);
    // Does no check of the text: one without a single hex digit becomes an empty byte array and is
    // still sent.
    int setHex(fptr10wrapper::ParamKind kind, int paramId, const QString& value);
    // The JSON text of a script value, or null for a value that is neither
    // a text nor an object.
    QString jsonText(const QVariant& value);
    // Shared by getSettings and processJsonGet, which both deal with an empty answer before
    // calling it.
    QVariant parsedAnswer(const QString& text, const char* slot);
    // Only sends the message; the caller has to return the unsupported type code itself.
    void warnUnsupported(const QVariant& value, const char* slot);

    // Built with the same engine that the constructor receives, and used in both directions:
    // stringify for objects going out, parse for answers coming in.
    VornFptr10Json m_json;
    // Declared last, so it is constructed after m_json. The constructor body tests it with
    // isUsable, which is valid there because members are complete before the body runs.
    fptr10wrapper m_driver;
};

#endif
