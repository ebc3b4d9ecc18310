#include "vornthreadscript.h"

#include <QFile>
#include <QFileInfo>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>

#include "funcwrapper.h"
#include "qfileinfojs.h"
#include "qfileinfowrapper.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vorntext.h"
#include "vornthread.h"
#include "vornthreadengine.h"
#include "vornthreadenginesetup.h"
#include "vornthreadevalargs.h"

namespace {

// A native function's text, white space collapsed, is this much longer
// than its name: "function " + name + "() { [native code] }".
constexpr int kNativeTextOverName = 29;

bool isNativeConstructorOf(const QString& name, const QScriptValue& value)
{
    if (name.isEmpty() || (name.at(0) != QLatin1Char('Q') && name.at(0) != QLatin1Char('U')) || !value.isFunction())
        return false;
    const QString text = value.toString().simplified();
    return text.contains(QLatin1String("[native code]")) && text.size() - name.size() == kNativeTextOverName;
}

} // namespace

VornThreadScript::VornThreadScript(VornThread& thread, QScriptContext* context, QScriptEngine* creator)
    : m_thread(thread)
    , m_context(context)
    , m_creator(creator)
{
}

bool VornThreadScript::fail(const QString& text)
{
    FuncWrapper::throwScript(m_context, text, QScriptContext::TypeError);
    return false;
}

// A special name ("stuff@post/w.js") is found as the post's scripts find
// theirs; anything else as a QFileInfo of the same arguments is.
bool VornThreadScript::findFile(QFileInfoJs* file)
{
    const QScriptValue name = m_context->argument(0);
    VornPost* post = m_thread.post();
    if (post && name.isString() && name.toString().contains(QLatin1Char('@'))) {
        bool found = false;
        const QString path = post->findSpecialFileName(name.toString(), &found);
        if (found && QFileInfo(path).isFile()) {
            *file = QFileInfoJs(path);
            return true;
        }
    }
    if (QFileInfoWrapper::fromScriptArgs(m_context, m_creator, *file, 0, 1) && file->info().exists())
        return true;
    return fail(QStringLiteral("new Thread(file_js)): file_js: ")
                + tr("не найден файл '%1'").arg(file->info().fileName()));
}

// The global functions whose names begin with "Q" or "U" and whose text is
// that of a native function of that very name: the value types the creating
// engine offers. Read from the global object itself, hidden ones included,
// as the host installs its constructors hidden from enumeration.
QStringList VornThreadScript::nativeConstructors()
{
    QStringList names;
    QScriptValueIterator it(m_creator->globalObject());
    while (it.hasNext()) {
        it.next();
        if (isNativeConstructorOf(it.name(), it.value()))
            names << it.name();
    }
    return names;
}

bool VornThreadScript::tryOut(const QFileInfoJs& file)
{
    VornThreadEngine trial;
    trial.shieldGlobalObject();
    VornPost* post = m_thread.post();
    VornThreadEngineSetup::init_eng(m_thread.core(), &trial, post);
    trial.globalObject().setProperty(
        QStringLiteral("thisThread"),
        trial.newQObject(&m_thread, QScriptEngine::QtOwnership,
                         QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater
                             | QScriptEngine::ExcludeSuperClassMethods));
    if (!readProgram(file))
        return false;
    const QScriptValue result = trial.evaluate(m_program);
    if (trial.hasUncaughtException()) {
        if (post)
            post->hasUncaughtException(m_program.fileName(), result);
        trial.clearExceptions();
        return fail(tr("ошибка выполнения"));
    }
    return readOptions(&trial);
}

bool VornThreadScript::readProgram(const QFileInfoJs& file)
{
    const QString path = file.filePathOf();
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return fail(tr("ошибка открытия файла %1").arg(logThreshold() > 5 ? path : file.info().fileName()));
    m_program = QScriptProgram(VornText::utf8UpToZero(source.readAll()), file.info().fileName(), 1);
    return true;
}

bool VornThreadScript::readOptions(QScriptEngine* trial)
{
    for (int i = 1; i < m_context->argumentCount(); ++i) {
        const QScriptValue option = m_context->argument(i);
        if (option.isBool()) {
            m_debug = option.toBool();
            continue;
        }
        if (!option.isString() || !VornThreadEvalArgs::isPlainWord(option.toString()))
            continue;
        const QString name = option.toString();
        if (!trial->globalObject().property(name).isFunction())
            return fail(QStringLiteral("%1: ").arg(m_program.fileName())
                        + tr("функция %1 не найдена").arg(name + QStringLiteral("()")));
        m_entryFunction = name;
        break;
    }
    return true;
}
