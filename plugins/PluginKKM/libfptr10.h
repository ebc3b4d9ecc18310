/*
 * Declares the C functions that drive a register and the numbered keys that go with them. State
 * lives behind a handle: a caller creates it, puts inputs in with the parameter setters, runs an
 * operation that takes nothing else, fetches outputs with the parameter readers, and destroys the
 * handle last. Each group of keys is a list macro that applies another macro to its entries, so
 * one list yields the enum here and can yield further tables elsewhere. The operations on the
 * handle alone come from such a list too; functions with other arguments are written out or
 * generated for each parameter kind.
 */
#ifndef LIBFPTR10_H
#define LIBFPTR10_H

/* The fiscal register driver's C interface as the plug-in calls it: a
 * handle per register, texts as NUL-terminated 32-bit wchar_t, readers that
 * fill a buffer and return the size they need (in characters, the NUL
 * included), byte arrays as a pointer and a length, date-times as six ints.
 * The enum key lists are X-macros so that the plug-in publishes the same
 * keys and values to scripts. */

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exports a function's symbol even when the code that defines it is built with hidden visibility
   by default; without that a lookup by name in the shared library would fail. The attribute is GCC
   and Clang syntax, so a compiler without it needs another definition here. */
#define LIBFPTR_API __attribute__((visibility("default")))

/* Being void*, the handle accepts every object pointer without a cast. Passing &handle to a
   function that wants the handle itself therefore compiles without a complaint; only create,
   create_with_id and destroy take the address. */
typedef void* libfptr_handle;

/* Turns one list entry into one enumerator: X(LIBFPTR_OK, 0) becomes "LIBFPTR_OK = 0,". The comma
   after the last entry is allowed in an enum since C99 and C++11, so the lists need no special
   last line. */
#define LIBFPTR_ENUM_KEY(key, value) key = value,

/* Two values occur twice, 401 and 501, where a base key and the first error of its range coincide.
   An enum allows that, but a switch with both keys as case labels does not compile, and a lookup
   from value to name has two answers. The numbering has gaps, such as 18 to 43, so a code can
   arrive that no key names. The 1000 and 1999 entries are the two ends of a range; a code such as
   1005 lies between them without a key. */
#define LIBFPTR_KEYS_ERROR(X) \
    X(LIBFPTR_OK, 0) \
    X(LIBFPTR_ERROR_CONNECTION_DISABLED, 1) \
    X(LIBFPTR_ERROR_NO_CONNECTION, 2) \
    X(LIBFPTR_ERROR_PORT_BUSY, 3) \
    X(LIBFPTR_ERROR_PORT_NOT_AVAILABLE, 4) \
    X(LIBFPTR_ERROR_INCORRECT_DATA, 5) \
    X(LIBFPTR_ERROR_INTERNAL, 6) \
    X(LIBFPTR_ERROR_UNSUPPORTED_CAST, 7) \
    X(LIBFPTR_ERROR_NO_REQUIRED_PARAM, 8) \
    X(LIBFPTR_ERROR_INVALID_SETTINGS, 9) \
    X(LIBFPTR_ERROR_NOT_CONFIGURED, 10) \
    X(LIBFPTR_ERROR_NOT_SUPPORTED, 11) \
    X(LIBFPTR_ERROR_INVALID_MODE, 12) \
    X(LIBFPTR_ERROR_INVALID_PARAM, 13) \
    X(LIBFPTR_ERROR_NOT_LOADED, 14) \
    X(LIBFPTR_ERROR_UNKNOWN, 15) \
    X(LIBFPTR_ERROR_INVALID_SUM, 16) \
    X(LIBFPTR_ERROR_INVALID_QUANTITY, 17) \
    X(LIBFPTR_ERROR_NO_PAPER, 44) \
    X(LIBFPTR_ERROR_COVER_OPENED, 45) \
    X(LIBFPTR_ERROR_INVALID_PASSWORD, 71) \
    X(LIBFPTR_ERROR_SHIFT_CLOSED, 73) \
    X(LIBFPTR_ERROR_DENIED_IN_CLOSED_RECEIPT, 81) \
    X(LIBFPTR_ERROR_DENIED_IN_OPENED_RECEIPT, 82) \
    X(LIBFPTR_ERROR_SHIFT_OPENED, 83) \
    X(LIBFPTR_ERROR_BASE_MARKING, 401) \
    X(LIBFPTR_ERROR_MARKING_CODE_VALIDATION_IN_PROGRESS, 401) \
    X(LIBFPTR_ERROR_NO_CONNECTION_WITH_SERVER, 402) \
    X(LIBFPTR_ERROR_BASE_WEB, 501) \
    X(LIBFPTR_ERROR_RECEIPT_PARSE_ERROR, 501) \
    X(LIBFPTR_ERROR_INTERRUPTED_BY_PREVIOUS_ERRORS, 502) \
    X(LIBFPTR_ERROR_DRIVER_SCRIPT_ERROR, 503) \
    X(LIBFPTR_ERROR_VALIDATE_FUNC_NOT_FOUND, 504) \
    X(LIBFPTR_ERROR_RPC_SERVER_BUSY, 601) \
    X(LIBFPTR_ERROR_RPC_SERVER_VERSION, 602) \
    X(LIBFPTR_ERROR_RPC_SERVER_EXCHANGE, 603) \
    X(LIBFPTR_ERROR_USERS_SCRIPTS_BASE, 1000) \
    X(LIBFPTR_ERROR_USERS_SCRIPTS_END, 1999)
/* The enumerators are unscoped and land in the surrounding scope, so a key must be unique across
   all the lists, not just within its own. The tag is lower case while the list macro is upper
   case, and the preprocessor cannot change case: pasting a suffix such as error reaches
   libfptr_error but not LIBFPTR_KEYS_ERROR. */
enum libfptr_error { LIBFPTR_KEYS_ERROR(LIBFPTR_ENUM_KEY) };

/* FIRST shares 65536 with TEXT, and LAST is 65646, one past JSON_DATA, with no parameter key of
   its own. A loop from FIRST up to LAST also meets ids without a key: 65560 to 65563, 65576 to
   65589, 65592 to 65599 and 65603 to 65644. The wrapper repeats 65645 as its own constant
   kJsonParam, so a change of JSON_DATA must be made in both places. The ids start at 2 to the
   power 16 and do not fit a 16-bit integer. */
#define LIBFPTR_KEYS_PARAM(X) \
    X(LIBFPTR_PARAM_FIRST, 65536) \
    X(LIBFPTR_PARAM_TEXT, 65536) \
    X(LIBFPTR_PARAM_TEXT_WRAP, 65537) \
    X(LIBFPTR_PARAM_ALIGNMENT, 65538) \
    X(LIBFPTR_PARAM_FONT, 65539) \
    X(LIBFPTR_PARAM_FONT_DOUBLE_WIDTH, 65540) \
    X(LIBFPTR_PARAM_FONT_DOUBLE_HEIGHT, 65541) \
    X(LIBFPTR_PARAM_LINESPACING, 65542) \
    X(LIBFPTR_PARAM_BRIGHTNESS, 65543) \
    X(LIBFPTR_PARAM_MODEL, 65544) \
    X(LIBFPTR_PARAM_RECEIPT_TYPE, 65545) \
    X(LIBFPTR_PARAM_REPORT_TYPE, 65546) \
    X(LIBFPTR_PARAM_MODE, 65547) \
    X(LIBFPTR_PARAM_EXTERNAL_DEVICE_TYPE, 65548) \
    X(LIBFPTR_PARAM_EXTERNAL_DEVICE_DATA, 65549) \
    X(LIBFPTR_PARAM_FREQUENCY, 65550) \
    X(LIBFPTR_PARAM_DURATION, 65551) \
    X(LIBFPTR_PARAM_CUT_TYPE, 65552) \
    X(LIBFPTR_PARAM_DRAWER_ON_TIMEOUT, 65553) \
    X(LIBFPTR_PARAM_DRAWER_OFF_TIMEOUT, 65554) \
    X(LIBFPTR_PARAM_DRAWER_ON_QUANTITY, 65555) \
    X(LIBFPTR_PARAM_TIMEOUT_ENQ, 65556) \
    X(LIBFPTR_PARAM_COMMAND_BUFFER, 65557) \
    X(LIBFPTR_PARAM_ANSWER_BUFFER, 65558) \
    X(LIBFPTR_PARAM_SERIAL_NUMBER, 65559) \
    X(LIBFPTR_PARAM_PAYMENT_TYPE, 65564) \
    X(LIBFPTR_PARAM_PAYMENT_SUM, 65565) \
    X(LIBFPTR_PARAM_REMAINDER, 65566) \
    X(LIBFPTR_PARAM_CHANGE, 65567) \
    X(LIBFPTR_PARAM_DEPARTMENT, 65568) \
    X(LIBFPTR_PARAM_TAX_TYPE, 65569) \
    X(LIBFPTR_PARAM_TAX_SUM, 65570) \
    X(LIBFPTR_PARAM_COMMODITY_NAME, 65571) \
    X(LIBFPTR_PARAM_PRICE, 65572) \
    X(LIBFPTR_PARAM_QUANTITY, 65573) \
    X(LIBFPTR_PARAM_POSITION_SUM, 65574) \
    X(LIBFPTR_PARAM_SUM, 65575) \
    X(LIBFPTR_PARAM_DATE_TIME, 65590) \
    X(LIBFPTR_PARAM_SHIFT_STATE, 65591) \
    X(LIBFPTR_PARAM_RECEIPT_NUMBER, 65600) \
    X(LIBFPTR_PARAM_DOCUMENT_NUMBER, 65601) \
    X(LIBFPTR_PARAM_MARKING_CODE, 65602) \
    X(LIBFPTR_PARAM_JSON_DATA, 65645) \
    X(LIBFPTR_PARAM_LAST, 65646)
/* Functions take a parameter id as int, not as this enum. A key converts by itself, and an id
   without a key can be passed as well, but in C++ an int needs a cast to become this type. */
enum libfptr_param { LIBFPTR_KEYS_PARAM(LIBFPTR_ENUM_KEY) };

/* AUTO stands at 500, far from the run 0 to 3, so the values cannot serve as indexes into a small
   array. */
#define LIBFPTR_KEYS_MODEL(X) \
    X(LIBFPTR_MODEL_UNKNOWN, 0) \
    X(LIBFPTR_MODEL_PRINTER, 1) \
    X(LIBFPTR_MODEL_FISCAL, 2) \
    X(LIBFPTR_MODEL_MOBILE, 3) \
    X(LIBFPTR_MODEL_AUTO, 500)
enum libfptr_model { LIBFPTR_KEYS_MODEL(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_PORT(X) \
    X(LIBFPTR_PORT_COM, 0) \
    X(LIBFPTR_PORT_USB, 1) \
    X(LIBFPTR_PORT_TCPIP, 2) \
    X(LIBFPTR_PORT_BLUETOOTH, 3)
enum libfptr_port { LIBFPTR_KEYS_PORT(LIBFPTR_ENUM_KEY) };

/* The value is the rate in the key's name, 115200 for BR_115200, so a number typed as a rate can
   be compared with it directly. */
#define LIBFPTR_KEYS_BAUDRATE(X) \
    X(LIBFPTR_PORT_BR_1200, 1200) \
    X(LIBFPTR_PORT_BR_2400, 2400) \
    X(LIBFPTR_PORT_BR_4800, 4800) \
    X(LIBFPTR_PORT_BR_9600, 9600) \
    X(LIBFPTR_PORT_BR_19200, 19200) \
    X(LIBFPTR_PORT_BR_38400, 38400) \
    X(LIBFPTR_PORT_BR_57600, 57600) \
    X(LIBFPTR_PORT_BR_115200, 115200)
enum libfptr_baudrate { LIBFPTR_KEYS_BAUDRATE(LIBFPTR_ENUM_KEY) };

/* As with the rates, the value equals the count in the name: 8 for BITS_8. The stop bits below do
   not follow this. */
#define LIBFPTR_KEYS_BITS(X) \
    X(LIBFPTR_PORT_BITS_7, 7) \
    X(LIBFPTR_PORT_BITS_8, 8)
enum libfptr_bits { LIBFPTR_KEYS_BITS(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_PARITY(X) \
    X(LIBFPTR_PORT_PARITY_NO, 0) \
    X(LIBFPTR_PORT_PARITY_ODD, 1) \
    X(LIBFPTR_PORT_PARITY_EVEN, 2) \
    X(LIBFPTR_PORT_PARITY_MARK, 3) \
    X(LIBFPTR_PORT_PARITY_SPACE, 4)
enum libfptr_parity { LIBFPTR_KEYS_PARITY(LIBFPTR_ENUM_KEY) };

/* These are codes, not counts. One stop bit is 0 and two are 2, so a 1 written to mean one stop
   bit selects one and a half. */
#define LIBFPTR_KEYS_STOPBITS(X) \
    X(LIBFPTR_PORT_SB_1, 0) \
    X(LIBFPTR_PORT_SB_1_5, 1) \
    X(LIBFPTR_PORT_SB_2, 2)
enum libfptr_stopbits { LIBFPTR_KEYS_STOPBITS(LIBFPTR_ENUM_KEY) };

/* The numbering skips 3 and 5 to 10, so a check that a value lies between 0 and 12 is not enough
   to tell that it has a key. */
#define LIBFPTR_KEYS_BARCODE_TYPE(X) \
    X(LIBFPTR_BT_EAN_8, 0) \
    X(LIBFPTR_BT_EAN_13, 1) \
    X(LIBFPTR_BT_UPC_A, 2) \
    X(LIBFPTR_BT_CODE_39, 4) \
    X(LIBFPTR_BT_QR, 11) \
    X(LIBFPTR_BT_PDF417, 12)
enum libfptr_barcode_type { LIBFPTR_KEYS_BARCODE_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_BARCODE_CORRECTION(X) \
    X(LIBFPTR_BC_DEFAULT, 0) \
    X(LIBFPTR_BC_LOW, 1) \
    X(LIBFPTR_BC_MEDIUM, 2) \
    X(LIBFPTR_BC_HIGH, 3)
enum libfptr_barcode_correction { LIBFPTR_KEYS_BARCODE_CORRECTION(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_TAX_MODE(X) \
    X(LIBFPTR_TM_POSITION, 0) \
    X(LIBFPTR_TM_UNIT, 1)
enum libfptr_tax_mode { LIBFPTR_KEYS_TAX_MODE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_STEP_COUNTER_TYPE(X) \
    X(LIBFPTR_SCT_OVERALL, 0) \
    X(LIBFPTR_SCT_FORWARD, 1)
enum libfptr_step_counter_type { LIBFPTR_KEYS_STEP_COUNTER_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_COUNTER_TYPE(X) \
    X(LIBFPTR_CT_ROLLUP, 0) \
    X(LIBFPTR_CT_RESETTABLE, 1)
enum libfptr_counter_type { LIBFPTR_KEYS_COUNTER_TYPE(LIBFPTR_ENUM_KEY) };

/* Two non-zero values exist, so a test for non-zero lumps EXPIRED (2) together with OPENED (1).
   Compare with the key when the difference matters. */
#define LIBFPTR_KEYS_SHIFT_STATE(X) \
    X(LIBFPTR_SS_CLOSED, 0) \
    X(LIBFPTR_SS_OPENED, 1) \
    X(LIBFPTR_SS_EXPIRED, 2)
enum libfptr_shift_state { LIBFPTR_KEYS_SHIFT_STATE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_CUT_TYPE(X) \
    X(LIBFPTR_CUT_FULL, 0) \
    X(LIBFPTR_CUT_PART, 1)
enum libfptr_cut_type { LIBFPTR_KEYS_CUT_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_ALIGNMENT(X) \
    X(LIBFPTR_ALIGNMENT_LEFT, 0) \
    X(LIBFPTR_ALIGNMENT_CENTER, 1) \
    X(LIBFPTR_ALIGNMENT_RIGHT, 2)
enum libfptr_alignment { LIBFPTR_KEYS_ALIGNMENT(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_TEXT_WRAP(X) \
    X(LIBFPTR_TW_NONE, 0) \
    X(LIBFPTR_TW_WORDS, 1) \
    X(LIBFPTR_TW_CHARS, 2)
enum libfptr_text_wrap { LIBFPTR_KEYS_TEXT_WRAP(LIBFPTR_ENUM_KEY) };

/* Zero is DEBUG here and UNKNOWN is 2, the reverse of lists such as the model or the FFD version,
   where zero is the unknown value. A variable that starts at zero therefore reads as a known type. */
#define LIBFPTR_KEYS_FN_TYPE(X) \
    X(LIBFPTR_FNT_DEBUG, 0) \
    X(LIBFPTR_FNT_RELEASE, 1) \
    X(LIBFPTR_FNT_UNKNOWN, 2)
enum libfptr_fn_type { LIBFPTR_KEYS_FN_TYPE(LIBFPTR_ENUM_KEY) };

/* Each value keeps the bits of the one before and adds the next: 0, 1, 3, 7, 15 are 0, 1, 11, 111
   and 1111 in binary. Testing a single bit matches later states too, for example 7 & 1 is
   non-zero, so one exact state needs an equality test. */
#define LIBFPTR_KEYS_FN_STATE(X) \
    X(LIBFPTR_FNS_INITIAL, 0) \
    X(LIBFPTR_FNS_CONFIGURED, 1) \
    X(LIBFPTR_FNS_FISCAL_MODE, 3) \
    X(LIBFPTR_FNS_POSTFISCAL_MODE, 7) \
    X(LIBFPTR_FNS_ACCESS_ARCHIVE, 15)
enum libfptr_fn_state { LIBFPTR_KEYS_FN_STATE(LIBFPTR_ENUM_KEY) };

/* A return is its direct operation plus one, 1 and 2 for selling, 4 and 5 for buying, and 3 is
   unused. The RT prefix is shared with the report and records types, so the prefix does not tell
   which list a key belongs to: RT_BUY and RT_OFD_EXCHANGE_STATUS are both 4. */
#define LIBFPTR_KEYS_RECEIPT_TYPE(X) \
    X(LIBFPTR_RT_CLOSED, 0) \
    X(LIBFPTR_RT_SELL, 1) \
    X(LIBFPTR_RT_SELL_RETURN, 2) \
    X(LIBFPTR_RT_BUY, 4) \
    X(LIBFPTR_RT_BUY_RETURN, 5)
enum libfptr_receipt_type { LIBFPTR_KEYS_RECEIPT_TYPE(LIBFPTR_ENUM_KEY) };

/* Zero names the closing of the shift, not a neutral choice, so a report type left at zero by
   mistake is a meaningful one. The value 1 has no key. */
#define LIBFPTR_KEYS_REPORT_TYPE(X) \
    X(LIBFPTR_RT_CLOSE_SHIFT, 0) \
    X(LIBFPTR_RT_X, 2) \
    X(LIBFPTR_RT_LAST_DOCUMENT, 3) \
    X(LIBFPTR_RT_OFD_EXCHANGE_STATUS, 4)
enum libfptr_report_type { LIBFPTR_KEYS_REPORT_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_PAYMENT_TYPE(X) \
    X(LIBFPTR_PT_CASH, 0) \
    X(LIBFPTR_PT_ELECTRONICALLY, 1) \
    X(LIBFPTR_PT_PREPAID, 2) \
    X(LIBFPTR_PT_CREDIT, 3) \
    X(LIBFPTR_PT_OTHER, 4)
enum libfptr_payment_type { LIBFPTR_KEYS_PAYMENT_TYPE(LIBFPTR_ENUM_KEY) };

/* Zero is DEPARTMENT, not the absence of tax; that is NO, with 6. VAT0 (5) and NO are separate
   keys and must not be merged because both give a tax of nothing. The values 3 and 4 have no key. */
#define LIBFPTR_KEYS_TAX_TYPE(X) \
    X(LIBFPTR_TAX_DEPARTMENT, 0) \
    X(LIBFPTR_TAX_VAT20, 1) \
    X(LIBFPTR_TAX_VAT10, 2) \
    X(LIBFPTR_TAX_VAT0, 5) \
    X(LIBFPTR_TAX_NO, 6)
enum libfptr_tax_type { LIBFPTR_KEYS_TAX_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_EXTERNAL_DEVICE_TYPE(X) \
    X(LIBFPTR_EXTERNAL_DEVICE_DISPLAY, 0) \
    X(LIBFPTR_EXTERNAL_DEVICE_PINPAD, 1) \
    X(LIBFPTR_EXTERNAL_DEVICE_MODEM, 2) \
    X(LIBFPTR_EXTERNAL_DEVICE_BARCODE_SCANNER, 3)
enum libfptr_external_device_type { LIBFPTR_KEYS_EXTERNAL_DEVICE_TYPE(LIBFPTR_ENUM_KEY) };

/* Values 3, 4 and 6 to 8 have no key. SHIFT_STATE here is 5 and selects a kind of data, while the
   parameter of that name is 65591 and the states themselves are 0 to 2: three lists with three
   different numbers. */
#define LIBFPTR_KEYS_KKT_DATA_TYPE(X) \
    X(LIBFPTR_DT_STATUS, 0) \
    X(LIBFPTR_DT_CASH_SUM, 1) \
    X(LIBFPTR_DT_UNIT_VERSION, 2) \
    X(LIBFPTR_DT_SHIFT_STATE, 5) \
    X(LIBFPTR_DT_SERIAL_NUMBER, 9)
enum libfptr_kkt_data_type { LIBFPTR_KEYS_KKT_DATA_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_FN_DATA_TYPE(X) \
    X(LIBFPTR_FNDT_TAG_VALUE, 0) \
    X(LIBFPTR_FNDT_OFD_EXCHANGE_STATUS, 1) \
    X(LIBFPTR_FNDT_FN_INFO, 2) \
    X(LIBFPTR_FNDT_LAST_REGISTRATION, 3)
enum libfptr_fn_data_type { LIBFPTR_KEYS_FN_DATA_TYPE(LIBFPTR_ENUM_KEY) };

/* The value is the version padded to three digits without its dots: 1.0.5 is 105, 1.1 is 110 and
   1.2 is 120. Comparing the numbers orders the versions, and UNKNOWN sorts below them all. */
#define LIBFPTR_KEYS_FFD_VERSION(X) \
    X(LIBFPTR_FFD_UNKNOWN, 0) \
    X(LIBFPTR_FFD_1_0_5, 105) \
    X(LIBFPTR_FFD_1_1, 110) \
    X(LIBFPTR_FFD_1_2, 120)
enum libfptr_ffd_version { LIBFPTR_KEYS_FFD_VERSION(LIBFPTR_ENUM_KEY) };

/* Apart from DEFAULT, the values are single bits, so several fit in one number without clashing:
   OSN with PATENT is 1 | 32 = 33. DEFAULT adds no bit and cannot be found with a mask. A new key
   needs a free power of two; 8 has no key. */
#define LIBFPTR_KEYS_TAXATION_TYPE(X) \
    X(LIBFPTR_TT_DEFAULT, 0) \
    X(LIBFPTR_TT_OSN, 1) \
    X(LIBFPTR_TT_USN_INCOME, 2) \
    X(LIBFPTR_TT_USN_INCOME_OUTCOME, 4) \
    X(LIBFPTR_TT_ESN, 16) \
    X(LIBFPTR_TT_PATENT, 32)
enum libfptr_taxation_type { LIBFPTR_KEYS_TAXATION_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_UNIT_TYPE(X) \
    X(LIBFPTR_UT_FIRMWARE, 0) \
    X(LIBFPTR_UT_CONFIGURATION, 1) \
    X(LIBFPTR_UT_TEMPLATES, 2)
enum libfptr_unit_type { LIBFPTR_KEYS_UNIT_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_FN_OPERATION_TYPE(X) \
    X(LIBFPTR_FNOP_REGISTRATION, 0) \
    X(LIBFPTR_FNOP_CHANGE_FN, 1) \
    X(LIBFPTR_FNOP_CHANGE_PARAMETERS, 2) \
    X(LIBFPTR_FNOP_CLOSE_ARCHIVE, 3)
enum libfptr_fn_operation_type { LIBFPTR_KEYS_FN_OPERATION_TYPE(LIBFPTR_ENUM_KEY) };

/* Single bits again, with gaps between them: 1, 4 and 64. BANK_PAYING_AGENT with ANOTHER gives 65,
   and NONE must be tested by equality with zero because it sets no bit. */
#define LIBFPTR_KEYS_AGENT_TYPE(X) \
    X(LIBFPTR_AT_NONE, 0) \
    X(LIBFPTR_AT_BANK_PAYING_AGENT, 1) \
    X(LIBFPTR_AT_PAYING_AGENT, 4) \
    X(LIBFPTR_AT_ANOTHER, 64)
enum libfptr_agent_type { LIBFPTR_KEYS_AGENT_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_OFD_CHANNEL(X) \
    X(LIBFPTR_OFD_CHANNEL_NONE, 0) \
    X(LIBFPTR_OFD_CHANNEL_USB, 1) \
    X(LIBFPTR_OFD_CHANNEL_PROTO, 2)
enum libfptr_ofd_channel { LIBFPTR_KEYS_OFD_CHANNEL(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_POWER_SOURCE_TYPE(X) \
    X(LIBFPTR_PST_POWER_SUPPLY, 0) \
    X(LIBFPTR_PST_RTC_BATTERY, 1) \
    X(LIBFPTR_PST_BATTERY, 2)
enum libfptr_power_source_type { LIBFPTR_KEYS_POWER_SOURCE_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_RECORDS_TYPE(X) \
    X(LIBFPTR_RT_LAST_DOCUMENT_LINES, 0) \
    X(LIBFPTR_RT_FN_DOCUMENT_TLVS, 1) \
    X(LIBFPTR_RT_EXEC_USER_SCRIPT, 2)
enum libfptr_records_type { LIBFPTR_KEYS_RECORDS_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_NOMENCLATURE_TYPE(X) \
    X(LIBFPTR_NT_FURS, 0) \
    X(LIBFPTR_NT_MEDICINES, 1) \
    X(LIBFPTR_NT_TOBACCO, 2)
enum libfptr_nomenclature_type { LIBFPTR_KEYS_NOMENCLATURE_TYPE(LIBFPTR_ENUM_KEY) };

/* The numbering starts at 1, so a zero matches no document type. */
#define LIBFPTR_KEYS_FN_DOCUMENT_TYPE(X) \
    X(LIBFPTR_FN_DOC_REGISTRATION, 1) \
    X(LIBFPTR_FN_DOC_OPEN_SHIFT, 2) \
    X(LIBFPTR_FN_DOC_RECEIPT, 3) \
    X(LIBFPTR_FN_DOC_BSO, 4) \
    X(LIBFPTR_FN_DOC_CLOSE_SHIFT, 5)
enum libfptr_fn_document_type { LIBFPTR_KEYS_FN_DOCUMENT_TYPE(LIBFPTR_ENUM_KEY) };

/* The number grows with the amount of detail, from ERROR at 0 to DEBUG at 3. A filter that keeps
   messages up to a level thus compares with "less than or equal": at INFO (2) it keeps 0, 1 and 2.
   The log functions take the level as a plain int. */
#define LIBFPTR_KEYS_LOG_LEVEL(X) \
    X(LIBFPTR_LOG_ERROR, 0) \
    X(LIBFPTR_LOG_WARN, 1) \
    X(LIBFPTR_LOG_INFO, 2) \
    X(LIBFPTR_LOG_DEBUG, 3)
enum libfptr_log_level { LIBFPTR_KEYS_LOG_LEVEL(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_USER_MEMORY_OPERATION(X) \
    X(LIBFPTR_UMO_GET_SIZE, 0) \
    X(LIBFPTR_UMO_READ_DATA, 1) \
    X(LIBFPTR_UMO_WRITE_DATA, 2)
/* A function of the same name, libfptr_user_memory_operation, is declared from the plain list
   further down. Both may exist, but in C++ the function then hides the type, so code that names
   the type must write "enum libfptr_user_memory_operation". Code that pastes type names from
   LIBFPTR_ENUMS needs the enum keyword for this reason. */
enum libfptr_user_memory_operation { LIBFPTR_KEYS_USER_MEMORY_OPERATION(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_GUI_PARENT(X) \
    X(LIBFPTR_GUI_PARENT_NATIVE, 0) \
    X(LIBFPTR_GUI_PARENT_QT, 1)
enum libfptr_gui_parent { LIBFPTR_KEYS_GUI_PARENT(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_DEFER_TYPE(X) \
    X(LIBFPTR_DEFER_NONE, 0) \
    X(LIBFPTR_DEFER_PRE, 1) \
    X(LIBFPTR_DEFER_POST, 2) \
    X(LIBFPTR_DEFER_OVERLAY, 3)
enum libfptr_defer_type { LIBFPTR_KEYS_DEFER_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_TAG_TYPE(X) \
    X(LIBFPTR_TAG_TYPE_STLV, 0) \
    X(LIBFPTR_TAG_TYPE_STRING, 1) \
    X(LIBFPTR_TAG_TYPE_ARRAY, 2) \
    X(LIBFPTR_TAG_TYPE_FVLN, 3) \
    X(LIBFPTR_TAG_TYPE_BYTE, 4)
enum libfptr_tag_type { LIBFPTR_KEYS_TAG_TYPE(LIBFPTR_ENUM_KEY) };

/* Compare with the setting types: 0 and 1 are number and string in both, but 2 is BIN here and
   BOOL there, so the two lists cannot stand in for each other. */
#define LIBFPTR_KEYS_FIELD_TYPE(X) \
    X(LIBFPTR_FT_NUMBER, 0) \
    X(LIBFPTR_FT_STRING, 1) \
    X(LIBFPTR_FT_BIN, 2)
enum libfptr_field_type { LIBFPTR_KEYS_FIELD_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_SCRIPT_TYPE(X) \
    X(LIBFPTR_SCRIPT_SETTINGS, 0) \
    X(LIBFPTR_SCRIPT_JSON, 1)
enum libfptr_script_type { LIBFPTR_KEYS_SCRIPT_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_UC_FLAG(X) \
    X(LIBFPTR_UCF_DEFAULT, 0) \
    X(LIBFPTR_UCF_USE_PAYMENT_TYPE, 1) \
    X(LIBFPTR_UCF_USE_TAX_TYPE, 2)
enum libfptr_uc_flag { LIBFPTR_KEYS_UC_FLAG(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_FN_COUNTER_TYPE(X) \
    X(LIBFPTR_FNCT_SHIFT, 0) \
    X(LIBFPTR_FNCT_NON_NULLABLE, 1)
enum libfptr_fn_counter_type { LIBFPTR_KEYS_FN_COUNTER_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_MARKING_CODE_TYPE(X) \
    X(LIBFPTR_MCT_OTHER, 0) \
    X(LIBFPTR_MCT_EGAIS_20, 1) \
    X(LIBFPTR_MCT_EGAIS_30, 2)
enum libfptr_marking_code_type { LIBFPTR_KEYS_MARKING_CODE_TYPE(LIBFPTR_ENUM_KEY) };

/* A separate numbering from the list above, although both start at zero: 1 is MCT_EGAIS_20 there
   and MCT12_SHORT here. As both convert to int, mixing them up compiles. AUTO is 256, one more
   than a byte can hold; stored in a byte it would turn into 0, which is UNKNOWN. */
#define LIBFPTR_KEYS_MARKING_CODE_TYPE_1_2(X) \
    X(LIBFPTR_MCT12_UNKNOWN, 0) \
    X(LIBFPTR_MCT12_SHORT, 1) \
    X(LIBFPTR_MCT12_88_CHECK, 2) \
    X(LIBFPTR_MCT12_AUTO, 256)
enum libfptr_marking_code_type_1_2 { LIBFPTR_KEYS_MARKING_CODE_TYPE_1_2(LIBFPTR_ENUM_KEY) };

/* Zero has no key, and UNCHANGED is 255, apart from the run 1 to 3. A value that was never set can
   thus be told from a listed status. */
#define LIBFPTR_KEYS_MARKING_ESTIMATED_STATUS(X) \
    X(LIBFPTR_MES_PIECE_SOLD, 1) \
    X(LIBFPTR_MES_DRY_FOR_SALE, 2) \
    X(LIBFPTR_MES_PIECE_RETURN, 3) \
    X(LIBFPTR_MES_UNCHANGED, 255)
enum libfptr_marking_estimated_status { LIBFPTR_KEYS_MARKING_ESTIMATED_STATUS(LIBFPTR_ENUM_KEY) };

/* Zero is a real unit, PIECE, so it cannot double as "no unit given". The other values are
   scattered, 10, 11 and 41. */
#define LIBFPTR_KEYS_ITEM_UNITS(X) \
    X(LIBFPTR_IU_PIECE, 0) \
    X(LIBFPTR_IU_GRAM, 10) \
    X(LIBFPTR_IU_KILOGRAM, 11) \
    X(LIBFPTR_IU_LITER, 41)
enum libfptr_item_units { LIBFPTR_KEYS_ITEM_UNITS(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_MARK_OPERATOR_ITEM_STATUS(X) \
    X(LIBFPTR_MOIS_UNKNOWN, 0) \
    X(LIBFPTR_MOIS_CORRECT, 1) \
    X(LIBFPTR_MOIS_INCORRECT, 2)
enum libfptr_mark_operator_item_status { LIBFPTR_KEYS_MARK_OPERATOR_ITEM_STATUS(LIBFPTR_ENUM_KEY) };

/* CORRECT is 0 here but 1 in the item status above, and 1 here is INCORRECT. A test copied from
   one list to the other would invert the answer, so compare with the key of the right prefix. */
#define LIBFPTR_KEYS_MARK_OPERATOR_RESPONSE_RESULT(X) \
    X(LIBFPTR_MORR_CORRECT, 0) \
    X(LIBFPTR_MORR_INCORRECT, 1) \
    X(LIBFPTR_MORR_UNRECOGNIZED, 2)
enum libfptr_mark_operator_response_result { LIBFPTR_KEYS_MARK_OPERATOR_RESPONSE_RESULT(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_FN_CHECK_ERROR_REASON(X) \
    X(LIBFPTR_FNCER_NONE, 0) \
    X(LIBFPTR_FNCER_NO_KEYS, 1) \
    X(LIBFPTR_FNCER_NO_GS1, 2)
enum libfptr_fn_check_error_reason { LIBFPTR_KEYS_FN_CHECK_ERROR_REASON(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_SETTING_TYPE(X) \
    X(LIBFPTR_ST_NUMBER, 0) \
    X(LIBFPTR_ST_STRING, 1) \
    X(LIBFPTR_ST_BOOL, 2)
enum libfptr_setting_type { LIBFPTR_KEYS_SETTING_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_FIRMWARE_TYPE(X) \
    X(LIBFPTR_FWT_FIRMWARE, 0) \
    X(LIBFPTR_FWT_SCRIPTS, 1)
enum libfptr_firmware_type { LIBFPTR_KEYS_FIRMWARE_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_MARKING_MODE_CHECKING_STATUS(X) \
    X(LIBFPTR_MMCS_NOT_CHECKED, 0) \
    X(LIBFPTR_MMCS_CHECKING, 1) \
    X(LIBFPTR_MMCS_CHECKED, 2)
enum libfptr_marking_mode_checking_status { LIBFPTR_KEYS_MARKING_MODE_CHECKING_STATUS(LIBFPTR_ENUM_KEY) };

/* The values are ranks, not percentages: a reading of 85 percent belongs to 2. Because they rise
   with the percentage, "at least 80 percent" can be written as a comparison with 2. */
#define LIBFPTR_KEYS_NOTICE_FREE_MEMORY(X) \
    X(LIBFPTR_NFM_LESS_50_PERCENT, 0) \
    X(LIBFPTR_NFM_FROM_50_TO_80_PERCENT, 1) \
    X(LIBFPTR_NFM_FROM_80_TO_90_PERCENT, 2) \
    X(LIBFPTR_NFM_MORE_90_PERCENT, 3)
enum libfptr_notice_free_memory { LIBFPTR_KEYS_NOTICE_FREE_MEMORY(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_DOCUMENT_TYPE(X) \
    X(LIBFPTR_DOC_RECEIPT, 0) \
    X(LIBFPTR_DOC_CORRECTION, 1) \
    X(LIBFPTR_DOC_REPORT, 2)
enum libfptr_document_type { LIBFPTR_KEYS_DOCUMENT_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_MARK_CHECKING_STATUS_IN_CASH(X) \
    X(LIBFPTR_MCSIC_NOT_CHECKED, 0) \
    X(LIBFPTR_MCSIC_IN_PROGRESS, 1) \
    X(LIBFPTR_MCSIC_DONE, 2)
enum libfptr_mark_checking_status_in_cash { LIBFPTR_KEYS_MARK_CHECKING_STATUS_IN_CASH(LIBFPTR_ENUM_KEY) };

/* BOTH (3) is FN (1) and SERVER (2) together, so testing type & LIBFPTR_MCTIC_FN matches 1 and 3,
   while an equality test with FN misses BOTH. */
#define LIBFPTR_KEYS_MARK_CHECKING_TYPE_IN_CASH(X) \
    X(LIBFPTR_MCTIC_NONE, 0) \
    X(LIBFPTR_MCTIC_FN, 1) \
    X(LIBFPTR_MCTIC_SERVER, 2) \
    X(LIBFPTR_MCTIC_BOTH, 3)
enum libfptr_mark_checking_type_in_cash { LIBFPTR_KEYS_MARK_CHECKING_TYPE_IN_CASH(LIBFPTR_ENUM_KEY) };

/* The prefix MCSTIC differs by one letter from MCSIC of the checking status. The numbers differ in
   meaning, 2 is CHECKING_SERVER here and DONE there, and as both convert to int the compiler may
   not report the wrong one. */
#define LIBFPTR_KEYS_MARK_CHECKING_STAGE_IN_CASH(X) \
    X(LIBFPTR_MCSTIC_WAIT, 0) \
    X(LIBFPTR_MCSTIC_CHECKING_FN, 1) \
    X(LIBFPTR_MCSTIC_CHECKING_SERVER, 2) \
    X(LIBFPTR_MCSTIC_FINISHED, 3)
enum libfptr_mark_checking_stage_in_cash { LIBFPTR_KEYS_MARK_CHECKING_STAGE_IN_CASH(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_SILENT_REBOOT(X) \
    X(LIBFPTR_SILENT_REBOOT_OFF, 0) \
    X(LIBFPTR_SILENT_REBOOT_ON, 1)
enum libfptr_silent_reboot { LIBFPTR_KEYS_SILENT_REBOOT(LIBFPTR_ENUM_KEY) };

/* The value is the number in the key's name, so 1, 3 and 4 have no key; a comparison of the
   numbers still orders the versions. */
#define LIBFPTR_KEYS_PLATFORM_VERSION(X) \
    X(LIBFPTR_PV_UNKNOWN, 0) \
    X(LIBFPTR_PV_2, 2) \
    X(LIBFPTR_PV_5, 5)
enum libfptr_platform_version { LIBFPTR_KEYS_PLATFORM_VERSION(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_REGISTRATION_POSITION_FORM(X) \
    X(LIBFPTR_RPF_NONE, 0) \
    X(LIBFPTR_RPF_FULL, 1) \
    X(LIBFPTR_RPF_SHORT, 2)
enum libfptr_registration_position_form { LIBFPTR_KEYS_REGISTRATION_POSITION_FORM(LIBFPTR_ENUM_KEY) };

/* Three values, so this is not a yes or no switch: converting it to bool would turn BY_MARK (2)
   into ON. */
#define LIBFPTR_KEYS_MERGE_RECEIPT_ITEMS(X) \
    X(LIBFPTR_MRI_OFF, 0) \
    X(LIBFPTR_MRI_ON, 1) \
    X(LIBFPTR_MRI_BY_MARK, 2)
enum libfptr_merge_receipt_items { LIBFPTR_KEYS_MERGE_RECEIPT_ITEMS(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_PRINT_ENTITY_TYPE(X) \
    X(LIBFPTR_PET_TEXT, 0) \
    X(LIBFPTR_PET_BARCODE, 1) \
    X(LIBFPTR_PET_PICTURE, 2)
enum libfptr_print_entity_type { LIBFPTR_KEYS_PRINT_ENTITY_TYPE(LIBFPTR_ENUM_KEY) };

#define LIBFPTR_KEYS_TIME_ZONE(X) \
    X(LIBFPTR_TIME_ZONE_DEVICE, 0) \
    X(LIBFPTR_TIME_ZONE_1, 1) \
    X(LIBFPTR_TIME_ZONE_2, 2) \
    X(LIBFPTR_TIME_ZONE_3, 3) \
    X(LIBFPTR_TIME_ZONE_4, 4) \
    X(LIBFPTR_TIME_ZONE_5, 5) \
    X(LIBFPTR_TIME_ZONE_6, 6) \
    X(LIBFPTR_TIME_ZONE_7, 7) \
    X(LIBFPTR_TIME_ZONE_8, 8) \
    X(LIBFPTR_TIME_ZONE_9, 9) \
    X(LIBFPTR_TIME_ZONE_10, 10) \
    X(LIBFPTR_TIME_ZONE_11, 11)
/* A new enum needs two entries: its own list and type like the ones above, and its lower-case
   suffix in LIBFPTR_ENUMS below. Without the second it compiles, but code that walks LIBFPTR_ENUMS
   does not see it. */
enum libfptr_time_zone { LIBFPTR_KEYS_TIME_ZONE(LIBFPTR_ENUM_KEY) };

/* The enums in the order the plug-in publishes them. */
#define LIBFPTR_ENUMS(X) \
    X(error) \
    X(param) \
    X(model) \
    X(port) \
    X(baudrate) \
    X(bits) \
    X(parity) \
    X(stopbits) \
    X(barcode_type) \
    X(barcode_correction) \
    X(tax_mode) \
    X(step_counter_type) \
    X(counter_type) \
    X(shift_state) \
    X(cut_type) \
    X(alignment) \
    X(text_wrap) \
    X(fn_type) \
    X(fn_state) \
    X(receipt_type) \
    X(report_type) \
    X(payment_type) \
    X(tax_type) \
    X(external_device_type) \
    X(kkt_data_type) \
    X(fn_data_type) \
    X(ffd_version) \
    X(taxation_type) \
    X(unit_type) \
    X(fn_operation_type) \
    X(agent_type) \
    X(ofd_channel) \
    X(power_source_type) \
    X(records_type) \
    X(nomenclature_type) \
    X(fn_document_type) \
    X(log_level) \
    X(user_memory_operation) \
    X(gui_parent) \
    X(defer_type) \
    X(tag_type) \
    X(field_type) \
    X(script_type) \
    X(uc_flag) \
    X(fn_counter_type) \
    X(marking_code_type) \
    X(marking_code_type_1_2) \
    X(marking_estimated_status) \
    X(item_units) \
    X(mark_operator_item_status) \
    X(mark_operator_response_result) \
    X(fn_check_error_reason) \
    X(setting_type) \
    X(firmware_type) \
    X(marking_mode_checking_status) \
    X(notice_free_memory) \
    X(document_type) \
    X(mark_checking_status_in_cash) \
    X(mark_checking_type_in_cash) \
    X(mark_checking_stage_in_cash) \
    X(silent_reboot) \
    X(platform_version) \
    X(registration_position_form) \
    X(merge_receipt_items) \
    X(print_entity_type) \
    X(time_zone)

/* Operations that take the handle alone: their inputs are the parameters
 * set before, their outputs the parameters read after. */
#define LIBFPTR_PLAIN_FUNCTIONS(X) \
    X(accept_marking_code) \
    X(apply_single_settings) \
    X(beep) \
    X(begin_marking_code_validation) \
    X(begin_nonfiscal_document) \
    X(begin_read_records) \
    X(bluetooth_remove_paired_devices) \
    X(cache_universal_counters) \
    X(call_script) \
    X(cancel_marking_code_validation) \
    X(cancel_receipt) \
    X(cash_income) \
    X(cash_outcome) \
    X(change_label) \
    X(check_document_closed) \
    X(check_marking_code_validations_ready) \
    X(clear_marking_code_validation_result) \
    X(clear_pictures) \
    X(clear_universal_counters_cache) \
    X(close) \
    X(close_receipt) \
    X(commit_settings) \
    X(continue_print) \
    X(cut) \
    X(decline_marking_code) \
    X(device_poweroff) \
    X(device_reboot) \
    X(disable_ofd_channel) \
    X(download_picture) \
    X(download_pixel_buffer) \
    X(enable_ofd_channel) \
    X(end_nonfiscal_document) \
    X(end_read_records) \
    X(error_code) \
    X(exec_driver_script) \
    X(exec_driver_script_by_id) \
    X(external_device_power_off) \
    X(external_device_power_on) \
    X(external_device_read_data) \
    X(external_device_write_data) \
    X(find_document_in_journal) \
    X(flash_firmware) \
    X(fn_operation) \
    X(fn_query_data) \
    X(fn_write_attributes) \
    X(get_last_document_journal) \
    X(get_marking_code_validation_status) \
    X(get_marking_server_status) \
    X(get_remote_server_info) \
    X(init_device) \
    X(init_mgm) \
    X(init_settings) \
    X(line_feed) \
    X(open) \
    X(open_drawer) \
    X(open_receipt) \
    X(open_shift) \
    X(operator_login) \
    X(parse_marking_code) \
    X(payment) \
    X(ping_marking_server) \
    X(print_barcode) \
    X(print_cliche) \
    X(print_picture) \
    X(print_picture_by_number) \
    X(print_pixel_buffer) \
    X(print_text) \
    X(process_json) \
    X(query_data) \
    X(query_universal_counters_state) \
    X(read_device_setting) \
    X(read_device_setting_raw) \
    X(read_model_flags) \
    X(read_next_record) \
    X(read_universal_counter_quantity) \
    X(read_universal_counter_sum) \
    X(read_universal_counters_settings) \
    X(receipt_tax) \
    X(receipt_total) \
    X(reflection_call) \
    X(registration) \
    X(report) \
    X(reset_params) \
    X(reset_settings) \
    X(reset_summary) \
    X(reset_universal_counters) \
    X(run_command) \
    X(run_fn_command) \
    X(set_footer_lines) \
    X(set_header_lines) \
    X(update_fnm_keys) \
    X(upload_driver_script) \
    X(upload_picture_cliche) \
    X(upload_picture_from_file) \
    X(upload_picture_memory) \
    X(upload_pixel_buffer) \
    X(upload_pixel_buffer_cliche) \
    X(upload_pixel_buffer_memory) \
    X(user_memory_operation) \
    X(util_calc_tax) \
    X(util_container_versions) \
    X(util_convert_tag_value) \
    X(util_form_nomenclature) \
    X(util_form_tlv) \
    X(util_mapping) \
    X(util_tag_info) \
    X(validate_json) \
    X(write_date_time) \
    X(write_device_setting) \
    X(write_device_setting_raw) \
    X(write_sales_notice) \
    X(write_universal_counters_settings)

/* For beep this yields "int libfptr_beep(libfptr_handle handle);" with its export attribute.
   Pasting takes the name before macro expansion, so open and close stay as written even where a
   system header defines macros of those names. The semicolon is part of the macro, which is why
   the use below has none. */
#define LIBFPTR_DECLARE_PLAIN(name) LIBFPTR_API int libfptr_##name(libfptr_handle handle);
/* Every function declared here has the same signature, so a single function pointer type fits them
   all and a caller can pick one by name or index. A function with further arguments must not join
   the list: under C linkage the symbol carries no argument types, so the linker would not notice
   the mismatch and the call would pass too little. */
LIBFPTR_PLAIN_FUNCTIONS(LIBFPTR_DECLARE_PLAIN)

/* The handle: create and destroy take its address; destroy leaves it null. */
LIBFPTR_API int libfptr_create(libfptr_handle* handle);
/* Takes the address of the handle like libfptr_create, since the new handle is written through it;
   the int result is separate from the handle. */
LIBFPTR_API int libfptr_create_with_id(libfptr_handle* handle, const wchar_t* id);
/* It gets the address so that it can null the caller's variable. Copies of the handle kept
   elsewhere are not changed and must not be used afterwards. */
LIBFPTR_API void libfptr_destroy(libfptr_handle* handle);
/* It has the signature of the plain functions but is not in their list, so code that builds a
   table from that list has to add this one itself. */
LIBFPTR_API int libfptr_is_opened(libfptr_handle handle);
LIBFPTR_API void libfptr_reset_error(libfptr_handle handle);

/* No handle is passed, so the call does not depend on one existing. The array's length is not
   passed either: caller and driver must agree on it beforehand. Qt's qint64 is a long long, so the
   wrapper's pointer fits without a cast. */
LIBFPTR_API void libfptr_init_library(long long* params);
LIBFPTR_API int libfptr_is_param_available(libfptr_handle handle, int param_id);
LIBFPTR_API int libfptr_show_properties(libfptr_handle handle, int parent_type, long long* parent);
/* The one text here in plain char rather than wchar_t, and returned as a pointer instead of copied
   to a buffer, so the wide text readers cannot be reused for it. */
LIBFPTR_API const char* libfptr_get_version_string(void);
/* Needs no handle, unlike the variant below, so it can also be called before a handle is created
   or after it is destroyed. */
LIBFPTR_API int libfptr_log_write(const wchar_t* tag, int level, const wchar_t* message);
LIBFPTR_API int libfptr_log_write_ex(libfptr_handle handle, const wchar_t* tag, int level, const wchar_t* message);

/* Parameter setters of the three kinds: ordinary, user and non-printable. */
#define LIBFPTR_DECLARE_SETTERS(kind) \
    LIBFPTR_API void libfptr_set_##kind##_bool(libfptr_handle handle, int param_id, int value); \
    LIBFPTR_API void libfptr_set_##kind##_int(libfptr_handle handle, int param_id, unsigned int value); \
    LIBFPTR_API void libfptr_set_##kind##_double(libfptr_handle handle, int param_id, double value); \
    LIBFPTR_API void libfptr_set_##kind##_str(libfptr_handle handle, int param_id, const wchar_t* value); \
    LIBFPTR_API void libfptr_set_##kind##_bytearray(libfptr_handle handle, int param_id, const unsigned char* value, \
                                                    int size); \
    LIBFPTR_API void libfptr_set_##kind##_datetime(libfptr_handle handle, int param_id, int year, int month, int day, \
                                                   int hour, int minute, int second);
/* The kind is pasted into the name: param gives libfptr_set_param_bool, user_param gives
   libfptr_set_user_param_bool. Six setters times three kinds make 18 declarations, alike in
   arguments, so the kind can be chosen by picking the function. They return void, so the call
   itself tells nothing about a rejected id or value. Integers are unsigned: a -1 arrives as
   4294967295. The byte count is an int, so a longer size type must be checked before it is
   narrowed. */
LIBFPTR_DECLARE_SETTERS(param)
LIBFPTR_DECLARE_SETTERS(user_param)
LIBFPTR_DECLARE_SETTERS(non_printable_param)

LIBFPTR_API int libfptr_get_param_bool(libfptr_handle handle, int param_id);
/* The result is the value itself, with no separate sign of failure. It is unsigned, so a negative
   marker changes its look on the way: -65535 returned as this type is 4294901761. */
LIBFPTR_API unsigned int libfptr_get_param_int(libfptr_handle handle, int param_id);
/* A double holds most decimal fractions approximately, 0.1 among them, so sums read here should be
   rounded before they are compared for equality. */
LIBFPTR_API double libfptr_get_param_double(libfptr_handle handle, int param_id);
/* The size counts wchar_t elements, not bytes. A text of five characters needs 6: with a buffer of
   4 the returned 6 is larger than the size passed, which tells the caller to call again with 6
   elements, or 24 bytes. */
LIBFPTR_API int libfptr_get_param_str(libfptr_handle handle, int param_id, wchar_t* value, int size);
/* The data may contain zero bytes, so its end has to come from the returned length and never from
   a search for a terminator. */
LIBFPTR_API int libfptr_get_param_bytearray(libfptr_handle handle, int param_id, unsigned char* value, int size);
/* Nothing is returned, so give the six ints known values before the call; otherwise an unwritten
   one would be read uninitialised. Milliseconds and the time zone have no place among them and are
   lost when a date-time passes through. */
LIBFPTR_API void libfptr_get_param_datetime(libfptr_handle handle, int param_id, int* year, int* month, int* day,
                                            int* hour, int* minute, int* second);

/* Settings are one JSON text; single settings a key and a value. */
LIBFPTR_API int libfptr_set_settings(libfptr_handle handle, const wchar_t* settings);
/* The int is the needed size, as for the other text readers, and not an error code, whereas the
   int of libfptr_set_settings carries no size. Do not handle the two results alike. */
LIBFPTR_API int libfptr_get_settings(libfptr_handle handle, wchar_t* settings, int size);
/* Returns nothing, so the outcome cannot be read from this call; libfptr_apply_single_settings in
   the plain list is the separate operation that returns an int. */
LIBFPTR_API void libfptr_set_single_setting(libfptr_handle handle, const wchar_t* key, const wchar_t* value);
/* The key sits between the handle and the buffer, so a helper written for (handle, buffer, size)
   cannot call this one, nor can one written for the int id of libfptr_get_param_str. */
LIBFPTR_API int libfptr_get_single_setting(libfptr_handle handle, const wchar_t* key, wchar_t* value, int size);

/* This, the recommendation and libfptr_get_settings share the arguments (handle, buffer, size), so
   one reading routine serves them. The returned int is a text size; the numeric error comes from
   libfptr_error_code. */
LIBFPTR_API int libfptr_error_description(libfptr_handle handle, wchar_t* value, int size);
LIBFPTR_API int libfptr_error_recommendation(libfptr_handle handle, wchar_t* value, int size);
/* It fills a text buffer like the readers above, which keeps it out of the plain list despite a
   name that reads like an operation. */
LIBFPTR_API int libfptr_validate_merge_position_support(libfptr_handle handle, wchar_t* value, int size);

#ifdef __cplusplus
}
#endif

#endif
