/*
 * Turns script values into bytes, hands them to the number, checksum, digest or text routines, and
 * wraps the outcome as values a script can hold. bytesOf serves the checksums, digests and Base64
 * and treats refused data as empty, while bytesForReader serves the number readers and printHex
 * and logs the refusal. registerGlobal replaces some methods of the shared object's wrapper with
 * native ones before it publishes the wrapper in an engine. Negative lengths are logged and still
 * give a result, while the script form of `format` throws.
 */
#include "vornextention.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QFileInfo>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QThread>
#include <QtEndian>

#include "funcwrapper.h"
#include "vornblobcopy.h"
#include "vornbytenumbers.h"
#include "vornextentionguard.h"
#include "vornlog.h"
#include "vornnestingguard.h"
#include "vornscriptmembers.h"
#include "vorntextwriter.h"
#include "vornvalueformat.h"

namespace {

// The compression figures are statistics, below every named level.
constexpr int kStatisticsLevel = 8;
// The float readers' results also go to Qt's debug output at this level.
constexpr int kFloatDumpLevel = 101;

// Texts go in the locale's codec, as the device protocols expect.
QByteArray bytesOf(const QVariant& data)
{
    QByteArray bytes;
    // A result below 1 stands for refused data as well as for data without bytes. Both go on as an
    // empty array with nothing logged here, so the digest or checksum of an unsupported value
    // equals that of empty data.
    if (VornBlobCopy(&bytes).copyFrom(data, true, false) < 1)
        bytes.clear();
    return bytes;
}

// Unlike bytesOf, this tells refused data from empty data: a negative result clears `ok` and is
// logged under the name of the calling routine, while zero bytes count as success.
QByteArray bytesForReader(const QVariant& data, const char* routine, bool* ok)
{
    QByteArray bytes;
    *ok = VornBlobCopy(&bytes).copyFrom(data, true, false) >= 0;
    if (!*ok)
        VLOG_FROM(nullptr, __FILE__, routine, VornBlobCopy::noSupported(data), LogFailure);
    return bytes;
}

QVariantList readNumbers(const QVariant& array, VornByteNumbers::Kind kind, VornByteNumbers::Layout layout,
                         const char* routine)
{
    bool ok = false;
    const QByteArray bytes = bytesForReader(array, routine, &ok);
    // Refused data gives an empty list; the refusal has been logged by then, so nothing more is
    // reported here.
    return ok ? VornByteNumbers::read(bytes, kind, layout, routine) : QVariantList();
}

QVariantList readDivided(const QVariant& array, bool isSigned, double div, VornByteNumbers::Layout layout,
                         const char* routine)
{
    bool ok = false;
    const QByteArray bytes = bytesForReader(array, routine, &ok);
    return ok ? VornByteNumbers::readDivided(bytes, isSigned, div, layout, routine) : QVariantList();
}

void reportNegative(const char* name, const char* routine)
{
    VLOG_FROM(nullptr, __FILE__, routine, VornExtention::tr("%1 только положительное число").arg(QLatin1String(name)),
              LogFailure);
}

// True means that the value is negative and has already been logged, so callers just return their
// fallback. Zero passes.
bool refusedArgument(int value, const char* name, const char* routine)
{
    if (value >= 0)
        return false;
    reportNegative(name, routine);
    return true;
}

// A length of 0, or one beyond the data, covers the whole data; a refused
// one covers nothing, which gives the result for no data.
int coveredCount(const QByteArray& bytes, int len, const char* routine)
{
    if (refusedArgument(len, "len", routine))
        return 0;
    // With 10 bytes of data, a len of 4 covers 4, and a len of 0, 10 or 25 covers all 10. A len of
    // -1 has returned 0 above, which makes crc16 give its starting value, the bytes FF FF.
    return len > 0 && len < bytes.size() ? len : bytes.size();
}

// Lays a checksum out low byte first whatever the byte order of the host: the 16-bit 0x1234
// becomes the bytes 34 12. The width of T sets the length of the result, 2 bytes for the 16-bit
// sums and 4 for crc32. QByteArray copies the local buffer, so the result may outlive it.
template <typename T>
QVariant littleEndianBytes(T crc)
{
    char bytes[sizeof(T)];
    qToLittleEndian(crc, bytes);
    return QByteArray(bytes, int(sizeof(T)));
}

// Reads bytes from the elements of a script array or of an object with numeric keys, and from
// texts and byte arrays. Other types clear `ok`, which the caller must check, since an empty
// result is also what an empty array gives.
QByteArray indexedBytes(const QVariant& array, bool* ok)
{
    QByteArray bytes;
    *ok = true;
    switch (array.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = array.toMap();
        // The keys are looked up by number because the map's own order is that of text, where "10"
        // comes before "2". An absent index gives a 0 byte, which keeps the later bytes in their
        // places.
        for (int i = 0; i < map.size(); ++i)
            bytes.append(char(map.value(QString::number(i), 0).toUInt() & 0xFF));
        break;
    }
    case QMetaType::QVariantList:
        // The mask keeps the low 8 bits of an element, so 300 becomes 44.
        for (const QVariant& element : array.toList())
            bytes.append(char(element.toUInt() & 0xFF));
        break;
    case QMetaType::QString:
        bytes = array.toString().toLocal8Bit();
        break;
    case QMetaType::QByteArray:
        bytes = array.toByteArray();
        break;
    default:
        *ok = false;
    }
    return bytes;
}

// Stands in for the `format` slot in scripts. It reports a refusal as a TypeError in the calling
// script, where the slot logs it and returns the text.
QScriptValue js_format(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    if (context->argumentCount() < 2) {
        return FuncWrapper::throwScript(context, QObject::tr("использовать как %1").arg(QStringLiteral("format(format, var)")),
                                        QScriptContext::TypeError);
    }
    QString refusal;
    const QString text = VornValueFormat::format(context->argument(0).toString(), context->argument(1).toVariant(),
                                                 &refusal);
    // Success is judged by the refusal alone, so an empty text without one is returned as a valid
    // result.
    if (!refusal.isEmpty())
        return FuncWrapper::throwScript(context, refusal, QScriptContext::TypeError);
    return text;
}

// The routines whose first argument is data to read as bytes.
const char* const kByteRoutines[] = {
    "toBase64", "fromBase64Str", "fromBase64ByteArr", "fromBase64Arr", "fromBase64ToObj", "toShort", "toInt16",
    "toUint16", "toUInt16", "toInt", "toUint", "toUInt", "toInt32", "toUInt32", "toInt64", "toUint64", "toUInt64",
    "toFloat", "toFloat2", "toDouble", "toInt64d", "toUint64d", "toUInt64d", "toHex", "md4", "md5", "sha1",
    "crc16", "crc16_ccitt", "crc16_ccitt2", "crc32", "crcLRC", "csPolimaster", "csAscii", "printHex"};


} // namespace

// The first use may come from an engine's own thread, so the object is moved to the application's
// thread and does not stay tied to the one that happened to build it. Qt allows this move only
// from the object's current thread, which is the case during construction. Without an application
// object it stays where it was built.
VornExtention::VornExtention()
{
    setObjectName(QStringLiteral("jsext"));
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
}

VornExtention* VornExtention::instance()
{
    // The language runs this initialization once even when several threads arrive together. The
    // object is the guard subclass, so that slot calls made through the meta-object pass its
    // handler for exhausted memory.
    static VornExtentionGuard extention;
    return &extention;
}

// A script that cannot check its format first gets an error instead of an
// empty text, so every engine's `format` goes through a native function.
void VornExtention::registerGlobal(QScriptEngine* engine)
{
    // The object is a function static shared by the engines, so no engine may delete it:
    // QtOwnership keeps it from the garbage collector, and ExcludeDeleteLater keeps scripts from
    // calling deleteLater on it.
    QScriptValue wrapper = engine->newQObject(instance(), QScriptEngine::QtOwnership,
                                              QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
    wrapper.setProperty(QStringLiteral("mapName"), QStringLiteral("JsExt"), FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QStringLiteral("toString"), engine->newFunction(FuncWrapper::js_toString, 0),
                        FuncWrapper::s_hiddenConst);
    VornScriptMembers::hideMethod(engine, wrapper, "format", js_format, 2);
    // The routines are found by name. A new slot that takes data as its first argument needs an
    // entry in kByteRoutines to be handled like the others.
    for (const char* routine : kByteRoutines)
        VornScriptMembers::passBytesAsVariant(engine, wrapper, routine);
    // Runs after the members above have been replaced, so it works on the wrapper with those in
    // place.
    VornNestingGuard::guardMethods(engine, wrapper);
    engine->globalObject().setProperty(QStringLiteral("jsext"), wrapper, FuncWrapper::s_const);
}

void VornExtention::zip(const QByteArray& in, QByteArray& out, int level)
{
    // The size is taken before the call because `out` may be the same array as `in`, which would
    // then already hold the compressed bytes.
    const int inSize = in.size();
    out = qCompress(in, level);
    // The last figure is the original size over the compressed one: 1000 bytes packed into 250
    // give 4.000. unz turns its division round, so both log the same ratio for the same data.
    VLOG_FROM(nullptr, __FILE__, "zip",
              QString::asprintf("zip in=%4d\tout=%4d\teko=%6.3f", inSize, out.size(), double(inSize) / out.size()),
              kStatisticsLevel);
}

bool VornExtention::unz(const QByteArray& in, QByteArray& out)
{
    const int inSize = in.size();
    out = qUncompress(in);
    // qUncompress gives an empty array for damaged input and for a packed empty array alike, so
    // false does not tell the two apart. `out` has been overwritten by now, and so has `in` when
    // both are one array. The return also keeps empty input away from the division below.
    if (out.isEmpty())
        return false;
    VLOG_FROM(nullptr, __FILE__, "unz",
              QString::asprintf("unz in=%4d\tout=%4d\teko=%6.3f", inSize, out.size(), double(out.size()) / inSize),
              kStatisticsLevel);
    return true;
}

// Collects property names by walking the iterator from its end to its start, so the names come in
// the reverse of its order. For {a: 1, b: {}, __c: {}} the default flags keep just b.
QStringList VornExtention::keys(QScriptValue obj, bool objOnly, bool all)
{
    QStringList names;
    // A value without an engine or one that is not an object has nothing to iterate over and gives
    // an empty list.
    if (!obj.engine() || !obj.isObject())
        return names;
    QScriptValueIterator it(obj);
    it.toBack();
    while (it.hasPrevious()) {
        it.previous();
        const QString name = it.name();
        // These are left out even when `all` is set: the members that a wrapped QObject brings
        // from C++, and its `parent`, which would lead a caller that descends into the values back
        // up the object tree.
        if ((obj.isQObject() && name == QLatin1String("parent")) || (it.flags() & QScriptValue::QObjectMember))
            continue;
        if (!all) {
            // The value is read only when filtering is asked for, so with `all` set no property
            // getter is run by this loop.
            const QScriptValue value = it.value();
            if (!value.isValid() || value.isFunction() || name.startsWith(QLatin1String("__")))
                continue;
            // Dates and regular expressions are objects too in a script, so isObject alone would
            // let them through. Plain objects and arrays remain.
            if (objOnly
                && (!value.isObject() || value.isNull() || value.isString() || value.isNumber() || value.isDate()
                    || value.isRegExp() || value.isBool()))
                continue;
        }
        names << name;
    }
    return names;
}

QString VornExtention::stringify(QVariant variant, QVariant a, uint cnt)
{
    Q_UNUSED(a)
    return VornTextWriter(VornTextWriter::Form::Json, cnt).write(variant);
}

QString VornExtention::objToString(QVariant variant, bool req, uint cnt)
{
    return VornTextWriter(req ? VornTextWriter::Form::Json : VornTextWriter::Form::ScriptExpression, cnt)
        .write(variant);
}

QString VornExtention::intFormat(int a, int fieldWidth, int base, QString fillChar)
{
    return VornValueFormat::intFormat(a, fieldWidth, base, fillChar);
}

QString VornExtention::uintFormat(int a, int fieldWidth, int base, QString fillChar)
{
    return VornValueFormat::uintFormat(a, fieldWidth, base, fillChar);
}

QString VornExtention::realFormat(double a, int fieldWidth, QString format, int precision, QString fillChar)
{
    return VornValueFormat::realFormat(a, fieldWidth, format, precision, fillChar);
}

QString VornExtention::toBase64(QVariant data)
{
    return QString::fromLatin1(bytesOf(data).toBase64());
}

// The fromBase64 routines decode alike and differ in the form they hand back: a text here, then a
// byte array, an array from copyOutArr, or a copy into an object. Qt's decoder skips characters
// outside the Base64 alphabet, so line breaks in the input do no harm and stray characters raise
// no error.
QString VornExtention::fromBase64Str(QVariant str)
{
    QByteArray decoded = QByteArray::fromBase64(bytesOf(str));
    return VornBlobCopy(&decoded).copyOutStr();
}

QVariant VornExtention::fromBase64ByteArr(QVariant arr)
{
    return QByteArray::fromBase64(bytesOf(arr));
}

QVariant VornExtention::fromBase64Arr(QVariant str)
{
    QByteArray decoded = QByteArray::fromBase64(bytesOf(str));
    return VornBlobCopy(&decoded).copyOutArr();
}

qlonglong VornExtention::fromBase64ToObj(QVariant str, QObject* object)
{
    QByteArray decoded = QByteArray::fromBase64(bytesOf(str));
    return VornBlobCopy(&decoded).copyToObj(object);
}

int VornExtention::get_type(QVariant var)
{
    // Types registered with Qt by the application share the single number of QVariant::UserType,
    // because type() does not give their own ids.
    return int(var.type());
}

// Serves calls from C++; scripts reach js_format under this name. A refusal is logged, and the
// caller gets the text as it came back with no other sign of failure.
QString VornExtention::format(QString format, QVariant var)
{
    QString refusal;
    const QString text = VornValueFormat::format(format, var, &refusal);
    if (!refusal.isEmpty())
        VLOG_FROM(nullptr, __FILE__, "format", refusal, LogFailure);
    return text;
}

// Reads unsigned values in spite of the name: the bytes FF FF give 65535 here and -1 from toInt16.
// The word and byte swaps stay off for both 16-bit readers.
QVariantList VornExtention::toShort(QVariant array, bool toLittleEndian)
{
    return readNumbers(array, VornByteNumbers::Kind::Uint16, {toLittleEndian, false, false}, "toShort");
}

QVariantList VornExtention::toInt16(QVariant array, bool toLittleEndian)
{
    return readNumbers(array, VornByteNumbers::Kind::Int16, {toLittleEndian, false, false}, "toInt16");
}

QVariantList VornExtention::toInt(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    return readNumbers(array, VornByteNumbers::Kind::Int32, {toLittleEndian, swapWords_, swapBytes_}, "toInt");
}

QVariantList VornExtention::toUint(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    return readNumbers(array, VornByteNumbers::Kind::Uint32, {toLittleEndian, swapWords_, swapBytes_}, "toUint");
}

QVariantList VornExtention::toInt64(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    return readNumbers(array, VornByteNumbers::Kind::Int64, {toLittleEndian, swapWords_, swapBytes_}, "toInt64");
}

QVariantList VornExtention::toUint64(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    return readNumbers(array, VornByteNumbers::Kind::Uint64, {toLittleEndian, swapWords_, swapBytes_}, "toUint64");
}

QVariantList VornExtention::toFloat(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    const QVariantList values =
        readNumbers(array, VornByteNumbers::Kind::Float, {toLittleEndian, swapWords_, swapBytes_}, "toFloat");
    // The level is checked first so that the list is not turned into text on ordinary calls. The
    // result is the same either way.
    if (logPasses(kFloatDumpLevel))
        qDebug() << values;
    return values;
}

// Differs from toFloat in how it gets its bytes: indexedBytes takes them element by element, so an
// object with the keys "0", "1" and so on is read as well. The results are not sent to the debug
// output.
QVariantList VornExtention::toFloat2(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    bool ok = false;
    const QByteArray bytes = indexedBytes(array, &ok);
    if (!ok) {
        VLOG_FROM(nullptr, __FILE__, "toFloat2", VornBlobCopy::noSupported(array), LogFailure);
        return QVariantList();
    }
    return VornByteNumbers::read(bytes, VornByteNumbers::Kind::Float, {toLittleEndian, swapWords_, swapBytes_},
                                 "toFloat2");
}

QVariantList VornExtention::toDouble(QVariant array, bool toLittleEndian, bool swapWords_, bool swapBytes_)
{
    return readNumbers(array, VornByteNumbers::Kind::Double, {toLittleEndian, swapWords_, swapBytes_}, "toDouble");
}

QVariantList VornExtention::toInt64d(QVariant array, double div, bool toLittleEndian, bool swapWords_,
                                     bool swapBytes_)
{
    return readDivided(array, true, div, {toLittleEndian, swapWords_, swapBytes_}, "toInt64d");
}

QVariantList VornExtention::toUint64d(QVariant array, double div, bool toLittleEndian, bool swapWords_,
                                      bool swapBytes_)
{
    return readDivided(array, false, div, {toLittleEndian, swapWords_, swapBytes_}, "toUint64d");
}

QString VornExtention::timeStamp()
{
    // Local time on a 24-hour clock. The fields are zero-padded and run from year to millisecond,
    // so stamps sort as text in time order except where the local clock is set back.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"));
}

bool VornExtention::existsFile(QString fileName)
{
    // QFileInfo follows symbolic links, so a link counts as what it points to, and a link to
    // nothing does not exist.
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && info.exists() && info.isFile();
}

bool VornExtention::existsDir(QString dirName)
{
    const QFileInfo info(dirName);
    return !dirName.isEmpty() && info.exists() && info.isDir();
}

QString VornExtention::md4(QVariant data)
{
    return VornChecksums::digestHex(bytesOf(data), QCryptographicHash::Md4);
}

QString VornExtention::md5(QVariant data)
{
    return VornChecksums::digestHex(bytesOf(data), QCryptographicHash::Md5);
}

QString VornExtention::sha1(QVariant data)
{
    return VornChecksums::digestHex(bytesOf(data), QCryptographicHash::Sha1);
}

QString VornExtention::escape(QString plain)
{
    // Replaces <, >, & and the double quote; a single quote stays as it is.
    return plain.toHtmlEscaped();
}

QVariant VornExtention::crc16(QVariant data, int len)
{
    const QByteArray bytes = bytesOf(data);
    // The low byte comes first, which is the order a Modbus RTU frame carries its CRC in, so the
    // result can be appended to a frame unchanged.
    return littleEndianBytes(VornChecksums::crc16(bytes, coveredCount(bytes, len, "crc16")));
}

QVariant VornExtention::crc16_ccitt(QVariant data, int len)
{
    const QByteArray bytes = bytesOf(data);
    return littleEndianBytes(VornChecksums::crc16Ccitt(bytes, coveredCount(bytes, len, "crc16_ccitt")));
}

QVariant VornExtention::crc16_ccitt2(QVariant data, int len, quint16 polynom)
{
    const QByteArray bytes = bytesOf(data);
    return littleEndianBytes(
        VornChecksums::crc16CcittPolynom(bytes, coveredCount(bytes, len, "crc16_ccitt2"), polynom));
}

QVariant VornExtention::crc32(QVariant data, int len)
{
    const QByteArray bytes = bytesOf(data);
    return littleEndianBytes(VornChecksums::crc32(bytes, coveredCount(bytes, len, "crc32")));
}

// `len` is the index at which the range ends and not a count from `off`: with 10 bytes, a len of 8
// and an off of 2, the bytes 2 to 7 are combined.
uchar VornExtention::crcLRC(QVariant data, int len, int off)
{
    if (refusedArgument(len, "len", "crcLRC") || refusedArgument(off, "off", "crcLRC"))
        return 0;
    // A len of 0 stands for the end of the data, so it must not be compared with `off`.
    if (len != 0 && len < off) {
        reportNegative("len - off", "crcLRC");
        return 0;
    }
    const QByteArray bytes = bytesOf(data);
    const int end = len == 0 || len >= bytes.size() ? bytes.size() : len;
    // An `off` beyond the data is brought back to its end, which leaves an empty range and the
    // result 0.
    return VornChecksums::lrc(bytes, qMin(off, bytes.size()), end);
}

QVariant VornExtention::csPolimaster(QVariant data, int len)
{
    const QByteArray bytes = bytesOf(data);
    return littleEndianBytes(VornChecksums::polimaster(bytes, coveredCount(bytes, len, "csPolimaster")));
}

// The length and the numeric-result flag may come in either order.
QVariant VornExtention::csAscii(QVariant data, QVariant vlen, QVariant vnumb)
{
    int length = 0;
    bool numeric = false;
    const QVariant options[] = {vlen, vnumb};
    for (int i = 0; i < 2; ++i) {
        const QVariant& option = options[i];
        // Options that were left out, null or undefined keep the defaults: the whole data and a
        // text result.
        if (!option.isValid() || option.isNull())
            continue;
        // The type of an option decides its meaning, not its position. If both are numbers or both
        // are flags, the second one wins; other types, such as texts, are ignored.
        switch (option.userType()) {
        case QMetaType::Bool:
            numeric = option.toBool();
            if (i == 0)
                length = 0;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            length = option.toInt();
            break;
        default:
            break;
        }
    }
    const QByteArray bytes = bytesOf(data);
    // Empty data is answered before the length is looked at; otherwise a negative length would be
    // reported as an error here.
    if (bytes.isEmpty())
        return numeric ? QVariant(0) : QVariant(QStringLiteral("00"));
    int count = bytes.size();
    if (length > 0) {
        count = qMin(length, bytes.size());
    } else if (length < 0) {
        // A negative length leaves bytes off the end, which suits data whose last bytes hold the
        // checksum itself. With 10 bytes, -2 sums the first 8, -10 comes to 0 and is taken as the
        // whole data, and -12 is logged and sums nothing.
        count = length + bytes.size();
        if (count < 0) {
            reportNegative("len", "csAscii");
            count = 0;
        } else if (count == 0) {
            count = bytes.size();
        }
    }
    const quint8 sum = VornChecksums::asciiSum(bytes, count);
    // The sum wraps at 256, so the bytes 200 and 100 give 44. The text form asks for two digits,
    // the width of the "00" given for empty data.
    return numeric ? QVariant(int(sum)) : QVariant(VornByteNumbers::toStrHex(sum, 2));
}

ushort VornExtention::csElemer(QString data)
{
    // Returns the checksum as a number, while crc16 returns its two bytes.
    return VornChecksums::elemer(data);
}

QString VornExtention::printHex(QVariant array)
{
    bool ok = false;
    const QByteArray bytes = bytesForReader(array, "printHex", &ok);
    return ok ? VornByteNumbers::printHex(bytes) : QString();
}

QString VornExtention::toStrHex(int v, int cntDgt)
{
    return VornByteNumbers::toStrHex(v, cntDgt);
}
