/*
 * Gives the ByteArray methods their bytes, their results and their script errors. thisBytes asks
 * the class for the bytes of `this` and otherwise hands out the frame's own empty store, so
 * callers never have to test for null. The refusing and throwing methods raise the error in the
 * calling script's context and hand back the thrown value for the slot to return. Without a
 * context, as in a direct C++ call, they log the text and return false.
 */
#include "vornbytearrayframe.h"

#include <QCoreApplication>
#include <QScriptClass>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptable>

#include "funcwrapper.h"
#include "vornbytearguments.h"
#include "vornbytearrayclass.h"
#include "vornlog.h"

namespace {

// The context is spelled out because the frame is no QObject with a tr() of its own.
QString translated(const char* text)
{
    return QCoreApplication::translate("VornByteArrayProto", text);
}

} // namespace

VornByteArrayFrame::VornByteArrayFrame(const QScriptable* call, QObject* sender,
                                       const VornByteArrayClass* byteArrays)
    : m_call(call)
    , m_sender(sender)
    , m_byteArrays(byteArrays)
{
}

QString VornByteArrayFrame::scriptLocation() const
{
    int line = 0;
    const QStringList where = FuncWrapper::infoDebugJs(m_call->context(), m_call->engine(), line);
    return QStringLiteral("%1:%2 %3()").arg(where.value(0)).arg(line).arg(line == 0 ? where.value(0) : where.value(1));
}

QByteArray* VornByteArrayFrame::thisBytes()
{
    if (QByteArray* bytes = m_byteArrays->lookUpBytes(m_call->thisObject()))
        return bytes;
    VLOG_FROM(m_sender, __FILE__, "thisByteArray",
              scriptLocation() + QStringLiteral(": ") + translated("потерян объект %1").arg(QStringLiteral("'this': "))
                  + translated("Допускаете ошибки в JS. Используйте оператор %1")
                        .arg(QStringLiteral("new ByteArray()")),
              LogFailure);
    // Emptied on every miss, so bytes written by an earlier stray call don't show up in this one.
    m_fallback.clear();
    return &m_fallback;
}

QScriptValue VornByteArrayFrame::replaceThis(const QByteArray& bytes)
{
    // `bytes` must not refer to the array of `this` itself: clear() would empty it before the
    // append.
    QByteArray* target = thisBytes();
    target->clear();
    target->append(bytes);
    return m_call->thisObject();
}

QScriptValue VornByteArrayFrame::newByteArray(const QByteArray& bytes) const
{
    QScriptEngine* engine = m_call->engine();
    if (!engine)
        return QScriptValue();
    const QScriptValue data = engine->newVariant(QVariant(bytes));
    if (QScriptClass* scriptClass = m_call->thisObject().scriptClass())
        return engine->newObject(scriptClass, data);
    // Without a script class the bytes still go into the object's data, where bytesOf looks for
    // them.
    QScriptValue plain = engine->newObject();
    plain.setData(data);
    return plain;
}

QScriptValue VornByteArrayFrame::throwScript(const QString& text) const
{
    if (QScriptContext* context = m_call->context())
        return context->throwError(QScriptContext::TypeError, text);
    VLOG_FROM(m_sender, __FILE__, "throwScript", text, LogFailure);
    return QScriptValue(false);
}

QScriptValue VornByteArrayFrame::refuseSize(qint64 size) const
{
    return throwRange(sizeRefusal(QString::number(size)), "refuseSize");
}

QString VornByteArrayFrame::sizeRefusal(const QString& size)
{
    return translated("размер %1 больше допустимого %2").arg(size).arg(VornByteArrayClass::kMaxSize);
}

QScriptValue VornByteArrayFrame::refuseAllocation() const
{
    return throwRange(allocationRefusal(), "refuseAllocation");
}

QString VornByteArrayFrame::allocationRefusal()
{
    return translated("не хватает памяти для результата");
}

QScriptValue VornByteArrayFrame::throwRange(const QString& text, const char* function) const
{
    if (QScriptContext* context = m_call->context())
        return context->throwError(QScriptContext::RangeError, text);
    VLOG_FROM(m_sender, __FILE__, function, text, LogFailure);
    return QScriptValue(false);
}

bool VornByteArrayFrame::argumentBytes(const QScriptValue& value, QByteArray& bytes, QScriptValue& error) const
{
    if (VornByteArguments::bytesOf(value, bytes))
        return true;
    // `error` is set only on refusal; the calling slot returns it as its own result.
    error = throwScript(VornByteArguments::refusal(value));
    return false;
}
