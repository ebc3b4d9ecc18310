/*
 * Turns the post elements of the server's configuration into VornPost objects. createPosts walks
 * the elements; each one either describes its post in place or names a separate file in its config
 * attribute, and both ways end in registerPost, which connects the signals and appends to m_posts.
 * corrName has to run before construction, because the post is built from the element whose name
 * it settles. initPosts acts only on posts already in the list.
 */
#include "vornserver.h"

#include "vorntext.h"

#include <QFile>
#include <QFileInfo>

#include "vornlog.h"
#include "vornstatus.h"
#include "vornpost.h"

namespace {

QDomElement firstOwnPostElement(const QDomDocument& doc)
{
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("post")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("post"))) {
        // An element that itself points to another file is passed over, so references are not
        // followed from file to file.
        if (e.attribute(QStringLiteral("config")).isEmpty())
            return e;
    }
    return QDomElement();
}

} // namespace

QString VornServer::settleDefDirs(QDomElement element)
{
    QString dirs = element.attribute(QStringLiteral("defDirs"));
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("stuff@");
        if (logThreshold() > 3)
            VLOG(tr("пустой параметр defDirs в настройках поста. по умолчанию %1").arg(dirs), 0);
    } else {
        dirs = VornText::withoutTrailingSlashes(dirs);
    }
    // QDomElement shares its node with the document, so the caller's element gets the settled
    // value although it was passed by value.
    element.setAttribute(QStringLiteral("defDirs"), dirs);
    return dirs;
}

bool VornServer::createPosts()
{
    const QDomElement root = m_config.document().documentElement();
    for (QDomElement element = root.firstChildElement(QStringLiteral("post")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("post"))) {
        logSeparator(QLatin1Char('*'));
        const QString dirs = settleDefDirs(element);
        const QString postDir = parseSpecialFileName(dirs);
        if (!element.attribute(QStringLiteral("config")).isEmpty()) {
            if (!createPostFromOwnFile(element, dirs, postDir))
                return false;
            continue;
        }
        if (!corrName(element))
            continue;
        const QString configPath = QDir::current().absoluteFilePath(m_cfgFile);
        registerPost(new VornPost(this, element, QDir(postDir), QDir(postDir).relativeFilePath(configPath)));
    }
    return true;
}

// True means go on with the next element, even when this post was skipped because its file or its
// post section is missing; false makes createPosts stop at once. A file that exists but cannot be
// opened also sets the server to Stopped.
bool VornServer::createPostFromOwnFile(QDomElement element, const QString& dirs, const QString& postDir)
{
    const QString written = element.attribute(QStringLiteral("config"));
    // A name without @ is taken relative to the default directory: with dirs stuff@ the value
    // a.xml becomes stuff@/a.xml. parseSpecialFileName collapses any doubled slash this produces.
    const QString name = written.contains(QLatin1Char('@')) ? written : dirs + QLatin1Char('/') + written;
    bool found = false;
    const QString path = parseSpecialFileName(name, &found);
    const QString shown = logThreshold() < 4 ? QDir(postDir).relativeFilePath(name) : path;
    if (!found || !QFileInfo(path).isFile()) {
        VLOG(tr("невозможно открыть внешний файл настройки поста %1 - пост не создан, пропуск").arg(shown), -1);
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VLOG(tr("невозможно открыть файл '%1' - выход").arg(written), -1);
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (!doc.setContent(VornText::utf8UpToZero(file.readAll()), &error, &line, &column))
        return failSyntax(path, error, line, column);
    QDomElement own = firstOwnPostElement(doc);
    if (own.isNull()) {
        VLOG(tr("не найдена секция 'post' в файле '%1' - пост не создан, пропуск").arg(shown), -1);
        return true;
    }
    // The directories settled from the main configuration replace whatever the separate file says.
    own.setAttribute(QStringLiteral("defDirs"), dirs);
    if (!corrName(own))
        return true;
    registerPost(new VornPost(this, own, QDir(postDir), QDir(postDir).relativeFilePath(path)));
    return true;
}

void VornServer::registerPost(VornPost* post)
{
    connect(post, &QObject::destroyed, this, &VornServer::del);
    emit sig_post_add(post->objectName());
    if (gui())
        connectGuiSignals(post);
    connect(post, &VornPost::signalFinished, this, &VornServer::postFinished);
    connect(post, &VornPost::sig_status, this, &VornServer::sl_status);
    connect(post, &VornPost::mess_toServer, this, &VornServer::mess_fromPost);
    m_posts.append(post);

    QList<int>& counters = postRestartCounters();
    // While there are fewer counters than posts, the new post gets a fresh one at 0. Otherwise it
    // counts as a restart: the post was appended last, so position is the number of live posts
    // before it. With two live posts ahead and three counters, counters[2] goes up.
    if (counters.size() < m_posts.size()) {
        counters.append(0);
        return;
    }
    int position = 0;
    for (int i = 0; i < m_posts.size(); ++i) {
        if (m_posts.at(i) == post)
            break;
        if (m_posts.at(i))
            ++position;
    }
    if (position < counters.size())
        ++counters[position];
}

void VornServer::initPosts()
{
    for (int i = 0; i < m_posts.size();) {
        // No step forward here: the dead entry was removed and the next one has moved into its
        // place.
        if (!livePostAt(i))
            continue;
        QPointer<VornPost> post = m_posts.at(i);
        post->init();
        ++i;
    }
}
