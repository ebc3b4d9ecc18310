/*
 * Turns the post elements of the main configuration into posts, one at a time and in document
 * order. Each element first gets its directory settled, since the post folder comes from it and a
 * plain config file name is joined to it. The settings then come from the element itself or from
 * the separate file it names. The name is corrected against the registry before the post is built,
 * so adopt has to append each post there for the next name check to see it.
 */
#include "vornpostloader.h"

#include <QDir>
#include <QFileInfo>
#include <QtXml/QDomElement>

#include "vornpost.h"
#include "vornpostregistry.h"
#include "vornserverlog.h"
#include "vornspecialfiles.h"
#include "vorntext.h"

namespace {

// Below this level a post's own file is named relative to the post folder.
constexpr int kFullPathLevel = 4;
constexpr int kDefaultDirsLevel = 4;

// Post elements that name a config file themselves are passed over, so one file does not lead on
// to another; null when none is left.
QDomElement firstOwnPostElement(const QDomDocument& doc)
{
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("post")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("post"))) {
        if (e.attribute(QStringLiteral("config")).isEmpty())
            return e;
    }
    return QDomElement();
}

} // namespace

VornPostLoader::VornPostLoader(QObject* owner, VornSpecialFiles& specialFiles, VornPostRegistry& posts)
    : m_owner(owner), m_specialFiles(specialFiles), m_posts(posts)
{
}

// QDomElement is a handle to a shared node: although the element comes by value, the attribute set
// here lands in the document itself.
QString VornPostLoader::settleDefDirs(QDomElement element)
{
    QString dirs = element.attribute(QStringLiteral("defDirs"));
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("stuff@");
        VLOG_OWNER(tr("пустой параметр defDirs в настройках поста. по умолчанию %1").arg(dirs), kDefaultDirsLevel);
    } else {
        dirs = VornText::withoutTrailingSlashes(dirs);
    }
    element.setAttribute(QStringLiteral("defDirs"), dirs);
    return dirs;
}

bool VornPostLoader::createPosts(const QDomElement& root, const QString& mainConfigPath, const Adopt& adopt)
{
    for (QDomElement element = root.firstChildElement(QStringLiteral("post")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("post"))) {
        vornLogSeparator(m_owner, QLatin1Char('*'));
        const QString dirs = settleDefDirs(element);
        const QString postDir = m_specialFiles.parse(dirs);
        if (!element.attribute(QStringLiteral("config")).isEmpty()) {
            if (!createPostFromOwnFile(element, dirs, postDir, adopt))
                return false;
            continue;
        }
        if (!m_posts.correctName(element))
            continue;
        adopt(new VornPost(m_owner, element, QDir(postDir), QDir(postDir).relativeFilePath(mainConfigPath)));
    }
    return true;
}

bool VornPostLoader::createPostFromOwnFile(QDomElement element, const QString& dirs, const QString& postDir,
                                           const Adopt& adopt)
{
    const QString written = element.attribute(QStringLiteral("config"));
    const QString name = written.contains(QLatin1Char('@')) ? written : dirs + QLatin1Char('/') + written;
    bool found = false;
    const QString path = m_specialFiles.parse(name, &found);
    const QString shown = logPasses(kFullPathLevel) ? path : QDir(postDir).relativeFilePath(name);
    if (!found || !QFileInfo(path).isFile()) {
        VLOG_OWNER(tr("невозможно открыть внешний файл настройки поста %1 - пост не создан, пропуск").arg(shown), -1);
        return true;
    }
    const VornXmlFile file = VornXmlFile::read(path);
    if (file.outcome() == VornXmlFile::Outcome::NotOpened)
        VLOG_OWNER(tr("невозможно открыть файл '%1' - выход").arg(written), -1);
    if (!file.parsed()) {
        // Kept for failure(); returning false ends createPosts, and the posts already adopted
        // stay.
        m_failure = file;
        return false;
    }
    QDomElement own = firstOwnPostElement(file.document());
    if (own.isNull()) {
        VLOG_OWNER(tr("не найдена секция 'post' в файле '%1' - пост не создан, пропуск").arg(shown), -1);
        return true;
    }
    // The directory settled in the main configuration replaces whatever defDirs the file itself
    // gives.
    own.setAttribute(QStringLiteral("defDirs"), dirs);
    if (!m_posts.correctName(own))
        return true;
    adopt(new VornPost(m_owner, own, QDir(postDir), QDir(postDir).relativeFilePath(path)));
    return true;
}
