/*
 * Carries out the ByteArray methods a script calls: editing, searching, number fields, text
 * codecs, compression and ciphers. The bytes of `this` come from m_frame.thisBytes(), which never
 * gives null, and a data argument that VornByteArguments refuses becomes a script TypeError. Some
 * methods edit in place and return `this`, so that calls chain, while others, such as invert and
 * concat, work on a copy and return a new array; in fromBase64 and fromHex the arguments decide
 * which. resize, fill, random and insert compare the size with kMaxSize before they change the
 * bytes.
 */
#include "vornbytearrayproto.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTextCodec>

#include "funcwrapper.h"
#include "vorn_sslcrypt.h"
#include "vornblobcopy.h"
#include "vornbytearguments.h"
#include "vornbytearrayclass.h"
#include "vornbytecodecs.h"
#include "vornbyteedits.h"
#include "vornbytefields.h"
#include "vornchecksums.h"
#include "vornextention.h"
#include "vornhextext.h"
#include "vornlog.h"

namespace {

// qUncompress wants a length in front; this one only sizes its first buffer.
const char kUnzipSizeHint[] = "\0\0\1\0";
// The bytes that `join` reads are counted modulo this.
constexpr int kJoinWrap = 16777216;

} // namespace

// The frame only stores the pointers it gets, so it may be handed `this` during construction. The
// owner is the QObject parent and deletes the prototype with itself.
VornByteArrayProto::VornByteArrayProto(VornByteArrayClass* owner)
    : QObject(owner)
    , m_owner(owner)
    , m_frame(this, this, owner)
{
    setObjectName(QStringLiteral("VornByteArrayProto"));
}

bool VornByteArrayProto::isByteArray() const
{
    // Asks the class directly, as thisBytes() would log an error and supply an empty store instead
    // of showing that the bytes are missing.
    return VornByteArrayClass::bytesOf(thisObject()) != nullptr;
}

QScriptValue VornByteArrayProto::chop(int n)
{
    // QByteArray::chop ignores a count of zero or less and empties the array when n exceeds its
    // size.
    m_frame.thisBytes()->chop(n);
    return thisObject();
}

QScriptValue VornByteArrayProto::truncate(int pos)
{
    // A position at or past the end changes nothing.
    m_frame.thisBytes()->truncate(pos);
    return thisObject();
}

QScriptValue VornByteArrayProto::resize(int size)
{
    // The limit itself is allowed: 4194304 passes, 4194305 is refused with the bytes unchanged.
    if (size > VornByteArrayClass::kMaxSize)
        return m_frame.refuseSize(size);
    VornByteEdits::resizeZeroed(*m_frame.thisBytes(), qMax(size, 0));
    return thisObject();
}

QScriptValue VornByteArrayProto::fill(char c, int size)
{
    if (size > VornByteArrayClass::kMaxSize)
        return m_frame.refuseSize(size);
    // A negative size makes QByteArray::fill keep the present length and overwrite just those
    // bytes.
    m_frame.thisBytes()->fill(c, size);
    return thisObject();
}

QScriptValue VornByteArrayProto::random(int reSize)
{
    if (reSize > VornByteArrayClass::kMaxSize)
        return m_frame.refuseSize(reSize);
    VornByteEdits::randomize(*m_frame.thisBytes(), reSize);
    return thisObject();
}

QScriptValue VornByteArrayProto::invert()
{
    // A copy, so `this` keeps its bytes; 0x0F becomes 0xF0 in the new array.
    QByteArray bytes = *m_frame.thisBytes();
    for (char& byte : bytes)
        byte = char(~byte);
    return m_frame.newByteArray(bytes);
}

QScriptValue VornByteArrayProto::revers()
{
    QByteArray bytes = *m_frame.thisBytes();
    std::reverse(bytes.begin(), bytes.end());
    return m_frame.newByteArray(bytes);
}

QScriptValue VornByteArrayProto::splice(int beg, int n, QScriptValue var)
{
    QByteArray* bytes = m_frame.thisBytes();
    int at = 0;
    // The cut comes first: `at` comes back as the place for the insertion, and the size check
    // below has to count the bytes left after the cut.
    const QByteArray removed = VornByteEdits::splice(*bytes, beg, n, &at);
    if (var.isValid()) {
        QByteArray inserted;
        QScriptValue error;
        // A number stands for one byte, its low eight bits: 300 gives 44 and -1 gives 255.
        if (var.isNumber())
            inserted.append(char(var.toInt32() & 0xFF));
        else if (!m_frame.argumentBytes(var, inserted, error))
            return error;
        if (VornByteEdits::sizeAfterInsert(*bytes, at, inserted.size()) > VornByteArrayClass::kMaxSize)
            return m_frame.refuseSize(VornByteEdits::sizeAfterInsert(*bytes, at, inserted.size()));
        bytes->insert(at, inserted);
    }
    // As with a script Array's splice, the result is what was cut out, not the edited array.
    return m_frame.newByteArray(removed);
}

QScriptValue VornByteArrayProto::pop()
{
    QByteArray* bytes = m_frame.thisBytes();
    if (bytes->isEmpty())
        return QScriptValue(QScriptValue::UndefinedValue);
    // Read before chop drops it, and through uchar, so that 0xFF comes out as 255 and not as -1
    // where char is signed.
    const uint byte = uchar(bytes->back());
    bytes->chop(1);
    return byte;
}

QScriptValue VornByteArrayProto::shift()
{
    QByteArray* bytes = m_frame.thisBytes();
    if (bytes->isEmpty())
        return QScriptValue(QScriptValue::UndefinedValue);
    const uint byte = uchar(bytes->front());
    bytes->remove(0, 1);
    return byte;
}

// From the last argument to the first, so they end up in their order.
QScriptValue VornByteArrayProto::unshift(QScriptValue c)
{
    QByteArray* bytes = m_frame.thisBytes();
    const VornByteArguments arguments(context());
    // Without a script context the parameter `c` is the one argument; with one, the call's own
    // list is used, however long it is.
    const int count = context() ? arguments.count() : 1;
    for (int i = count - 1; i >= 0; --i) {
        QByteArray part;
        QScriptValue error;
        if (!m_frame.argumentBytes(context() ? arguments.at(i) : c, part, error))
            return error;
        bytes->prepend(part);
    }
    // The new size, as a script Array's unshift returns, so this call does not chain.
    return bytes->size();
}

QScriptValue VornByteArrayProto::remove(int from, int n)
{
    VornByteEdits::remove(*m_frame.thisBytes(), from, n);
    return thisObject();
}

QScriptValue VornByteArrayProto::split()
{
    const QByteArray* bytes = m_frame.thisBytes();
    const VornByteArguments::Separator separator = VornByteArguments(context()).separator();
    QList<QByteArray> pieces;
    switch (separator.kind) {
    case VornByteArguments::Separator::Kind::Refused:
        return m_frame.throwScript(separator.refusal);
    case VornByteArguments::Separator::Kind::Byte:
        pieces = bytes->split(separator.byte);
        break;
    case VornByteArguments::Separator::Kind::Bytes:
        pieces = VornByteEdits::split(*bytes, separator.bytes);
        break;
    // No separator gives no pieces, so the script gets an empty array rather than one holding all
    // the bytes.
    case VornByteArguments::Separator::Kind::None:
        break;
    }
    QScriptValue parts = engine()->newArray(uint(pieces.size()));
    for (int i = 0; i < pieces.size(); ++i)
        parts.setProperty(quint32(i), m_frame.newByteArray(pieces.at(i)));
    return parts;
}

// Copies the bytes into a script Array of numbers and calls that array's own join, so the
// separator is handled by the engine: bytes 1, 2 and 255 with "-" give "1-2-255".
QScriptValue VornByteArrayProto::join()
{
    const QByteArray* bytes = m_frame.thisBytes();
    const int count = bytes->size() % kJoinWrap;
    QScriptValue values = engine()->newArray(uint(count));
    for (int i = 0; i < count; ++i)
        values.setProperty(quint32(i), uint(uchar(bytes->at(i))));
    QScriptValueList arguments;
    // Without a context no argument is passed on, and the array's join uses its default comma.
    for (int i = 0; context() && i < context()->argumentCount(); ++i)
        arguments << context()->argument(i);
    return values.property(QStringLiteral("join")).call(values, arguments);
}

// Without an argument `this` is decoded in place; with one, the decoded bytes come back as a new
// array and `this` stays as it was. The bytes "QUJD" decode to "ABC".
QScriptValue VornByteArrayProto::fromBase64(QScriptValue var)
{
    if (!var.isValid())
        return m_frame.replaceThis(QByteArray::fromBase64(*m_frame.thisBytes()));
    QByteArray bytes;
    QScriptValue error;
    if (!m_frame.argumentBytes(var, bytes, error))
        return error;
    return m_frame.newByteArray(QByteArray::fromBase64(bytes));
}

// The other way round from fromBase64: with an argument it works in place.
QScriptValue VornByteArrayProto::fromHex(QScriptValue var)
{
    if (!var.isValid())
        return m_frame.newByteArray(QByteArray::fromHex(*m_frame.thisBytes()));
    QByteArray bytes;
    QScriptValue error;
    if (!m_frame.argumentBytes(var, bytes, error))
        return error;
    // Here the argument's decoded bytes overwrite `this`: the bytes "414243" leave it holding
    // "ABC".
    return m_frame.replaceThis(QByteArray::fromHex(bytes));
}

QScriptValue VornByteArrayProto::fromPercentEncoding(QString str)
{
    // An empty string counts as no argument, so passing one decodes the bytes of `this`. Either
    // way the result is a new array.
    const QByteArray source = str.isEmpty() ? *m_frame.thisBytes() : str.toLatin1();
    return m_frame.newByteArray(QByteArray::fromPercentEncoding(VornByteEdits::upToZero(source)));
}

QString VornByteArrayProto::toHex()
{
    const VornByteArguments::Hex options = VornByteArguments(context()).hexOptions();
    return VornHexText::of(*m_frame.thisBytes(), options.plain, options.separator);
}

QScriptValue VornByteArrayProto::last(int cnt)
{
    // A count of 1 or more returns an array, a lower one the bare last byte as a number. For bytes
    // 1, 2, 3, last(2) gives an array of 2 and 3, last(1) an array of just 3, and last(0) the
    // number 3. A count above the size gives all the bytes.
    const QByteArray* bytes = m_frame.thisBytes();
    if (cnt >= 1)
        return m_frame.newByteArray(bytes->right(cnt));
    return bytes->isEmpty() ? QScriptValue(QScriptValue::UndefinedValue) : QScriptValue(uint(uchar(bytes->back())));
}

QScriptValue VornByteArrayProto::first(int cnt)
{
    // Mirrors last() at the front: for bytes 1, 2, 3, first(1) is an array holding 1 and first(0)
    // the number 1.
    const QByteArray* bytes = m_frame.thisBytes();
    if (cnt >= 1)
        return m_frame.newByteArray(bytes->left(cnt));
    return bytes->isEmpty() ? QScriptValue(QScriptValue::UndefinedValue) : QScriptValue(uint(uchar(bytes->front())));
}

// replace(what, with) or replace(position, count, ..., with).
QScriptValue VornByteArrayProto::replace()
{
    QByteArray* bytes = m_frame.thisBytes();
    const VornByteArguments arguments(context());
    const int count = arguments.count();
    if (count < 2)
        return m_frame.throwScript(tr("количество агрументов не может быть меньше %1").arg(2));
    // Puts the argument's index, counted from 0, in front of the text. That is why the conversions
    // here ask VornByteArguments themselves: argumentBytes would throw the text without the index.
    const auto refused = [this](int index, const QString& text) {
        return m_frame.throwScript(QStringLiteral("arg%1: ").arg(index) + text);
    };
    // The replacement is the last argument in both forms; with more than three arguments, those
    // between the count and the replacement are not read.
    QByteArray replacement;
    if (!VornByteArguments::bytesOf(arguments.at(count - 1), replacement))
        return refused(count - 1, VornByteArguments::refusal(arguments.at(count - 1)));
    if (count == 2) {
        QByteArray searched;
        if (!VornByteArguments::bytesOf(arguments.at(0), searched))
            return refused(0, VornByteArguments::refusal(arguments.at(0)));
        // Every occurrence is replaced, not just the first.
        bytes->replace(searched, replacement);
        return thisObject();
    }
    for (int i = 0; i < 2; ++i) {
        if (!arguments.at(i).isNumber())
            return refused(i, tr("ожидается число"));
    }
    const int position = arguments.at(0).toInt32();
    const int length = arguments.at(1).toInt32();
    const qint64 grown = VornByteEdits::sizeAfterInsert(*bytes, position, replacement.size());
    // A position past the end makes the array stretch to reach it: one byte at position 5000000
    // would need 5000001 bytes, above the limit of 4194304, however short the array is now.
    if (position > bytes->size() && grown > VornByteArrayClass::kMaxSize)
        return m_frame.refuseSize(grown);
    bytes->replace(position, length, replacement);
    return thisObject();
}

QScriptValue VornByteArrayProto::insert(int p, QScriptValue c)
{
    QByteArray inserted;
    QScriptValue error;
    // The argument is converted and the size checked before the bytes change, so a refused insert
    // leaves `this` as it was.
    if (!m_frame.argumentBytes(c, inserted, error))
        return error;
    QByteArray* bytes = m_frame.thisBytes();
    // The position counts as well as the length, since QByteArray extends itself up to a position
    // past its end: 2 bytes inserted at 10 into an array of 3 make 12.
    const qint64 grown = VornByteEdits::sizeAfterInsert(*bytes, p, inserted.size());
    if (grown > VornByteArrayClass::kMaxSize)
        return m_frame.refuseSize(grown);
    bytes->insert(p, inserted);
    return thisObject();
}

QScriptValue VornByteArrayProto::concat()
{
    const VornByteArguments arguments(context());
    // Works on a copy, so neither success nor refusal changes `this`. A result of 0 or more from
    // appendEach is the index of the argument it refused.
    QByteArray bytes = *m_frame.thisBytes();
    const int refused = arguments.appendEach(bytes, false, false);
    if (refused >= 0)
        return m_frame.throwScript(VornByteArguments::refusal(arguments.at(refused)));
    return m_frame.newByteArray(bytes);
}

// The arguments before a refused one stay appended.
QScriptValue VornByteArrayProto::append()
{
    const VornByteArguments arguments(context());
    // Unlike concat, this appends straight into `this`, in the mode the arguments ask for.
    const int refused = arguments.appendEach(*m_frame.thisBytes(), arguments.utf8Mode(), true);
    if (refused >= 0)
        return m_frame.throwScript(VornByteArguments::refusal(arguments.at(refused)));
    return thisObject();
}

QScriptValue VornByteArrayProto::writeNumbers(VornByteFields::Write write, VornByteNumbers::Kind kind, int p,
                                              const QVariant& c, VornByteNumbers::Layout layout)
{
    // The write is given the limit and returns a size. One above the limit becomes a RangeError;
    // otherwise `this` is returned for chaining.
    const qint64 size =
        VornByteFields::write(*m_frame.thisBytes(), write, kind, p, c, layout, VornByteArrayClass::kMaxSize);
    return size > VornByteArrayClass::kMaxSize ? m_frame.refuseSize(size) : thisObject();
}

QVariantList VornByteArrayProto::readNumbers(VornByteNumbers::Kind kind, int pos, int cnt,
                                             VornByteNumbers::Layout layout, const char* routine)
{
    // The range depends on the width of one number of this kind, so the same `kind` must go to
    // both the cut and the decoding.
    const QByteArray range = VornByteFields::range(*m_frame.thisBytes(), pos, cnt, VornByteNumbers::width(kind));
    return VornByteNumbers::read(range, kind, layout, routine);
}

QVariantList VornByteArrayProto::readScaled(bool isSigned, int pos, int cnt, double div,
                                            VornByteNumbers::Layout layout, const char* routine)
{
    // Signed and unsigned values share the 64-bit width; the sign matters only to the decoding.
    const int width = VornByteNumbers::width(VornByteNumbers::Kind::Int64);
    return VornByteNumbers::readDivided(VornByteFields::range(*m_frame.thisBytes(), pos, cnt, width), isSigned, div,
                                        layout, routine);
}

QScriptValue VornByteArrayProto::permute(const QList<int>& order)
{
    VornByteEdits::permuteGroups(*m_frame.thisBytes(), order);
    return thisObject();
}

bool VornByteArrayProto::crc16check(int len)
{
    const VornByteFields::Check check = VornByteFields::crc16(*m_frame.thisBytes(), len);
    // Too little data is logged, but the script gets the same false as for a failed check.
    if (check == VornByteFields::Check::TooShort)
        VLOG_FROM(this, __FILE__, "crc16check", tr("не достаточно данных для расчета"), LogError);
    return check == VornByteFields::Check::Passed;
}

QScriptValue VornByteArrayProto::search(Search search, const QScriptValue& value, int from)
{
    QByteArray bytes;
    QScriptValue error;
    // The argument is converted before `this` is looked at, so a refused one ends every kind of
    // search in the same way. `from` matters only to IndexOf and LastIndexOf.
    if (!m_frame.argumentBytes(value, bytes, error))
        return error;
    const QByteArray* data = m_frame.thisBytes();
    switch (search) {
    case Search::Equals:
        return *data == bytes;
    case Search::Contains:
        return data->contains(bytes);
    case Search::Count:
        // Overlapping matches count separately: "aa" occurs 3 times in "aaaa".
        return data->count(bytes);
    case Search::StartsWith:
        return data->startsWith(bytes);
    case Search::EndsWith:
        return data->endsWith(bytes);
    case Search::IndexOf:
        return VornByteEdits::indexOf(*data, bytes, from);
    case Search::LastIndexOf:
        // A `from` of -1 starts QByteArray's backward search at the last byte.
        return data->lastIndexOf(bytes, from);
    }
    // Each case above returns, so this is reached only by a value outside them, and `error` is
    // then still the invalid value.
    return error;
}

// Bytes become a ByteArray of the class of `this`; a result of another type reaches the script as
// a plain variant. Without an engine there is nothing to wrap it in, and the value is invalid.
QScriptValue VornByteArrayProto::ciphered(const QVariant& result)
{
    if (result.userType() == QMetaType::QByteArray)
        return m_frame.newByteArray(result.toByteArray());
    return engine() ? engine()->newVariant(result) : QScriptValue();
}

QScriptValue VornByteArrayProto::encrypt(QString pass)
{
    return ciphered(VORN_SSLCrypt::encrypt(*m_frame.thisBytes(), pass));
}

QScriptValue VornByteArrayProto::decrypt(QString pass)
{
    return ciphered(VORN_SSLCrypt::decrypt(*m_frame.thisBytes(), pass));
}

// A text is taken as it is; other data as the UTF-8 text of its bytes.
bool VornByteArrayProto::encodedText(const QString& codecName, const QScriptValue* var, QByteArray& encoded,
                                     QScriptValue& error)
{
    // The codec is looked up first, so an unknown name is reported even when the argument would be
    // refused too.
    QTextCodec* codec = VornByteCodecs::find(codecName);
    if (!codec) {
        error = m_frame.throwScript(tr("не найден кодек: %1").arg(codecName));
        return false;
    }
    QString text;
    // A null `var` stands for `this`, whose bytes are read in the system's 8-bit encoding, whereas
    // the bytes of a data argument are read as UTF-8.
    if (!var) {
        text = QString::fromLocal8Bit(VornByteEdits::upToZero(*m_frame.thisBytes()));
    } else if (var->isString()) {
        text = var->toString();
    } else {
        QByteArray bytes;
        if (!m_frame.argumentBytes(*var, bytes, error))
            return false;
        text = QString::fromUtf8(VornByteEdits::upToZero(bytes));
    }
    encoded = VornByteCodecs::encode(codec, text);
    return true;
}

QScriptValue VornByteArrayProto::decodedText(const QString& codecName, const QScriptValue* var)
{
    QTextCodec* codec = VornByteCodecs::find(codecName);
    if (!codec)
        return m_frame.throwScript(tr("не найден кодек: %1").arg(codecName));
    QByteArray bytes;
    QScriptValue error;
    if (!var)
        bytes = *m_frame.thisBytes();
    else if (var->isString())
        bytes = var->toString().toLocal8Bit();
    else if (!m_frame.argumentBytes(*var, bytes, error))
        return error;
    // The text is stored in the system's 8-bit encoding, the same one encodedText reads `this` in,
    // so the result of fromConv can be fed to toConv. Characters that encoding lacks are lost.
    return m_frame.newByteArray(VornByteCodecs::decode(codec, bytes).toLocal8Bit());
}

QScriptValue VornByteArrayProto::appendConv(QScriptValue var, QString codecName)
{
    QByteArray encoded;
    QScriptValue error;
    // Nothing is appended until the whole text is encoded, so an error leaves `this` unchanged.
    if (!encodedText(codecName, &var, encoded, error))
        return error;
    m_frame.thisBytes()->append(encoded);
    return thisObject();
}

QScriptValue VornByteArrayProto::toConv(QString codecName)
{
    QByteArray encoded;
    QScriptValue error;
    return encodedText(codecName, nullptr, encoded, error) ? m_frame.newByteArray(encoded) : error;
}

QScriptValue VornByteArrayProto::toConv(QString codecName, QScriptValue var)
{
    QByteArray encoded;
    QScriptValue error;
    return encodedText(codecName, &var, encoded, error) ? m_frame.newByteArray(encoded) : error;
}

QScriptValue VornByteArrayProto::fromConv(QString codecName)
{
    return decodedText(codecName, nullptr);
}

QScriptValue VornByteArrayProto::fromConv(QString codecName, QScriptValue var)
{
    return decodedText(codecName, &var);
}

// A plain zlib stream: Qt's length in front is cut off.
QScriptValue VornByteArrayProto::zip()
{
    QByteArray compressed;
    VornExtention::zip(*m_frame.thisBytes(), compressed, VornByteArguments(context()).zipLevel());
    // sizeof also counts the literal's closing zero: 5 - 1 = 4, the number of bytes in Qt's length
    // prefix. unz puts as many back in front.
    return m_frame.newByteArray(compressed.mid(int(sizeof(kUnzipSizeHint) - 1)));
}

QScriptValue VornByteArrayProto::unz()
{
    QByteArray plain;
    // The length is passed explicitly because the hint starts with a zero byte: built from the
    // pointer alone, the QByteArray would be empty. A failure gives the script false, not an
    // exception.
    if (!VornExtention::unz(QByteArray(kUnzipSizeHint, sizeof(kUnzipSizeHint) - 1) + *m_frame.thisBytes(), plain))
        return QScriptValue(false);
    return m_frame.newByteArray(plain);
}

int VornByteArrayProto::data(QByteArray* arr)
{
    // A null pointer leaves `this` alone and gives -1, which no real size can be; otherwise the
    // bytes are replaced and their new size is returned.
    if (!arr)
        return -1;
    QByteArray* bytes = m_frame.thisBytes();
    *bytes = *arr;
    return bytes->size();
}

// The pointer leads into the data of `this`, which the class keeps alive
// from now on.
QByteArray* VornByteArrayProto::data()
{
    if (QByteArray* bytes = m_owner->pin(thisObject()))
        return bytes;
    // With nothing to pin, the pointer leads into the frame's own store, which the next call on an
    // object without bytes empties again.
    return m_frame.thisBytes();
}

QString VornByteArrayProto::toVariant()
{
    // Latin-1 maps each byte to the character of the same code, so 0xE9 becomes U+00E9 whatever
    // the system's encoding is.
    return QString::fromLatin1(VornByteEdits::upToZero(*m_frame.thisBytes()));
}
