/*
 * Resolves file names of the form word@path, where word is home or an entry of the configuration's
 * folders section, and reads, checks and fingerprints the files behind them. parseSpecialFileName
 * does the mapping; a name without @ that does not exist as given goes on to findSpecialFileName,
 * which tries the numbered include folders in order. The two call each other, but a name with @ is
 * never sent from the first back to the second, so the recursion ends. Results travel in the
 * return value and in the optional outputs ok, dt and realFileName.
 */
#include "vornserver.h"

#include "vorntext.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "vornlog.h"

namespace {

void setFound(bool* ok, QDateTime* dt, const QFileInfo& info)
{
    // The time is delivered only together with the flag: without ok, dt stays untouched here and
    // in setNotFound.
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

bool isAbsoluteFolder(const QString& folder)
{
    // An empty or relative folder fails this test. A colon in second place lets drive paths such
    // as C:/data through.
    return folder.startsWith(QLatin1Char('/')) || (folder.size() > 1 && folder.at(1) == QLatin1Char(':'));
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

// Returns the mapped path even if nothing exists there, so callers that need a real file must look
// at ok or test the path. An empty result means that the name could not be mapped at all.
QString VornServer::parseSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    if (logThreshold() > 5)
        VLOG(tr("взять имя файла %1").arg(sname), 5);
    // Both outputs start as not found, so the early returns below need not set them.
    setNotFound(ok, dt);
    if (sname.isEmpty())
        return QString();
    QString path;
    if (!sname.contains(QLatin1Char('@'))) {
        if (QFileInfo::exists(sname))
            path = QFileInfo(sname).absoluteFilePath();
        else
            return findSpecialFileName(sname, ok, dt, realFileName);
    } else if (isRegularFile(sname)) {
        // An existing file whose real name contains @ takes precedence over the folder mapping.
        path = sname;
    } else {
        const QStringList parts = sname.split(QLatin1Char('@'));
        // Exactly one @ is accepted; a name such as a@b@c gives an empty path.
        if (parts.size() != 2)
            return QString();
        const QString word = parts.at(0).trimmed();
        const QString folder = word.compare(QLatin1String("home"), Qt::CaseInsensitive) == 0
            ? homePath()
            : attribute(QStringLiteral("folders"), word);
        if (!isAbsoluteFolder(folder))
            return QString();
        // With the word stuff mapped to /srv/stuff, the name stuff@a/b.txt becomes
        // /srv/stuff/a/b.txt.
        path = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + parts.at(1).trimmed();
        // One replace pass is not enough for longer runs: /// first becomes // and only the second
        // pass leaves a single slash.
        while (path.contains(QLatin1String("//")))
            path.replace(QLatin1String("//"), QLatin1String("/"));
    }
    const QFileInfo info(path);
    setFound(ok, dt, info);
    // A directory is returned as it was built, so word@ with nothing behind it keeps its trailing
    // slash.
    if (info.isDir())
        return path;
    const QString result = info.absoluteFilePath().isEmpty() ? path : info.absoluteFilePath();
    // Filled only for an existing entry that is not a directory; otherwise the caller's string
    // keeps its old value.
    if (realFileName && isRegularFile(result))
        *realFileName = result;
    return result;
}

QString VornServer::findSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    if (logThreshold() > 5)
        VLOG(tr("найти файл %1").arg(sname), 5);
    if (sname.contains(QLatin1Char('@')) && specialFileNameExist(sname))
        return parseSpecialFileName(sname, ok, dt);
    // A missing or non-numeric count converts to 0, and then no folder is searched.
    const int count = attribute(QStringLiteral("folders"), QStringLiteral("inc_counts")).toInt();
    // Folders inc0, inc1 and so on are tried in number order, and the first hit wins, so a file in
    // an earlier folder hides one of the same name in a later one.
    for (int i = 0; i < count; ++i) {
        const QString folder = attribute(QStringLiteral("folders"), QStringLiteral("inc%1").arg(i));
        const QFileInfo info(folder + QLatin1Char('/') + sname);
        if (!info.exists())
            continue;
        setFound(ok, dt, info);
        // A directory is marked by a trailing slash, a file is not.
        const QString result = info.absoluteFilePath() + (info.isDir() ? QStringLiteral("/") : QString());
        if (logThreshold() > 5)
            VLOG((info.isDir() ? tr("найден каталог %1") : tr("найден файл %1")).arg(result), 5);
        if (realFileName)
            *realFileName = result;
        return result;
    }
    setNotFound(ok, dt);
    return QString();
}

bool VornServer::specialFileNameExist(const QString& sname, bool* ok, QDateTime* dt)
{
    if (logThreshold() > 5)
        VLOG(tr("проверить наличие файла %1").arg(sname), 5);
    const QString path = QFileInfo::exists(sname) ? sname : parseSpecialFileName(sname);
    const QFileInfo info(path);
    // Only a file counts as found. An existing directory gives false and leaves ok and dt at not
    // found.
    const bool found = !path.isEmpty() && info.isFile();
    if (found)
        setFound(ok, dt, info);
    else
        setNotFound(ok, dt);
    if (logThreshold() > 5)
        VLOG(tr("файл %1: %2").arg(found ? tr("найден") : tr("не найден"), sname), 5);
    return found;
}

bool VornServer::specialFileNameIsDir(const QString& sname)
{
    if (logThreshold() > 5)
        VLOG(tr("проверка на директорию %1").arg(sname), 5);
    const QString path = parseSpecialFileName(sname);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool VornServer::specialFileNameIsFile(const QString& sname)
{
    if (logThreshold() > 5)
        VLOG(tr("проверка на файл %1").arg(sname), 5);
    const QString path = parseSpecialFileName(sname);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Returns what follows the last dot, so a.tar.gz gives gz. Without a dot, a plain name counts as
// txt, while a name with @ gives an empty suffix.
QString VornServer::specialFileNameSuffix(const QString& sname)
{
    if (logThreshold() > 5)
        VLOG(tr("взять расширение файла %1").arg(sname), 5);
    const QString name = sname.contains(QLatin1Char('@')) ? QFileInfo(parseSpecialFileName(sname)).fileName() : sname;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        return name.mid(dot + 1);
    return sname.contains(QLatin1Char('@')) ? QString() : QStringLiteral("txt");
}

QString VornServer::findDefIndex(const QString& dir)
{
    if (logThreshold() > 5)
        VLOG(tr("поиск дефолтных файлов в каталоге:  %1").arg(dir), 5);
    QString base = dir.contains(QLatin1Char('@')) ? parseSpecialFileName(dir) : getAbsPath(dir, QString());
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The order of m_defFiles is the order of preference. The result is the bare file name, which
    // the caller has to join with the directory again.
    for (const QString& name : qAsConst(m_defFiles)) {
        if (!QFileInfo::exists(base + name))
            continue;
        if (logThreshold() > 5)
            VLOG(tr("найден:  %1").arg(base + name), 5);
        return name;
    }
    return QString();
}

// Returns the file's text. For a directory it reads the default file inside, and if there is none
// it returns sname itself with ok set to false. An empty string can mean an empty file or a
// failure, so only ok tells them apart.
QString VornServer::readSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    if (logThreshold() > 5)
        VLOG(tr("прочитать файл %1").arg(sname), 5);
    QString path = sname;
    if (!QFileInfo::exists(sname)) {
        path = findSpecialFileName(sname, ok, dt, realFileName);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            VLOG(tr("не найден файл '%1'").arg(logThreshold() > 5 && !path.isEmpty() ? path : sname), 0);
            return QString();
        }
    }
    if (QFileInfo(path).isDir()) {
        const QString index = findDefIndex(sname);
        if (index.isEmpty()) {
            setNotFound(ok, dt);
            return sname;
        }
        path = QDir(path).absoluteFilePath(index);
    }
    QFile file(path);
    // Set before opening, so the caller learns the path even when the open fails.
    if (realFileName)
        *realFileName = QFileInfo(path).absoluteFilePath();
    if (!file.open(QIODevice::ReadOnly)) {
        VLOG(logThreshold() < 6 ? tr("ошибка открытия файла %1").arg(sname)
                                : tr("ошибка открытия файла %1: '%2'").arg(sname, file.fileName()),
             -1);
        setNotFound(ok, dt);
        return QString();
    }
    setFound(ok, dt, QFileInfo(path));
    if (logThreshold() > 5)
        VLOG(tr("файл прочитан: %1").arg(sname), 5);
    return VornText::utf8UpToZero(file.readAll());
}

// On failure the error message itself is returned in place of the content, so the result alone
// does not show whether the file was read.
QString VornServer::includeSpecialFile(const QString& sname)
{
    if (logThreshold() > 5)
        VLOG(tr("включить файл %1").arg(sname), 5);
    bool found = false;
    const QString path = parseSpecialFileName(sname, &found);
    if (!found) {
        const QString text = tr("файл %1 не найден").arg(sname);
        VLOG(text, -1);
        return text;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text = logThreshold() < 6 ? tr("ошибка открытия файла %1").arg(sname)
                                                : tr("ошибка открытия файла %1: '%2'").arg(sname, file.fileName());
        VLOG(text, -1);
        return text;
    }
    if (logThreshold() > 5)
        VLOG(tr("файл прочитан: %1").arg(sname), 5);
    return VornText::utf8UpToZero(file.readAll());
}

bool VornServer::validateXML(const QString& xmlFileName, bool openEditor)
{
    const QString path = getAbsPath(xmlFileName, QString());
    if (path.isEmpty()) {
        VLOG(tr("не найден файл '%1'").arg(xmlFileName), -1);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VLOG(tr("невозможно открыть файл '%1' - выход").arg(xmlFileName), -1);
        return false;
    }
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    // Success means that the text parses as XML; no schema is checked.
    if (doc.setContent(VornText::utf8UpToZero(file.readAll()), &error, &line, &column))
        return true;
    // This flag governs the reporting of a syntax error: with it the error is logged and, in a GUI
    // application, shown in a dialog; without it the caller just gets false.
    if (openEditor) {
        const QString text = VornText::syntaxErrorText(VornText::shortFileName(file.fileName()), error, line, column, tr("выход"));
        VLOG(text, -1);
        if (isGuiApp())
            dialogCritical(text, QStringLiteral("Vorn"));
    }
    return false;
}

// Builds the tag from path and modification time without reading the content. It changes when the
// file is moved or its time stamp changes, down to the millisecond, and a rewrite that keeps both
// leaves it the same. A missing file gives an empty tag.
QString VornServer::eTag(const QString& fname)
{
    const QString path = fname.contains(QLatin1Char('@')) ? parseSpecialFileName(fname) : fname;
    const QFileInfo info(path);
    if (!info.exists() || (info.isDir() && !QFileInfo(info.absolutePath()).isDir()))
        return QString();
    const QString location = info.isDir() ? info.absolutePath() : info.absoluteFilePath();
    const QString text = QStringLiteral("%1:%2").arg(
        location, info.lastModified().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    return QString::fromLatin1(QCryptographicHash::hash(text.toLocal8Bit(), QCryptographicHash::Md4).toHex());
}
