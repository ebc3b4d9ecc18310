/*
 * Puts a Qt interface over the driver's C functions, one driver handle per object. Construction
 * registers the object as a user of the shared library and creates the handle; destruction closes
 * and destroys the handle and then gives the library up. Each call looks its function up at the
 * time of the call, through entry() when the library is enough or handleEntry() when a handle is
 * needed too. When the lookup gives null, the driver is not called and the method answers with a
 * fallback, which is kNotAvailable or a neutral value such as an empty text.
 */
#include "fptr10wrapper.h"

#include "fptr10errortexts.h"
#include "fptr10library.h"
#include "fptr10widetext.h"
#include "libfptr10.h"

namespace {

using Entry = Fptr10EntryPoints::Entry;
using E = Fptr10EntryPoints;

constexpr int kNotAvailable = Fptr10ErrorTexts::kNotAvailable;
// First buffer sizes, in characters, and in bytes for kBytesSize. They are no upper limits: a
// longer value is fetched by a second call with the size the driver reported.
constexpr int kParamTextSize = 512;
constexpr int kLongTextSize = 1024;
constexpr int kDescriptionSize = 64;
constexpr int kBytesSize = 128;

// The setters of one parameter kind, by value type.
struct SetterSet
{
    Entry boolean;
    Entry integer;
    Entry real;
    Entry text;
    Entry bytes;
    Entry dateTime;
};

// setters() uses the numeric value of the parameter kind as the row number, so the rows must keep
// the order of that enum. Within a row the order is that of the fields of SetterSet; all of them
// have the same type, so a swapped pair would compile and then call a function through the wrong
// signature.
const SetterSet kSetters[] = {
    {E::set_param_bool, E::set_param_int, E::set_param_double, E::set_param_str, E::set_param_bytearray,
     E::set_param_datetime},
    {E::set_user_param_bool, E::set_user_param_int, E::set_user_param_double, E::set_user_param_str,
     E::set_user_param_bytearray, E::set_user_param_datetime},
    {E::set_non_printable_param_bool, E::set_non_printable_param_int, E::set_non_printable_param_double,
     E::set_non_printable_param_str, E::set_non_printable_param_bytearray, E::set_non_printable_param_datetime},
};

const SetterSet& setters(fptr10wrapper::ParamKind kind)
{
    return kSetters[int(kind)];
}

// The fallback for dates, in local time: a zone at UTC+3 shows it as 03:00 on 1 January 1970.
QDateTime epoch()
{
    return QDateTime::fromTime_t(0);
}

} // namespace

// Nothing checks that Function fits the entry, so the two have to be kept in step at each use. The
// table can be read without the loader's lock because an object with m_usable set counts as a
// user, which keeps the library loaded and its pointers in place.
template <class Function>
Function fptr10wrapper::entry(Entry entry) const
{
    return m_usable ? reinterpret_cast<Function>(Fptr10EntryPoints::pointer(entry)) : nullptr;
}

// Adds the test for a handle, so a null handle is stopped here and does not reach the driver.
template <class Function>
Function fptr10wrapper::handleEntry(Entry entry) const
{
    return m_handle ? this->entry<Function>(entry) : nullptr;
}

// Having the library and having a handle are separate states: the result of create() is not kept,
// and a missing handle shows in the fallbacks of later calls.
fptr10wrapper::fptr10wrapper(const QString& id)
    : m_usable(Fptr10Library::acquire())
{
    if (m_usable)
        create(id);
}

fptr10wrapper::~fptr10wrapper()
{
    // An object that was refused the library must not release it, or the count would drop for
    // another user.
    if (!m_usable)
        return;
    // Has to come before the release, which may unload the code that closes and destroys the
    // handle.
    releaseHandle();
    Fptr10Library::release();
}

void fptr10wrapper::releaseHandle()
{
    if (!m_handle)
        return;
    // Closing needs the handle, so it comes before destroy().
    if (is_opened() == 1)
        call(E::close);
    destroy();
    // Cleared here whatever destroy() returned, so a repeated call finds nothing to do.
    m_handle = nullptr;
}

int fptr10wrapper::create(const QString& id)
{
    if (!id.isEmpty())
        return create_with_id(id);
    const auto driverCreate = entry<decltype(&libfptr_create)>(E::create);
    if (!driverCreate)
        return kNotAvailable;
    // The old handle is given up only once there is a function to make a new one; with
    // kNotAvailable above, the object keeps the handle it had.
    releaseHandle();
    return driverCreate(&m_handle);
}

int fptr10wrapper::create_with_id(const QString& id)
{
    const auto driverCreate = entry<decltype(&libfptr_create_with_id)>(E::create_with_id);
    if (!driverCreate)
        return kNotAvailable;
    releaseHandle();
    // The temporary wide text lives until the end of the full expression, so its pointer holds for
    // the whole driver call. The other calls that pass toWide(...).data() rely on the same rule.
    return driverCreate(&m_handle, Fptr10WideText::toWide(id.trimmed()).data());
}

int fptr10wrapper::destroy()
{
    const auto driverDestroy = handleEntry<decltype(&libfptr_destroy)>(E::destroy);
    if (!driverDestroy)
        return kNotAvailable;
    // Takes the address of the handle, unlike the other calls, so the driver can change the member
    // itself.
    driverDestroy(&m_handle);
    return 0;
}

// Reduces the answer to 1 or 0. A missing library, function or handle gives 0 and not
// kNotAvailable, so releaseHandle() does not try to close then.
int fptr10wrapper::is_opened() const
{
    const auto isOpened = handleEntry<decltype(&libfptr_is_opened)>(E::is_opened);
    return isOpened && isOpened(m_handle) != 0 ? 1 : 0;
}

// The type of libfptr_beep stands for the driver functions that take the handle alone and return
// an int. An entry with other parameters would compile here and be called wrongly.
int fptr10wrapper::call(Entry plain) const
{
    const auto function = handleEntry<decltype(&libfptr_beep)>(plain);
    return function ? function(m_handle) : kNotAvailable;
}

// A 0 from here says that the driver function was called, not that the driver accepted the values.
template <class Function, class... Args>
int fptr10wrapper::callWithoutResult(Entry entry, Args... args) const
{
    const auto function = handleEntry<Function>(entry);
    if (!function)
        return kNotAvailable;
    function(m_handle, args...);
    return 0;
}

// 0 even without the driver: there is no error to clear then.
int fptr10wrapper::reset_error() const
{
    callWithoutResult<decltype(&libfptr_reset_error)>(E::reset_error);
    return 0;
}

// Needs the library but no handle, hence entry() and not handleEntry().
int fptr10wrapper::init_library(qint64* params) const
{
    const auto function = entry<decltype(&libfptr_init_library)>(E::init_library);
    if (!function)
        return kNotAvailable;
    function(reinterpret_cast<long long*>(params));
    return 0;
}

int fptr10wrapper::is_param_available(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_is_param_available)>(E::is_param_available);
    return function ? function(m_handle, paramId) : kNotAvailable;
}

int fptr10wrapper::show_properties(int parentType, qint64* parent) const
{
    const auto function = handleEntry<decltype(&libfptr_show_properties)>(E::show_properties);
    return function ? function(m_handle, parentType, reinterpret_cast<long long*>(parent)) : kNotAvailable;
}

// Works without a handle; a missing function and a null answer both give a null string.
QString fptr10wrapper::get_version_string() const
{
    const auto function = entry<decltype(&libfptr_get_version_string)>(E::get_version_string);
    const char* version = function ? function() : nullptr;
    return version ? QString::fromUtf8(version) : QString();
}

// Works without a handle and passes both texts as they are, whereas log_write_ex() needs a handle
// and trims them.
int fptr10wrapper::log_write(const QString& tag, int level, const QString& message) const
{
    const auto function = entry<decltype(&libfptr_log_write)>(E::log_write);
    return function ? function(Fptr10WideText::toWide(tag).data(), level, Fptr10WideText::toWide(message).data())
                    : kNotAvailable;
}

int fptr10wrapper::log_write_ex(const QString& tag, int level, const QString& message) const
{
    const auto function = handleEntry<decltype(&libfptr_log_write_ex)>(E::log_write_ex);
    return function ? function(m_handle, Fptr10WideText::toWide(tag.trimmed()).data(), level,
                               Fptr10WideText::toWide(message.trimmed()).data())
                    : kNotAvailable;
}

// The type of the ordinary setter is used for all three parameter kinds, so the user and
// non-printable setters must have the same signature. The same holds for the setters of the other
// value types below.
int fptr10wrapper::set_bool(ParamKind kind, int paramId, int value) const
{
    return callWithoutResult<decltype(&libfptr_set_param_bool)>(setters(kind).boolean, paramId, value);
}

int fptr10wrapper::set_int(ParamKind kind, int paramId, uint value) const
{
    return callWithoutResult<decltype(&libfptr_set_param_int)>(setters(kind).integer, paramId, value);
}

int fptr10wrapper::set_double(ParamKind kind, int paramId, double value) const
{
    return callWithoutResult<decltype(&libfptr_set_param_double)>(setters(kind).real, paramId, value);
}

int fptr10wrapper::set_str(ParamKind kind, int paramId, const QString& value) const
{
    return callWithoutResult<decltype(&libfptr_set_param_str)>(setters(kind).text, paramId,
                                                               Fptr10WideText::toWide(value).data());
}

int fptr10wrapper::set_bytearray(ParamKind kind, int paramId, const QByteArray& value) const
{
    // The length goes along with the pointer, so zero bytes inside the value do not end it.
    return callWithoutResult<decltype(&libfptr_set_param_bytearray)>(
        setters(kind).bytes, paramId, reinterpret_cast<const unsigned char*>(value.constData()), value.size());
}

// Sends the calendar fields as the value holds them, without converting its time zone: 12:00 UTC
// goes out as 12:00, and get_param_datetime() reads such fields as local time.
int fptr10wrapper::set_datetime(ParamKind kind, int paramId, const QDateTime& value) const
{
    const QDate date = value.date();
    const QTime time = value.time();
    return callWithoutResult<decltype(&libfptr_set_param_datetime)>(setters(kind).dateTime, paramId, date.year(),
                                                                    date.month(), date.day(), time.hour(),
                                                                    time.minute(), time.second());
}

// The fallback is nonzero, so compare the result with kNotAvailable before using it as a truth
// value.
int fptr10wrapper::get_param_bool(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_get_param_bool)>(E::get_param_bool);
    return function ? function(m_handle, paramId) : kNotAvailable;
}

// The unsigned result has no room for the negative code, so the fallback 0 looks the same as a
// stored zero.
uint fptr10wrapper::get_param_int(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_get_param_int)>(E::get_param_int);
    return function ? function(m_handle, paramId) : 0;
}

double fptr10wrapper::get_param_double(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_get_param_double)>(E::get_param_double);
    return function ? function(m_handle, paramId) : 0.0;
}

QString fptr10wrapper::get_param_str(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_get_param_str)>(E::get_param_str);
    if (!function)
        return QString();
    // Ends at the first NUL, so the size the driver reports decides only whether a second call is
    // made.
    return Fptr10WideText::read(kParamTextSize, Fptr10WideText::End::FirstNul, [&](wchar_t* buffer, int size) {
               return function(m_handle, paramId, buffer, size);
           })
        .trimmed();
}

QByteArray fptr10wrapper::get_param_bytearray(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_get_param_bytearray)>(E::get_param_bytearray);
    if (!function)
        return QByteArray();
    QByteArray bytes(kBytesSize, '\0');
    const int needed = function(m_handle, paramId, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    if (needed > bytes.size()) {
        bytes.resize(needed);
        function(m_handle, paramId, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    }
    // Cuts the buffer to what the driver reported: 20 leaves 20 of the 128 bytes, 300 has already
    // enlarged the buffer to 300, and a negative number leaves it empty.
    bytes.resize(qBound(0, needed, bytes.size()));
    return bytes;
}

QDateTime fptr10wrapper::get_param_datetime(int paramId) const
{
    const auto function = handleEntry<decltype(&libfptr_get_param_datetime)>(E::get_param_datetime);
    if (!function)
        return epoch();
    // If the driver leaves these untouched, the zeros make an invalid date and the result is the
    // epoch.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    function(m_handle, paramId, &year, &month, &day, &hour, &minute, &second);
    const QDateTime value(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    // Nothing before the epoch is a date a register keeps; an unset one
    // would come back as year 0.
    return value.isValid() && value.toMSecsSinceEpoch() >= 0 ? value : epoch();
}

// Callers must have checked the entry with handleEntry() first, as a null function is not caught
// here. The type of libfptr_get_settings stands for the functions that take a handle, a buffer and
// its size.
QString fptr10wrapper::readText(Entry entry, int firstSize) const
{
    const auto function = this->handleEntry<decltype(&libfptr_get_settings)>(entry);
    return Fptr10WideText::read(firstSize, Fptr10WideText::End::ReportedSize,
                                [&](wchar_t* buffer, int size) { return function(m_handle, buffer, size); });
}

int fptr10wrapper::set_settings(const QString& settings) const
{
    const auto function = handleEntry<decltype(&libfptr_set_settings)>(E::set_settings);
    return function ? function(m_handle, Fptr10WideText::toWide(settings.trimmed()).data()) : kNotAvailable;
}

QString fptr10wrapper::get_settings() const
{
    // Only the test for null matters here, so any function type will do; readText() applies the
    // real one. The fallback is an empty JSON object, not an empty text.
    if (!handleEntry<QFunctionPointer>(E::get_settings))
        return QStringLiteral("{}");
    return readText(E::get_settings, kLongTextSize);
}

int fptr10wrapper::set_single_setting(const QString& key, const QString& value) const
{
    return callWithoutResult<decltype(&libfptr_set_single_setting)>(E::set_single_setting,
                                                                    Fptr10WideText::toWide(key).data(),
                                                                    Fptr10WideText::toWide(value).data());
}

QString fptr10wrapper::get_single_setting(const QString& key) const
{
    const auto function = handleEntry<decltype(&libfptr_get_single_setting)>(E::get_single_setting);
    if (!function)
        return QString();
    // Converted once and kept by name, because the reader below may run twice with the same key.
    const std::vector<wchar_t> wideKey = Fptr10WideText::toWide(key);
    return Fptr10WideText::read(kLongTextSize, Fptr10WideText::End::ReportedSize, [&](wchar_t* buffer, int size) {
               return function(m_handle, wideKey.data(), buffer, size);
           })
        .trimmed();
}

// The task is stored in a parameter first and then run; when storing fails, nothing is run. A
// result of 0 from set_str() means only that the setter was called, so the outcome is that of
// process_json.
int fptr10wrapper::process_json_set(const QString& task) const
{
    const int set = set_str(ParamKind::Ordinary, kJsonParam, task);
    return set != 0 ? set : call(E::process_json);
}

// Reads the same parameter that carried the task, so fetch the answer before another value is set
// there.
QString fptr10wrapper::process_json_get() const
{
    return get_param_str(kJsonParam).trimmed();
}

QString fptr10wrapper::error_description() const
{
    // Without the function or a handle the driver cannot describe the error, so the plug-in's own
    // text steps in.
    if (!handleEntry<QFunctionPointer>(E::error_description))
        return err(kNotAvailable);
    return readText(E::error_description, kDescriptionSize).trimmed();
}

QString fptr10wrapper::error_recommendation() const
{
    if (!handleEntry<QFunctionPointer>(E::error_recommendation))
        return QLatin1String("");
    return readText(E::error_recommendation, kLongTextSize);
}

QString fptr10wrapper::err(int code)
{
    return Fptr10ErrorTexts::text(code);
}
