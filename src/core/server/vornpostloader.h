#ifndef VORNPOSTLOADER_H
#define VORNPOSTLOADER_H

#include <QCoreApplication>
#include <QString>

#include <functional>

#include "vornxmlfile.h"

class QDomElement;
class QObject;
class VornPost;
class VornPostRegistry;
class VornSpecialFiles;

// Makes the posts of the main configuration, in its order: one per post
// element, from the element itself or from the first post element of the
// file its config attribute names. Posts are children of the owner; names
// are made unique through the registry.
class VornPostLoader
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    using Adopt = std::function<void(VornPost*)>;

    VornPostLoader(QObject* owner, VornSpecialFiles& specialFiles, VornPostRegistry& posts);

    // Hands each new post to adopt. False when a post's own file exists but
    // cannot be read or parsed: failure() tells which and why. A missing
    // file or one without a post element only skips its post.
    bool createPosts(const QDomElement& root, const QString& mainConfigPath, const Adopt& adopt);
    const VornXmlFile& failure() const { return m_failure; }

private:
    QString settleDefDirs(QDomElement element);
    bool createPostFromOwnFile(QDomElement element, const QString& dirs, const QString& postDir, const Adopt& adopt);

    QObject* m_owner;
    VornSpecialFiles& m_specialFiles;
    VornPostRegistry& m_posts;
    VornXmlFile m_failure;
};

#endif
