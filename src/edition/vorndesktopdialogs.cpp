/*
 * Shows message boxes, file choosers and tray messages, and holds the script functions for dialogs
 * and tray messages. Both script entry points read the called function's own name and its texts
 * through readMessageArguments, then choose the icon by one letter of that name. They return the
 * this object on success, false when the desktop shell they need is absent, and throw a TypeError
 * on a bad call. Captions are completed from the VornServer found below the application, and the
 * caption code copes without one.
 */
#include "vorndesktopdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeType>
#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>

#include "funcwrapper.h"
#include "vorndesktopshell.h"
#include "vornmimetypes.h"
#include "vornserver.h"

namespace {

// Tray balloons always stay this long, whatever number a script passes.
constexpr int trayMessageMs = 2500;

// -1 marks a letter that names no dialog. M is absent because scriptDialog hands it to the shell
// before it asks for an icon.
int dialogIcon(QChar kind)
{
    switch (kind.unicode()) {
    case 'C': return VornDesktopDialogs::Critical;
    case 'I': return VornDesktopDialogs::Information;
    case 'N': return VornDesktopDialogs::NoIcon;
    case 'Q': return VornDesktopDialogs::Question;
    case 'W': return VornDesktopDialogs::Warning;
    default: return -1;
    }
}

int trayIcon(QChar kind)
{
    switch (kind.unicode()) {
    case 'C': return 3;
    case 'I': return 1;
    case 'M':
    case 'N': return 0;
    case 'W': return 2;
    default: return -1;
    }
}

QScriptValue unknownFunction(QScriptContext* context, const QString& function)
{
    return FuncWrapper::throwScript(context, QStringLiteral("unknown function %1()").arg(function),
                                    QScriptContext::TypeError);
}

} // namespace

bool VornDesktopDialogs::inGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The search goes by type and object name through the application's whole object tree, so the
// server must be named "server" and sit somewhere below the application.
VornServer* VornDesktopDialogs::findServer()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<VornServer*>(QStringLiteral("server")) : nullptr;
}

void VornDesktopDialogs::messageBox(int icon, const QString& text, const QString& title)
{
    // Qt allows widgets only in the GUI thread, so elsewhere this returns without showing a box;
    // scriptDialog checks first and throws instead.
    if (!inGuiThread())
        return;
    VornServer* server = findServer();
    // An empty title is replaced by the version text, then the post name is added in either case:
    // title "Done" and post "mail" give "Done: mail". Without a server the part after the colon
    // stays empty.
    QString caption = title.isEmpty() && server ? server->info(QStringLiteral("vorn_version")).toString() : title;
    caption += QStringLiteral(": ") + (server ? server->info(QStringLiteral("postName")).toString() : QString());
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    // On top, and still the dialog Qt makes it: its title, its close button.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setIcon(QMessageBox::Icon(icon));
    box.exec();
}

QString VornDesktopDialogs::chooserCaption(const QString& title, const char* what)
{
    // A given title is used as it is, without the post name that messageBox adds.
    if (!title.isEmpty())
        return title;
    // tr gets a variable here, so the callers mark their literals with QT_TR_NOOP for the
    // translation tools to find them.
    const QString translated = tr(what);
    VornServer* server = findServer();
    if (!server)
        return translated;
    return server->info(QStringLiteral("vorn_verFull")).toString() + QStringLiteral(": ")
        + server->info(QStringLiteral("postName")).toString() + QStringLiteral(": ") + translated;
}

QString VornDesktopDialogs::startFolder(const QString& defDir)
{
    return !defDir.isEmpty() && QDir(defDir).exists() ? defDir : QDir::homePath();
}

QString VornDesktopDialogs::existingDirectory(const QString& defDir, const QString& title)
{
    return QFileDialog::getExistingDirectory(nullptr, chooserCaption(title, QT_TR_NOOP("Выбрать папку")),
                                             startFolder(defDir),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

// Qt reads one filter as "description (patterns)" and takes the patterns of
// the last bracket only, so the parts' descriptions are joined in front of
// one bracket of all their patterns. Without a known type the filter is the
// bare patterns, which Qt splits at blanks.
QString VornDesktopDialogs::fileFilter(const QString& mask)
{
    QStringList descriptions;
    QStringList patterns;
    bool typed = false;
    for (const QString& part : mask.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const QMimeType type = VornMimeTypes::ofFile(name);
        // A type without patterns counts as unknown, since it would put nothing into the bracket
        // and the part would be lost from the filter.
        if (type.isValid() && !type.globPatterns().isEmpty()) {
            descriptions << type.comment();
            patterns << type.globPatterns();
            typed = true;
        } else {
            descriptions << name;
            patterns << name;
        }
    }
    if (patterns.isEmpty())
        return QStringLiteral("*.*");
    // Two names of one type, such as "a.png, b.png", bring in the same patterns twice.
    patterns.removeDuplicates();
    if (!typed)
        return patterns.join(QLatin1Char(' '));
    return descriptions.join(QStringLiteral(", ")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
        + QLatin1Char(')');
}

QString VornDesktopDialogs::openFileName(const QString& defDir, const QString& title, const QString& mask)
{
    return QFileDialog::getOpenFileName(nullptr, chooserCaption(title, QT_TR_NOOP("Выбрать файл")),
                                        startFolder(defDir), fileFilter(mask));
}

QScriptValue VornDesktopDialogs::refuseOutsideGuiThread(QScriptContext* context, const QString& function)
{
    return FuncWrapper::throwScript(context, tr("%1: окна открываются только в главном потоке").arg(function),
                                    QScriptContext::TypeError);
}

// On false throwScript has already been called on the context, so the caller must return at once.
// Arguments that are no strings are skipped, which is how the number in front of a tray message
// drops out.
bool VornDesktopDialogs::readMessageArguments(QScriptContext* context, const QString& usage, MessageArguments& out)
{
    out.function = context->callee().property(QStringLiteral("name")).toString();
    if (context->argumentCount() == 0) {
        FuncWrapper::throwScript(context, tr("%1: нет аргументов").arg(out.function), QScriptContext::TypeError);
        return false;
    }
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue argument = context->argument(i);
        if (!argument.isString())
            continue;
        if (out.message.isEmpty())
            out.message = argument.toString();
        else if (out.title.isEmpty())
            out.title = argument.toString();
    }
    if (out.message.isEmpty()) {
        FuncWrapper::throwScript(context, tr("использовать как %1").arg(usage.arg(out.function)),
                                 QScriptContext::TypeError);
        return false;
    }
    return true;
}

QScriptValue VornDesktopDialogs::scriptDialog(QScriptContext* context)
{
    MessageArguments args;
    if (!readMessageArguments(context, QStringLiteral("%1(msg)  or  %1(msg, title)"), args))
        return QScriptValue();
    // The kind is the seventh letter, as the C in dialogCritical, so a name needs at least seven.
    if (args.function.size() <= 6)
        return unknownFunction(context, args.function);
    const QChar kind = args.function.at(6);
    if (kind == QLatin1Char('M')) {
        VornDesktopShell* shell = VornDesktopShell::instance();
        if (!shell)
            return false;
        shell->dialogMessage(args.message, args.title);
        return context->thisObject();
    }
    const int icon = dialogIcon(kind);
    if (icon < 0)
        return unknownFunction(context, args.function);
    if (!inGuiThread())
        return refuseOutsideGuiThread(context, args.function);
    messageBox(icon, args.message, args.title);
    return context->thisObject();
}

QScriptValue VornDesktopDialogs::scriptTrayMessage(QScriptContext* context)
{
    // The shell is tested before the arguments, so without one even a call with no arguments gives
    // false and does not throw.
    VornDesktopShell* shell = VornDesktopShell::instance();
    if (!shell)
        return false;
    MessageArguments args;
    if (!readMessageArguments(context, QStringLiteral("%1(ms=[ > 500 ms], msg)  or  %1(ms=[ > 500 ms], msg, title)"),
                              args))
        return QScriptValue();
    if (args.function.size() <= 4)
        return unknownFunction(context, args.function);
    // The fifth letter picks the icon: trayWarning has W and gives 2, while trayMessage has M and
    // gives 0.
    const int icon = trayIcon(args.function.at(4));
    if (icon < 0)
        return unknownFunction(context, args.function);
    shell->trayMessage(icon, args.message, args.title, trayMessageMs);
    return context->thisObject();
}
