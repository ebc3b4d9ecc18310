/*
 * Connects script code with the EXIF reader. install() puts the native function info() on the
 * script object it is called on. info() then checks its this object, its argument and the file in
 * turn, hands the file's bytes to ExifParser and the filled record to ExifTree. Each failure in
 * info() ends the call as a script exception, whereas install() reports a wrong argument by
 * message and returns false.
 */
#include "plugin_exif.h"

#include <QFile>
#include <QFileInfo>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTextCodec>

#include "exifparser.h"
#include "exiftree.h"
#include "funcwrapper.h"
#include "vornargumentrefusal.h"

// Looked up under a UTF-8 name, not taken from the locale, so get_sys_string() reads its input as
// UTF-8 whatever the system setting.
QTextCodec* Plugin_exif::s_codec_sys = QTextCodec::codecForName("UTF8");
QTextCodec* Plugin_exif::s_codec_utf = QTextCodec::codecForName("UTF-8");

Plugin_exif::Plugin_exif(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("exif"));
    connect_msg(this);
}

QScriptValue Plugin_exif::install(QObject* scriptEngine)
{
    auto* engine = qobject_cast<QScriptEngine*>(scriptEngine);
    if (!engine) {
        emit s_msg("plugins/PluginExif/plugin_exif", 305, "install",
                   Plugin_base::tr("вызвать можно только как install(scriptEngine)  - отмена"), -1);
        return QScriptValue(false);
    }
    // The function lands on the object install() was called on, so a script must call it as a
    // method of the plug-in object; info() later insists on the same kind of this.
    QScriptValue self = engine->currentContext()->thisObject();
    self.setProperty(QStringLiteral("info"), engine->newFunction(info, 0), FuncWrapper::s_hiddenConst);
    return self;
}

QString Plugin_exif::get_sys_string(const QByteArray& bytes)
{
    // codecForName() can return null; the bytes are then used unconverted instead of dereferencing
    // a missing codec.
    QByteArray utf = s_codec_utf && s_codec_sys ? s_codec_utf->fromUnicode(s_codec_sys->toUnicode(bytes)) : bytes;
    const int end = utf.indexOf('\0');
    if (end >= 0)
        utf.truncate(end);
    return QString::fromUtf8(utf);
}

// named separates "no name given" from "an empty name given": an empty string sets it to true, so
// info() can report the two cases with different messages. A number or undefined has no path
// property and leaves it false.
QString Plugin_exif::fileNameOf(const QScriptValue& argument, bool* named)
{
    *named = true;
    if (argument.isString())
        return argument.toString();
    // A QFileInfo, or any object that carries the name the same way.
    const QScriptValue path = argument.isObject() ? argument.property(QStringLiteral("absoluteFilePath")) : QScriptValue();
    *named = path.isString();
    return *named ? path.toString() : QString();
}

// Takes an int, so a code without a case still yields a message, for example "code 1986".
QString Plugin_exif::parseError(int code)
{
    switch (code) {
    case ExifParser::NotJpeg: return tr("ожидается jpg");
    case ExifParser::NoExifSegment: return tr("не найден сегмент exif");
    case ExifParser::UnknownByteOrder: return tr("неизвестный формат exif");
    case ExifParser::CorruptExif: return tr("ошибка в exif");
    default: return QStringLiteral("code %1").arg(code);
    }
}

QScriptValue Plugin_exif::info(QScriptContext* context, QScriptEngine* engine)
{
    // info() is static and its function value can be copied to another object or called bare; then
    // this is no Plugin_exif and the call is refused.
    if (!qobject_cast<Plugin_exif*>(context->thisObject().toQObject()))
        return context->throwError(tr("потерян объект %1").arg(QStringLiteral("this: 'exif'")));
    const QString wrongArgument = tr("%1 может иметь значения %2").arg(QStringLiteral("info(img): img"),
                                                                        QStringLiteral("String, QFileInfo"));
    // Every failure of info() is a plain Error, the kind its callers catch.
    const VornArgumentRefusal refusal = VornArgumentRefusal(context).keepingKind(QScriptContext::UnknownError);
    if (context->argumentCount() < 1)
        return refusal.missing(wrongArgument);
    bool named = false;
    const QString name = fileNameOf(context->argument(0), &named);
    if (!named)
        return refusal.wrongType(wrongArgument);
    if (name.isEmpty())
        return context->throwError(tr("пустое имя файла не допустимо"));
    // Checked before opening, so that a missing file gets its own message, apart from one that
    // exists but cannot be opened.
    const QFileInfo entry(name);
    if (!entry.exists())
        return context->throwError(tr("не найден файл: %1").arg(name));
    QFile file(entry.absoluteFilePath());
    // A directory opens on Linux but reads nothing: refused the same way.
    if (entry.isDir() || !file.open(QIODevice::ReadOnly))
        return context->throwError(tr("ошибка открытия %0").replace(QLatin1String("%0"), name));
    // A new record for each call, so no value from an earlier file can show up in this tree.
    ExifInfo record;
    // The whole file is read into memory, since the parser works on bytes. An empty file is not
    // caught earlier and comes back as NotJpeg.
    const int result = ExifParser::parse(file.readAll(), &record);
    file.close();
    if (result != ExifParser::Parsed)
        return context->throwError(tr("ошибка парсинга EXIF: %1").arg(parseError(result)));
    return ExifTree::build(engine, record);
}
