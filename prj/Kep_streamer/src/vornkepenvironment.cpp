/*
 * Prepares the process-wide state that the program and its children rely on: environment
 * variables, default locale, translators, current directory and application names. The program
 * directory is kept in one static string that starts empty, so setProgramDir has to run before
 * getAbsPath is given relative names and before setAppPath. List variables are split, stripped of
 * duplicates and joined again with the separator they came with, and each change is reported
 * through logVariable.
 */
#include "vornkepenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vornkepidentity.h"
#include "vornlog.h"
#include "vornversion.h"

namespace {

QString g_programDir;

const char* const localeHint = "en-US, ru-RU ...";
const char* const libraryCandidates[] = {"/lib64", "/usr/lib64", "/usr/local/lib64"};

// One semicolon anywhere makes the whole value a semicolon list; an empty value gets the colon.
QChar listSeparator(const QString& value)
{
    return value.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':');
}

QStringList listEntries(const QString& value, QChar separator)
{
    QStringList entries = value.split(separator, Qt::SkipEmptyParts);
    // The first occurrence is the one kept, so the search order survives.
    entries.removeDuplicates();
    return entries;
}

bool setVariable(const QString& name, const QString& value)
{
    return ::setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1) == 0;
}

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Checks the form alone: "ru-RU" passes, "ru" and "ru_RU" do not.
bool validLocaleName(const QString& name)
{
    return !name.isEmpty() && name.contains(QLatin1Char('-'));
}

QString localeMessage()
{
    return QCoreApplication::translate("VornKepEnvironment", "не верно указана имя локали") + QStringLiteral(": ")
        + QCoreApplication::translate("VornKepEnvironment", "Поддерживаемый формат %1").arg(QLatin1String(localeHint));
}

} // namespace

QString VornKepEnvironment::programDir()
{
    return g_programDir;
}

void VornKepEnvironment::setProgramDir(const QString& dir)
{
    // Stored as given, and setAppPath puts it into PATH unchanged.
    g_programDir = dir;
}

QString VornKepEnvironment::getAbsPath(const QString& name)
{
    // A leading slash or a colon as second character counts as absolute. With the program
    // directory /opt/app/bin, "../php" becomes /opt/app/bin/../php, which cleanPath shortens to
    // /opt/app/php.
    const bool absolute = name.startsWith(QLatin1Char('/')) || name.mid(1, 1) == QLatin1String(":");
    const QString result = QFileInfo(absolute ? name : g_programDir + QLatin1Char('/') + name).absoluteFilePath();
    if (logThreshold() > 5) {
        logMsg(nullptr, __FILE__, __LINE__, "getAbsPath", QStringLiteral("взять абсолютное имя:  %1").arg(name), LogVerbose);
        logMsg(nullptr, __FILE__, __LINE__, "getAbsPath", QStringLiteral("абсолютное имя:  %1").arg(result), LogVerbose);
    }
    return QDir::cleanPath(result);
}

QString VornKepEnvironment::envGet(const QString& name)
{
    // An unset variable gives a null string, which callers here treat like an empty one.
    return QString::fromLatin1(::getenv(name.toLocal8Bit().constData()));
}

// A failure is passed to the log whatever the threshold, with the text of errno, so nothing that
// may change errno should come between setting the variable and this call. A success is logged
// just above detailThreshold.
void VornKepEnvironment::logVariable(const QString& name, const QString& value, bool set, int detailThreshold)
{
    const char* pattern = "%1 переменная %2 (%3)";
    if (!set) {
        logMsg(nullptr, __FILE__, __LINE__, "envSet",
               QString::fromUtf8(pattern).arg(QStringLiteral("не установлена"), name, lastErrorText()), LogError);
    } else if (logThreshold() > detailThreshold) {
        logMsg(nullptr, __FILE__, __LINE__, "envSet",
               QString::fromUtf8(pattern).arg(QStringLiteral("установлена"), name, value), LogWarning);
    }
}

bool VornKepEnvironment::envSet(const QString& name, const QString& value)
{
    const bool set = setVariable(name, value);
    logVariable(name, value, set, 5);
    return set;
}

// Despite the name, the value goes to the front: adding /b to "/a:/b::/a" gives "/b:/a". An empty
// value merely tidies the list.
bool VornKepEnvironment::envAppend(const QString& name, const QString& value)
{
    const QString current = envGet(name);
    const QChar separator = listSeparator(current);
    QStringList entries = listEntries(current, separator);
    entries.removeAll(value);
    if (!value.isEmpty())
        entries.prepend(value);
    const QString joined = entries.join(separator);
    const bool set = setVariable(name, joined);
    logVariable(name, joined, set, 5);
    return set;
}

void VornKepEnvironment::setAppPath()
{
    const QString current = envGet(QStringLiteral("PATH"));
    const QChar separator = listSeparator(current);
    QStringList entries = listEntries(current, separator);
    for (const char* name : {"../php5", "../php"}) {
        // Each folder found is put in front of the previous one, so ../php ends up before ../php5,
        // and the program directory, added last, before both.
        const QString dir = getAbsPath(QLatin1String(name));
        if (isDir(dir))
            entries.prepend(dir);
    }
    entries.prepend(g_programDir);

    const QString pluginDir = getAbsPath(QStringLiteral("../" VORN_PLUGIN_SUBDIR));
    QStringList libraries{QDir::cleanPath(g_programDir + QStringLiteral("/../lib64"))};
    for (const char* candidate : libraryCandidates)
        libraries << QLatin1String(candidate);
    // Only folders that exist: a missing one is searched by the loader for
    // every library, and a later one made there would be picked up unasked.
    for (auto it = libraries.crbegin(); it != libraries.crend(); ++it) {
        // The list is walked backwards because envAppend prepends: the program's own lib64 is
        // handled last and so comes before the system folders.
        if (isDir(*it))
            envAppend(QStringLiteral("LD_LIBRARY_PATH"), *it);
    }
    // Added after the others, the plug-in folder is searched first.
    if (isDir(pluginDir))
        envAppend(QStringLiteral("LD_LIBRARY_PATH"), pluginDir);

    // A folder that PATH already held now stands twice; its new place at the front is kept and the
    // old one dropped.
    entries.removeDuplicates();
    const QString joined = entries.join(separator);
    // The variable is set while the arguments are evaluated, so this line does more than log.
    logVariable(QStringLiteral("PATH"), joined, setVariable(QStringLiteral("PATH"), joined), 4);
}

void VornKepEnvironment::setLocale(QObject* sender, const QString& name)
{
    if (validLocaleName(name)) {
        QLocale::setDefault(QLocale(name));
        return;
    }
    logMsg(sender, __FILE__, __LINE__, "setLocale", localeMessage(), LogError);
    // A malformed name still changes the default, to ru-RU. It affects default-constructed QLocale
    // objects, not QLocale::system(), which installTranslator uses for an empty locale.
    QLocale::setDefault(QLocale(QStringLiteral("ru-RU")));
}

void VornKepEnvironment::installTranslator(QObject* parent, const QString& name, const QString& locale)
{
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString file = name + QLatin1Char('_') + (locale.isEmpty() ? QLocale::system().name() : locale)
        + QStringLiteral(".qm");
    auto* translator = new QTranslator(parent);
    // QTranslator tries shorter names when the file is missing, so a request for name_ru_RU.qm can
    // be met by name_ru.qm; the log still shows the requested name.
    const bool loaded = translator->load(file, dir);
    QCoreApplication::installTranslator(translator);
    const int threshold = logThreshold();
    if (threshold <= 4)
        return;
    const QString outcome = loaded ? QStringLiteral("успешно") : QStringLiteral("с ошибкой");
    const bool collapse = parent != QCoreApplication::instance();
    // Threshold 5 logs the file name alone, higher ones the folder too.
    const QString text = threshold == 5
        ? QStringLiteral("%1 %2 %3 %4").arg(QStringLiteral("установка файла трансляции"), file,
                                             QStringLiteral("завершилась"), outcome)
        : QStringLiteral("%1 %2/%3 %4 %5").arg(QStringLiteral("установка файла трансляции"), dir, file,
                                                QStringLiteral("завершилась"), outcome);
    const int level = !loaded ? -1 : threshold == 5 ? 0 : 5;
    logMsg(parent, __FILE__, __LINE__, "installTranslator", text, level, collapse);
}

bool VornKepEnvironment::setCurrentDir(QObject* sender, const QString& dir)
{
    QDir().mkpath(dir);
    const QString absolute = QFileInfo(dir).absoluteFilePath();
    // The result of mkpath is not needed: a folder that could not be made can't be entered either,
    // and this call reports that. A relative dir is resolved against the current directory, not
    // the program's.
    const bool changed = QDir::setCurrent(absolute);
    if (!changed)
        logMsg(sender, __FILE__, __LINE__, "setCurrentDir",
               QStringLiteral("Не создана директория для записи файлов '%1'").arg(absolute), LogFailure);
    return changed;
}

void VornKepEnvironment::setApplicationIdentity()
{
    QCoreApplication* app = QCoreApplication::instance();
    // The names below are static and can be set before the application object exists; the object
    // name can't.
    if (app)
        app->setObjectName(QStringLiteral("Vorn"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(VORN_KEP_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Vorn2"));
    QCoreApplication::setApplicationName(QStringLiteral(VORN_KEP_PROGRAM));
}

bool VornKepEnvironment::makePath(const QString& path)
{
    // mkpath also succeeds when the folder already exists.
    return !path.isEmpty() && QDir().mkpath(path);
}

bool VornKepEnvironment::isDir(const QString& path)
{
    const bool dir = !path.isEmpty() && QFileInfo(path).isDir();
    if (logThreshold() > 7)
        logMsg(nullptr, __FILE__, __LINE__, "isDir",
               QStringLiteral("%1 %2").arg(path, dir ? QStringLiteral("true") : QStringLiteral("false")), LogWarning);
    return dir;
}
