/*
 * Turns special file names into paths and tests, reads or describes the files behind them. parse()
 * is the centre: it resolves "word@path" through folderPath() and the configured folder prefix,
 * and hands a plain name that does not exist as given to find(), which walks the include folders.
 * The tests and readers build on these two and report through the optional ok and dt. Prefixes are
 * cached in the object for one configuration revision, so even a mere query can change its state.
 */
#include "vornspecialfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vornconfigdom.h"
#include "vornenvironment.h"
#include "vornserverlog.h"
#include "vorntext.h"

#include <sys/stat.h>

namespace {

// The steps of a lookup are logged from this level on.
constexpr int kTraceLevel = 6;

// Accepts the info of a missing file too: ok becomes false and dt invalid. parse() relies on this
// for paths it has only put together.
void setFound(bool* ok, QDateTime* dt, const QFileInfo& info)
{
    // Without ok, dt stays untouched as well, so a caller that wants the time must pass both.
    if (!ok)
        return;
    *ok = info.exists();
    if (dt)
        *dt = info.exists() ? info.lastModified() : QDateTime();
}

void setNotFound(bool* ok, QDateTime* dt)
{
    if (ok)
        *ok = false;
    if (ok && dt)
        *dt = QDateTime();
}

// Judges the text alone, without a look at the disk: "/srv" and "C:/data" pass, "data" and an
// empty string do not.
bool isAbsoluteFolder(const QString& folder)
{
    return folder.startsWith(QLatin1Char('/')) || (folder.size() > 1 && folder.at(1) == QLatin1Char(':'));
}

// One stat, where a QFileInfo asked twice would make two.
bool isRegularFile(const QString& path)
{
    struct stat status;
    // Whatever exists and is no directory passes, devices and pipes included. stat() follows
    // links, so a link to a folder fails.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

QString withSingleSlashes(QString path)
{
    // One pass can leave pairs behind, hence the loop: "a////b" becomes "a//b" and then "a/b".
    while (VornText::hasPair(path, QLatin1Char('/'), QLatin1Char('/')))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// A folder as the start of its paths, ending in its one slash; empty when
// the folder is not absolute.
QString prefixOf(const QString& folder)
{
    if (!isAbsoluteFolder(folder))
        return QString();
    return withSingleSlashes(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Only "." and ".." steps change an absolute path with single slashes.
QString absoluteFolderFile(const QString& path)
{
    // The pair "/." also occurs in hidden names such as "/srv/.cache"; those merely take the
    // slower way through QFileInfo. An empty path stays empty, since it means that the name gave
    // no path.
    if (path.startsWith(QLatin1Char('/')) && !VornText::hasPair(path, QLatin1Char('/'), QLatin1Char('.')))
        return path;
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

QString openErrorText(const QString& sname, const QFile& file)
{
    // include() returns this text to its caller, so the path on disk appears in it only when the
    // trace level is logged.
    return logPasses(kTraceLevel) ? VornSpecialFiles::tr("ошибка открытия файла %1: '%2'").arg(sname, file.fileName())
                                  : VornSpecialFiles::tr("ошибка открытия файла %1").arg(sname);
}

} // namespace

// The configuration is held by reference and must outlive this object.
VornSpecialFiles::VornSpecialFiles(QObject* owner, const VornConfigDom& config)
    : m_owner(owner), m_config(config)
{
}

// Asks the configuration on each call. folderPrefix() puts its cache in front, while find() reads
// the include folders directly from here.
QString VornSpecialFiles::folderAttribute(const QString& name) const
{
    return m_config.configAttribute(VornConfigDom::namePath({QStringLiteral("folders"), name}));
}

QString VornSpecialFiles::folderPrefix(const QString& word)
{
    // The home folder is no configuration value: asked every time.
    if (word.compare(QLatin1String("home"), Qt::CaseInsensitive) == 0)
        return prefixOf(QDir::homePath());
    // The cache holds for one revision only. It is emptied before the lookup, so a prefix from an
    // earlier configuration is not handed out after a change.
    if (m_prefixesRevision != m_config.revision()) {
        m_prefixes.clear();
        m_prefixesRevision = m_config.revision();
    }
    // Words are cached in the case they were written in, unlike "home", which is compared without
    // regard to case.
    const auto known = m_prefixes.constFind(word);
    if (known != m_prefixes.constEnd())
        return known.value();
    // Only the configuration's own folders are kept: a word that a request
    // made up costs a look each time, not room.
    const QString prefix = prefixOf(folderAttribute(word));
    // An empty prefix is not stored, so an unknown word is looked up again next time.
    if (!prefix.isEmpty())
        m_prefixes.insert(word, prefix);
    return prefix;
}

// The path that "word@path" names, single slashes; empty for a name with
// more than one '@' or a word without an absolute folder.
QString VornSpecialFiles::folderPath(const QString& sname)
{
    // The split is at the first '@': "www@css/a.css" gives the word "www" and the tail
    // "css/a.css". A second '@' remains in the tail, which the other overload refuses.
    const int at = sname.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : folderPath(sname.left(at), sname.mid(at + 1));
}

QString VornSpecialFiles::folderPath(const QString& word, const QString& tail)
{
    if (tail.contains(QLatin1Char('@')))
        return QString();
    const QString prefix = folderPrefix(word.trimmed());
    if (prefix.isEmpty())
        return QString();
    // The prefix ends in the one slash that a slash at the tail's start joins.
    const QString rest = withSingleSlashes(tail.trimmed());
    // With the prefix "/srv/www/", both "css/a.css" and "//css/a.css" end as "/srv/www/css/a.css".
    return prefix + (rest.startsWith(QLatin1Char('/')) ? rest.mid(1) : rest);
}

// Tries the readings of a name in a fixed order: a plain name as it stands, then in the include
// folders; a name with '@' first as a literal file on disk, then as "word@path". The path returned
// for the last reading need not exist, so callers must look at ok or test the path.
QString VornSpecialFiles::parse(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    VLOG_OWNER(tr("взять имя файла %1").arg(sname), kTraceLevel);
    // Cleared first, so that the early returns below already report a miss.
    setNotFound(ok, dt);
    if (sname.isEmpty())
        return QString();
    QString path;
    if (!sname.contains(QLatin1Char('@'))) {
        if (!QFileInfo::exists(sname))
            return find(sname, ok, dt, realFileName);
        path = QFileInfo(sname).absoluteFilePath();
    } else if (isRegularFile(sname)) {
        path = sname;
    } else {
        path = folderPath(sname);
        if (path.isEmpty())
            return QString();
    }
    const QFileInfo info(path);
    setFound(ok, dt, info);
    // A folder counts as found, but its path is returned as put together above and realFileName is
    // left alone.
    if (info.isDir())
        return path;
    const QString result = info.absoluteFilePath().isEmpty() ? path : info.absoluteFilePath();
    if (realFileName && isRegularFile(result))
        *realFileName = result;
    return result;
}

QString VornSpecialFiles::folderFile(const QString& word, const QString& tail)
{
    VLOG_OWNER(tr("взять имя файла %1").arg(word + QLatin1Char('@') + tail), kTraceLevel);
    return absoluteFolderFile(folderPath(word, tail));
}

QString VornSpecialFiles::find(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    VLOG_OWNER(tr("найти файл %1").arg(sname), kTraceLevel);
    // This does not recurse without end: parse() calls find() only for names without '@'. A name
    // with '@' that is no existing file goes on to the include folders as a whole.
    if (sname.contains(QLatin1Char('@')) && exists(sname))
        return parse(sname, ok, dt);
    // A missing or unreadable count converts to 0, and no folder is searched. A count of 2 tries
    // inc0 and then inc1, and the first hit wins.
    const int count = folderAttribute(QStringLiteral("inc_counts")).toInt();
    for (int i = 0; i < count; ++i) {
        const QFileInfo info(folderAttribute(QStringLiteral("inc%1").arg(i)) + QLatin1Char('/') + sname);
        if (!info.exists())
            continue;
        setFound(ok, dt, info);
        const QString result = info.absoluteFilePath() + (info.isDir() ? QStringLiteral("/") : QString());
        VLOG_OWNER((info.isDir() ? tr("найден каталог %1") : tr("найден файл %1")).arg(result), kTraceLevel);
        if (realFileName)
            *realFileName = result;
        return result;
    }
    setNotFound(ok, dt);
    return QString();
}

bool VornSpecialFiles::exists(const QString& sname, bool* ok, QDateTime* dt)
{
    VLOG_OWNER(tr("проверить наличие файла %1").arg(sname), kTraceLevel);
    // A plain name that is not on disk reaches the include folders through parse(). If the name is
    // a folder, it is not searched any further and the result is false.
    const QString path = QFileInfo::exists(sname) ? sname : parse(sname);
    const QFileInfo info(path);
    const bool found = !path.isEmpty() && info.isFile();
    if (found)
        setFound(ok, dt, info);
    else
        setNotFound(ok, dt);
    VLOG_OWNER(tr("файл %1: %2").arg(found ? tr("найден") : tr("не найден"), sname), kTraceLevel);
    return found;
}

bool VornSpecialFiles::isDir(const QString& sname)
{
    VLOG_OWNER(tr("проверка на директорию %1").arg(sname), kTraceLevel);
    const QString path = parse(sname);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool VornSpecialFiles::isFile(const QString& sname)
{
    VLOG_OWNER(tr("проверка на файл %1").arg(sname), kTraceLevel);
    const QString path = parse(sname);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString VornSpecialFiles::suffix(const QString& sname)
{
    VLOG_OWNER(tr("взять расширение файла %1").arg(sname), kTraceLevel);
    const bool special = sname.contains(QLatin1Char('@'));
    // A special name is resolved first, and the suffix comes from the file it leads to. Only the
    // part after the last dot counts: "a.tar.gz" gives "gz".
    const QString name = special ? QFileInfo(parse(sname)).fileName() : sname;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        return name.mid(dot + 1);
    return special ? QString() : QStringLiteral("txt");
}

// Returns the bare file name, not a path, so the caller has to join it to the folder, as read()
// does.
QString VornSpecialFiles::defaultIndex(const QString& dir)
{
    VLOG_OWNER(tr("поиск дефолтных файлов в каталоге:  %1").arg(dir), kTraceLevel);
    QString base = dir.contains(QLatin1Char('@')) ? parse(dir) : VornEnvironment::absolutePath(dir);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    for (const QString& name : qAsConst(m_defFiles)) {
        if (!QFileInfo::exists(base + name))
            continue;
        VLOG_OWNER(tr("найден:  %1").arg(base + name), kTraceLevel);
        return name;
    }
    return QString();
}

QString VornSpecialFiles::read(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    VLOG_OWNER(tr("прочитать файл %1").arg(sname), kTraceLevel);
    QString path = sname;
    if (!QFileInfo::exists(sname)) {
        // find() fills ok and dt for what it found; they are set anew below once the file to read
        // is settled.
        path = find(sname, ok, dt, realFileName);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            VLOG_OWNER(tr("не найден файл '%1'").arg(logPasses(kTraceLevel) && !path.isEmpty() ? path : sname), 0);
            return QString();
        }
    }
    if (QFileInfo(path).isDir()) {
        const QString index = defaultIndex(sname);
        if (index.isEmpty()) {
            setNotFound(ok, dt);
            return sname;
        }
        path = QDir(path).absoluteFilePath(index);
    }
    QFile file(path);
    // Set before the file is opened, so the caller learns the path even when reading fails.
    if (realFileName)
        *realFileName = QFileInfo(path).absoluteFilePath();
    if (!file.open(QIODevice::ReadOnly)) {
        VLOG_OWNER(openErrorText(sname, file), -1);
        setNotFound(ok, dt);
        return QString();
    }
    // For a folder this reports the time of its index file, not that of the folder.
    setFound(ok, dt, QFileInfo(path));
    VLOG_OWNER(tr("файл прочитан: %1").arg(sname), kTraceLevel);
    // The text ends at the first NUL byte, even if the file goes on.
    return VornText::utf8UpToZero(file.readAll());
}

QString VornSpecialFiles::include(const QString& sname)
{
    VLOG_OWNER(tr("включить файл %1").arg(sname), kTraceLevel);
    bool found = false;
    const QString path = parse(sname, &found);
    if (!found) {
        const QString text = tr("файл %1 не найден").arg(sname);
        VLOG_OWNER(text, -1);
        return text;
    }
    QFile file(path);
    // A folder gets past the check above, because parse() reports it as found. Opening it fails
    // here and yields the error text.
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = openErrorText(sname, file);
        VLOG_OWNER(text, -1);
        return text;
    }
    VLOG_OWNER(tr("файл прочитан: %1").arg(sname), kTraceLevel);
    return VornText::utf8UpToZero(file.readAll());
}

QString VornSpecialFiles::eTag(const QString& fname)
{
    const QString path = fname.contains(QLatin1Char('@')) ? parse(fname) : fname;
    const QFileInfo info(path);
    if (!info.exists() || (info.isDir() && !QFileInfo(info.absolutePath()).isDir()))
        return QString();
    const QString location = info.isDir() ? info.absolutePath() : info.absoluteFilePath();
    // The tag rests on place and time, not on content: a touched file gets a new tag, and so does
    // a moved one. The time includes milliseconds, so two saves within a second can differ.
    const QString text = QStringLiteral("%1:%2").arg(
        location, info.lastModified().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    // The 16 bytes of the digest become 32 hexadecimal digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toLocal8Bit(), QCryptographicHash::Md4).toHex());
}
