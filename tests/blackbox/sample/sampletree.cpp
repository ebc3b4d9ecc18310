/*
 * Prepares a scratch installation from the staged one. prepare() copies the plug-ins, edits the
 * staged configuration in memory, copies the static files and scripts, and hands the configuration
 * to the service tree last. Any step that fails ends it with false, before the configuration is
 * set. Serving comes after that, and json() then asks the running service.
 */
#include "sampletree.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>

namespace {

// Returns the first post with this objectName, at any depth, or a null element, which the caller
// takes as a failure.
QDomElement postElement(const QDomDocument& document, const QString& name)
{
    const QDomNodeList posts = document.documentElement().elementsByTagName(QStringLiteral("post"));
    for (int i = 0; i < posts.size(); ++i) {
        const QDomElement post = posts.at(i).toElement();
        if (post.attribute(QStringLiteral("objectName")) == name)
            return post;
    }
    return QDomElement();
}

// Only attributes the staged configuration has: a misspelt name would
// otherwise leave the post on its default unnoticed.
bool applyPostSettings(const QDomElement& post, const SampleTree::Settings& settings)
{
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QStringList path = it.key().split(QLatin1Char('/'));
        // The key "controller/pollMs" gives the child element "controller" and its attribute
        // "pollMs". A key without a slash has an empty attribute name and is refused.
        QDomElement element = post.firstChildElement(path.value(0));
        if (element.isNull() || !element.hasAttribute(path.value(1)))
            return false;
        element.setAttribute(path.value(1), it.value());
    }
    return true;
}

} // namespace

bool SampleTree::prepare(const QMap<QString, Settings>& settingsByPost)
{
    if (!m_tree.isReady() || !m_tree.install().copyPlugins())
        return false;
    m_root = m_tree.install().root() + QLatin1Char('/');
    QFile staged(QStringLiteral(VORN_STAGE_DIR "/etc/vorn.xml"));
    if (!staged.open(QIODevice::ReadOnly))
        return false;
    QByteArray config = staged.readAll();
    if (!applySettings(config, settingsByPost) || !copyStaged(QStringLiteral("stat"))
        || !copyStaged(QStringLiteral("stuff")))
        return false;
    m_tree.useConfig(config);
    return true;
}

bool SampleTree::copyStaged(const QString& folder)
{
    const QDir stage(QStringLiteral(VORN_STAGE_DIR));
    QDirIterator files(stage.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // The path relative to the stage keeps the folder: stat/a/b.html under the stage becomes
        // stat/a/b.html in the scratch tree.
        if (!file.open(QIODevice::ReadOnly) || !m_tree.install().writeFile(stage.relativeFilePath(file.fileName()),
                                                                          file.readAll()))
            return false;
    }
    return true;
}

bool SampleTree::applySettings(QByteArray& config, const QMap<QString, Settings>& settingsByPost) const
{
    QDomDocument document;
    if (!document.setContent(config))
        return false;
    QDomElement server = document.documentElement().firstChildElement(QStringLiteral("server"));
    // Unlike the posts' settings, these are not checked against the staged configuration, so an
    // attribute it lacks is added.
    for (auto it = m_serverAttributes.cbegin(); it != m_serverAttributes.cend(); ++it)
        server.setAttribute(it.key(), it.value());
    for (auto it = settingsByPost.cbegin(); it != settingsByPost.cend(); ++it) {
        // QDom elements are handles to shared nodes, so changes made through this one show up in
        // the document written out below.
        const QDomElement post = postElement(document, it.key());
        if (post.isNull() || !applyPostSettings(post, it.value()))
            return false;
    }
    // Written only once every setting has been applied; on failure the caller's bytes stay as they
    // were.
    config = document.toByteArray();
    return true;
}

QJsonDocument SampleTree::json(const QString& target)
{
    return QJsonDocument::fromJson(ServiceTree::bodyOf(m_tree.get(target)));
}
