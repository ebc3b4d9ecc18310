/*
 * Sorts the arguments of an eval call by their type rather than their position, then checks them
 * and fills in defaults. read() runs scan() first, which fills the public fields, and then settles
 * the callback, the context object and the function name in that order. Each refusal goes through
 * refuse(), which throws into the calling script, keeps the thrown value and returns false, so
 * read() can return its result directly.
 */
#include "vornthreadevalargs.h"

#include <QRegularExpression>
#include <QScriptContext>

#include "funcwrapper.h"
#include "vornlog.h"

namespace {

// More arguments than this are refused: a sparse array may claim 2^32 - 1.
constexpr quint32 kMaxArguments = 65535;

const char kUsage[] =
    "%1(fnName, argArr, callBackFn)  or  %1(fnName, argArr, ctxObj, callBackFn)  or  %1(argArr, callBackFn)";

} // namespace

bool VornThreadEvalArgs::isPlainWord(const QString& text)
{
    // Unicode letters count as word characters, so a Cyrillic name passes while "a-b" does not.
    // Text without any characters has no match and passes too, which is why read() tests for
    // emptiness separately.
    static const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    return !nonWord.match(text).hasMatch();
}

VornThreadEvalArgs::VornThreadEvalArgs(QScriptContext* context)
    : m_context(context)
{
}

// With a reason, it is logged before the usage error is thrown.
bool VornThreadEvalArgs::refuse(const QString& reason)
{
    if (!reason.isEmpty())
        VLOG_FROM(nullptr, __FILE__, "eval", reason, LogFailure);
    QString name = m_context->argumentsObject().property(QStringLiteral("callee")).property(QStringLiteral("name")).toString();
    if (name.isEmpty())
        name = QStringLiteral("eval");
    m_error = FuncWrapper::throwScript(m_context, tr("использовать как %1").arg(QString::fromLatin1(kUsage).arg(name)),
                                       QScriptContext::TypeError);
    return false;
}

bool VornThreadEvalArgs::read(const QString& entryFunction)
{
    if (m_context->argumentCount() < 2)
        return refuse(QString());
    if (!scan())
        return refuse(QString());
    if (!callBackFn.isValid())
        return refuse(tr("функция %1 не указана").arg(QStringLiteral("callBackFn()")));
    if (!ctxObj.isValid())
        ctxObj = m_context->thisObject();
    // A function is not kept as the context object: the caller's own "this" takes its place. In
    // eval("f", [1], cb, other) with two functions, cb becomes the callback and other lands in
    // ctxObj, only to be replaced here.
    if (ctxObj.isFunction() && m_context->parentContext())
        ctxObj = m_context->parentContext()->thisObject();
    if (!fnName.isEmpty() && !isPlainWord(fnName))
        return refuse(tr("имя функции не может содержать небуквенные символы") + QStringLiteral(": %1").arg(fnName));
    // A call such as eval([1, 2], cb) names no function and runs the entry function given by the
    // caller.
    if (fnName.isEmpty())
        fnName = entryFunction;
    if (fnName.isEmpty())
        return refuse(tr("функция %1 не указана").arg(QStringLiteral("fnName()")));
    return true;
}

// The first rule that applies takes each argument; the rest are passed over.
bool VornThreadEvalArgs::scan()
{
    for (int i = 0; i < m_context->argumentCount(); ++i) {
        const QScriptValue value = m_context->argument(i);
        // The order of the tests matters, as arrays and functions are objects too. In eval([1],
        // [2], cb) the first array gives the arguments and the second becomes the context object;
        // after an array of length 0 the next array is still taken as arguments.
        if (arguments.isEmpty() && value.isArray()) {
            const quint32 length = value.property(QStringLiteral("length")).toUInt32();
            // Checked before the loop, so an array with a huge claimed length costs no time or
            // memory. A length of 65535 still passes.
            if (length > kMaxArguments)
                return false;
            for (quint32 index = 0; index < length; ++index)
                arguments << value.property(index);
        } else if (fnName.isEmpty() && value.isString()) {
            fnName = value.toString();
        } else if (!callBackFn.isValid() && value.isFunction()) {
            callBackFn = value;
        } else if (!ctxObj.isValid() && value.isObject()) {
            ctxObj = value;
        }
    }
    return true;
}
