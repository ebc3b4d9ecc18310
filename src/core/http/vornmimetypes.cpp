#include "vornmimetypes.h"

#include <QDateTime>
#include <QHash>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

#include <sys/stat.h>

#include "vorntext.h"

namespace {

const char s_textType[] = "text/plain";
// Widths of the suffix and comment columns of the type table.
const int s_suffixColumn = 52;
const int s_commentColumn = 57;
const int s_contentTypeField = 12;
const int s_contentTypeValue = 13;

void insertList(QVariantMap& map, const char* key, const QStringList& list)
{
    if (!list.isEmpty())
        map.insert(QString::fromLatin1(key), list);
}

// What the answers of a thread found for one absolute path.
struct AnswerFileType
{
    QMimeType type;
    // Several patterns or none match the name: the type was read from the
    // file of this size and time.
    bool byContent = false;
    qint64 size = -1;
    timespec modified = {0, 0};

    bool holdsFor(qint64 fileSize, const timespec& fileModified) const
    {
        return size == fileSize && modified.tv_sec == fileModified.tv_sec && modified.tv_nsec == fileModified.tv_nsec;
    }
};

// The database matches a name against all its patterns, and reads the file
// where several or none match; both take longer than the rest of a small
// file's answer. A name that one pattern alone matches has that type
// whatever the file holds; a type found from the content is kept for the
// path as long as the file's size and time stay.
AnswerFileType& keptAnswerType(const QString& absolutePath)
{
    thread_local QHash<QString, AnswerFileType> kept;
    const int s_keptPaths = 512;
    auto found = kept.find(absolutePath);
    if (found != kept.end())
        return *found;
    if (kept.size() >= s_keptPaths)
        kept.clear();
    const QString name = absolutePath.mid(absolutePath.lastIndexOf(QLatin1Char('/')) + 1);
    const QList<QMimeType> candidates = VornMimeTypes::database().mimeTypesForFileName(name);
    AnswerFileType byName;
    byName.byContent = candidates.size() != 1;
    if (!byName.byContent)
        byName.type = candidates.first();
    return *kept.insert(absolutePath, byName);
}

}  // namespace

QMimeDatabase& VornMimeTypes::database()
{
    static QMimeDatabase shared;
    return shared;
}

QMimeType VornMimeTypes::ofFile(const QString& fileName)
{
    // A filter pattern of the file dialog names no file: its suffix decides.
    if (fileName.startsWith(QLatin1String("*.")) && fileName.count(QLatin1Char('*')) == 1)
        return database().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return database().mimeTypeForFile(QFileInfo(fileName));
}

QMimeType VornMimeTypes::ofAnswerFile(const QString& absolutePath, qint64 size, const timespec& modified)
{
    AnswerFileType& kept = keptAnswerType(absolutePath);
    if (kept.byContent && !kept.holdsFor(size, modified)) {
        kept.type = database().mimeTypeForFile(QFileInfo(absolutePath));
        kept.size = size;
        kept.modified = modified;
    }
    return kept.type;
}

// Only a type read from the content needs the file's status.
QMimeType VornMimeTypes::ofAnswerFile(const QString& absolutePath)
{
    const AnswerFileType& kept = keptAnswerType(absolutePath);
    if (!kept.byContent)
        return kept.type;
    struct stat status;
    if (::stat(QFile::encodeName(absolutePath).constData(), &status) != 0)
        return database().mimeTypeForFile(QFileInfo(absolutePath));
    return ofAnswerFile(absolutePath, qint64(status.st_size), status.st_mtim);
}

QString VornMimeTypes::describe(const QMimeType& type)
{
    return QStringLiteral("'%1' - %2").arg(type.name(), type.comment());
}

// Asking the database walks the type's parents under its lock; the answer
// for a type's name never changes while the process runs.
bool VornMimeTypes::isTextType(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    thread_local QHash<QString, bool> kept;
    const QString name = type.name();
    const auto found = kept.constFind(name);
    if (found != kept.constEnd())
        return found.value();
    const bool text = type.inherits(QLatin1String(s_textType));
    kept.insert(name, text);
    return text;
}

QVariant VornMimeTypes::typeInfo(const QMimeType& type, QVariantMap map)
{
    map.insert(QStringLiteral("name"), type.name());
    map.insert(QStringLiteral("comment"), type.comment());
    map.insert(QStringLiteral("isText"), type.inherits(QLatin1String(s_textType)));
    map.insert(QStringLiteral("iconName"), type.iconName());
    map.insert(QStringLiteral("genericIconName"), type.genericIconName());
    map.insert(QStringLiteral("preferredSuffix"), type.preferredSuffix());
    map.insert(QStringLiteral("filterString"), type.filterString());
    insertList(map, "parentMimeTypes", type.parentMimeTypes());
    insertList(map, "allAncestors", type.allAncestors());
    insertList(map, "globPatterns", type.globPatterns());
    insertList(map, "suffixes", type.suffixes());
    insertList(map, "aliases", type.aliases());
    QString accept = QLatin1Char('.') + type.preferredSuffix() + QLatin1Char(',') + type.name();
    if (!type.aliases().isEmpty())
        accept += QLatin1Char(',') + type.aliases().join(QLatin1Char(','));
    map.insert(QStringLiteral("accept"), accept);
    return map;
}

QVariant VornMimeTypes::fileInfo(const QString& fileName)
{
    const QFileInfo info(fileName);
    QVariantMap map;
    if (info.exists()) {
        map.insert(QStringLiteral("fileName"), info.fileName());
        map.insert(QStringLiteral("lastModified"), info.lastModified());
        map.insert(QStringLiteral("size"), info.size());
    }
    return typeInfo(ofFile(fileName), map);
}

bool VornMimeTypes::isText(const QString& fileName)
{
    const QStringList parents = ofFile(fileName).parentMimeTypes();
    return !parents.isEmpty() && parents.first().startsWith(QLatin1String("text/"));
}

QVariant VornMimeTypes::all(const QString& ext)
{
    const QList<QMimeType> types = database().allMimeTypes();
    if (!ext.isEmpty()) {
        for (const QMimeType& type : types) {
            if (type.preferredSuffix().compare(ext, Qt::CaseInsensitive) == 0)
                return typeInfo(type, QVariantMap());
        }
        return false;
    }
    QVariantMap bySuffix;
    for (const QMimeType& type : types) {
        const QStringList suffixes = type.suffixes();
        if (suffixes.isEmpty())
            continue;
        const QVariant info = typeInfo(type, QVariantMap());
        for (const QString& suffix : suffixes)
            bySuffix.insert(suffix, info);
    }
    return bySuffix;
}

QStringList VornMimeTypes::table()
{
    QStringList lines;
    const QList<QMimeType> types = database().allMimeTypes();
    for (const QMimeType& type : types) {
        const QStringList suffixes = type.suffixes();
        if (!suffixes.isEmpty())
            lines << suffixes.join(QStringLiteral(", ")).leftJustified(s_suffixColumn)
                         + type.comment().leftJustified(s_commentColumn) + type.name();
    }
    // By the first character alone, as a signed byte of the local encoding.
    const auto firstByte = [](const QString& line) { return qint8(line.left(1).toLocal8Bit().at(0)); };
    std::stable_sort(lines.begin(), lines.end(),
                     [&firstByte](const QString& a, const QString& b) { return firstByte(a) < firstByte(b); });
    return lines;
}

bool VornMimeTypes::isTextContent(const Answer& answer, QString* reason)
{
    // The head is read once: its line decides first and last.
    const QString line = contentTypeLine(answer.head);
    const QString type = typeOfLine(line);
    const QString major = majorOf(type);
    // What looks like text but is said to be an image stays as it is.
    if (major.startsWith(QLatin1String("image")))
        return false;
    if (answer.fileSuffix != QLatin1String("php")) {
        if (isTextType(database().mimeTypeForFileNameAndData(answer.fileName, answer.body)))
            return true;
        if (isTextType(answer.recorded))
            return true;
    }
    return isTextHead(line, type, major, reason);
}

// The first Content-Type line before the head's blank line; null without one.
QString VornMimeTypes::contentTypeLine(const QByteArray& head)
{
    const QStringList lines = VornText::utf8UpToZero(head).trimmed().split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.isEmpty())
            break;
        if (line.left(s_contentTypeField).toLower() == QLatin1String("content-type"))
            return line;
    }
    return QString();
}

QString VornMimeTypes::typeOfLine(const QString& line)
{
    const QString value = line.mid(s_contentTypeValue);
    return value.left(value.indexOf(QLatin1Char(';'))).trimmed().toLower();
}

QString VornMimeTypes::majorOf(const QString& type)
{
    return type.left(type.indexOf(QLatin1Char('/'))).trimmed();
}

bool VornMimeTypes::isTextHead(const QString& line, const QString& type, const QString& major, QString* reason)
{
    if (line.isNull()) {
        *reason = QStringLiteral("Content-Type не указан");
        return false;
    }
    if (isTextType(database().mimeTypeForName(type)))
        return true;
    for (const char* word : {"text", "xml", "script", "json"}) {
        if (major.startsWith(QLatin1String(word)))
            return true;
    }
    if (!major.startsWith(QLatin1String("image")))
        *reason = QStringLiteral("это не текстовый контент: %1").arg(line);
    return false;
}
