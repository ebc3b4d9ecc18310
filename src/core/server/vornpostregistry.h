#ifndef VORNPOSTREGISTRY_H
#define VORNPOSTREGISTRY_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QDomElement;
class QObject;
class QVariant;
class VornPost;

// The server's posts in the order of the configuration. A post deleted
// behind the registry's back leaves a dead entry; every walk over the list
// drops those first, so after a walk a position names a live post, the same
// position its restart counter has.
class VornPostRegistry
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    enum class Order { Forward, Reverse };
    // Returns false to end the walk.
    using Visitor = std::function<bool(VornPost*)>;
    using NameCheck = std::function<bool(const QString&)>;

    // owner: the server, which the registry logs as. nameInUse (may be
    // empty): whether a name is taken outside the registry, so that free
    // names avoid it too.
    VornPostRegistry(QObject* owner, NameCheck nameInUse);

    // How often each post was restarted, kept across server objects.
    static QList<int>& restartCounters();

    // Visits the live posts; a post deleted during the walk is not visited.
    void forEachLive(Order order, const Visitor& visit);
    VornPost* firstLive();
    VornPost* livePostNamed(const QString& name);

    // Appends the post and counts a restart when its position had a post
    // before.
    void append(VornPost* post);
    // Drops the post's entry; false when it had none.
    bool take(VornPost* post);

    // Entries, dead ones included until the next walk.
    int count() const { return m_posts.size(); }
    // Empty for a position out of range or of a dead entry.
    QString nameAt(int position) const;
    // The longest post name, at least minimum long.
    int longestName(int minimum);

    bool anyLive();
    bool anyEvaluating();
    bool allStopped();
    bool nameTaken(const QString& name);

    // "<prefix>_<six hex digits>" taken by no post and no other name.
    QString freeName(const QString& prefix);
    // Makes the objectName of a post element a word name that no post has:
    // a missing name becomes post_<n>, a taken one a free name of its first
    // four letters. False when no free name is left.
    bool correctName(QDomElement element);

    // Hands data to the named live post, or to every live post when the
    // name is empty. False when a named post is not there.
    bool deliver(const QVariant& data, const QString& senderName, const QString& receiver);
    // The same for a message a post sent, logged with its script position;
    // a receiver that is not there is logged too.
    bool deliverFrom(VornPost* source, const QVariant& data, const QString& receiver);
    // The status of the named live post; of a post not there, the text that
    // says so and -1, logged.
    QString statusText(const QString& name);
    int statusCode(const QString& name);
    // Tells every live post that the system clock was set, now being the
    // time in effect.
    void announceClockSet(qint64 now);
    // Counts a restart of the named post; null when there is no such post.
    VornPost* countRestart(const QString& name);

    // Tells every running post to end, the last one first.
    void endAll();
    // Gives the posts until the process-wide timeout_end has passed since
    // the stop began to finish while events are processed; those still there
    // are then finished and deleted, the last one first, each name handed to
    // removed.
    void waitForEnd(const QElapsedTimer& since, const std::function<void(const QString&)>& removed);
    // Deletes the post once its script has returned.
    static void deleteWhenIdle(VornPost* post);

private:
    void dropDead();
    void logMessage(VornPost* source, const QString& receiver);
    QString logMissingPost(const QString& name);

    QObject* m_owner;
    NameCheck m_nameInUse;
    QList<QPointer<VornPost>> m_posts;
};

#endif
