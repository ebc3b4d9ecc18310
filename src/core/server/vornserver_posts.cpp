/*
 * Looks up, names, stops, deletes and messages the server's posts. m_posts holds guarded pointers
 * that turn null when a post is destroyed elsewhere, and the loops that go through livePostAt drop
 * such entries as they meet them. In a stop, allPostEnd asks the initialized posts to end,
 * waitPostsEnding then runs the event loop so that postFinished can take them out one by one, and
 * whatever is left at the timeout is removed by force. A post leaves the list before it is handed
 * to deletePost, which may put the deletion off.
 */
#include "vornserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornstatus.h"
#include "vornpost.h"
#include "vornfreename.h"

namespace {

// genName draws from 12 bits: the names of one prefix run out after 4096.
constexpr quint32 kNameSpace = 0x1000;
constexpr int kMinNameWidth = 11;
constexpr int kDeleteRetryMs = 10;

} // namespace

// Tells whether entry i is a live post and removes it if it is dead, so the same index may mean
// another post afterwards. Forward loops therefore advance only on true, while backward loops can
// step on regardless, since a removal shifts only entries already visited. An index past the end
// gives false, which covers a list that shrinks during a loop.
bool VornServer::livePostAt(int i)
{
    if (i < 0 || i >= m_posts.size())
        return false;
    if (m_posts.at(i))
        return true;
    m_posts.removeAt(i);
    return false;
}

bool VornServer::anyLivePost()
{
    // Each pass either returns or shortens the list, so the loop ends without an increment.
    for (int i = 0; i < m_posts.size();) {
        if (livePostAt(i))
            return true;
    }
    return false;
}

bool VornServer::containsChild(const QString& name)
{
    for (QObject* child : children()) {
        if (child->objectName() == name)
            return true;
    }
    return false;
}

bool VornServer::postNameTaken(const QString& name)
{
    for (int i = 0; i < m_posts.size();) {
        if (!livePostAt(i))
            continue;
        if (m_posts.at(i)->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
        ++i;
    }
    return false;
}

QString VornServer::genName(const QString& prefix)
{
    // A candidate has to be free among the server's child objects, compared exactly, and among the
    // posts, compared without regard to case.
    const QString name = vornFreeName(prefix, kNameSpace, kNameSpace, [this](const QString& candidate) {
        return containsChild(candidate) || postNameTaken(candidate);
    });
    if (name.isEmpty())
        VLOG(tr("нет свободного имени с префиксом '%1'").arg(prefix), -1);
    return name;
}

// Makes the element's objectName well formed and unique, and writes it back into the shared DOM
// node. False means that no free name was found, and the callers then skip the post.
bool VornServer::corrName(QDomElement element)
{
    static const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = element.attribute(QStringLiteral("objectName"));
    if (name.isEmpty())
        name = QStringLiteral("post_%1").arg(m_posts.size() + 1);
    // A run of non-word characters becomes a single underscore, and Unicode letters count as word
    // characters: "a - b" turns into a_b.
    name.replace(nonWord, QStringLiteral("_"));
    if (postNameTaken(name)) {
        // Only the first four characters carry over: a second Report_main gets a name generated
        // from the prefix repo.
        const QString renamed = genName(name.left(4).toLower());
        if (renamed.isEmpty())
            return false;
        VLOG(tr("пост с именем '%1' уже существует, будет переименован в '%2'").arg(name, renamed), 0);
        name = renamed;
    }
    element.setAttribute(QStringLiteral("objectName"), name);
    return true;
}

bool VornServer::postExist(const QString& postName)
{
    for (int i = m_posts.size() - 1; i >= 0; --i) {
        if (livePostAt(i) && m_posts.at(i)->objectName() == postName)
            return true;
    }
    return false;
}

QString VornServer::postName(int num)
{
    // Dead entries are left in place here, so asking for a name does not shift the numbers of the
    // other posts.
    if (num < 0 || num >= m_posts.size() || !m_posts.at(num))
        return QString();
    return m_posts.at(num)->objectName();
}

VornPost* VornServer::postByName(const QString& name)
{
    for (int i = 0; i < m_posts.size();) {
        if (!livePostAt(i))
            continue;
        if (m_posts.at(i)->objectName() == name)
            return m_posts.at(i);
        ++i;
    }
    // An unknown name falls back to the first post; null is returned only for an empty list. The
    // loop has dropped the dead entries by now, so first() is live.
    return m_posts.isEmpty() ? nullptr : m_posts.first().data();
}

bool VornServer::postsEvaluating()
{
    for (int i = m_posts.size() - 1; i >= 0; --i) {
        if (livePostAt(i) && m_posts.at(i)->isEvaluating())
            return true;
    }
    return false;
}

int VornServer::statusInt(const QString& postName)
{
    for (int i = 0; i < m_posts.size(); ++i) {
        if (m_posts.at(i) && m_posts.at(i)->objectName() == postName)
            return m_posts.at(i)->statusInt();
    }
    VLOG(tr("пост %1 не найден").arg(postName), 1);
    return -1;
}

QString VornServer::status(const QString& postName)
{
    for (int i = 0; i < m_posts.size(); ++i) {
        if (m_posts.at(i) && m_posts.at(i)->objectName() == postName)
            return m_posts.at(i)->status();
    }
    const QString text = tr("пост %1 не найден").arg(postName);
    VLOG(text, 1);
    return text;
}

void VornServer::postFinished()
{
    auto* post = qobject_cast<VornPost*>(sender());
    if (!post)
        return;
    // The name is copied because post may already be destroyed when it is logged after deletePost.
    const QString name = post->objectName();
    VLOG(tr("пост '%1' %2").arg(name, tr("завершил работу")), 2);
    VLOG(tr("всего постов %1  -------------  Поиск поста %2").arg(m_posts.size()).arg(name), 2);
    for (int i = 0; i < m_posts.size(); ++i) {
        if (m_posts.at(i) != post)
            continue;
        // The post leaves the list first, because deletePost may defer the deletion and the post
        // must not count in the check of the remaining ones below.
        m_posts.removeAt(i);
        emit sig_post_rem(name);
        VLOG(tr("удаление %1").arg(name), 1);
        deletePost(post);
        break;
    }
    VLOG(tr("всего постов %1  -------------  Удален пост %2").arg(m_posts.size()).arg(name), 2);
    logSeparator(QLatin1Char('*'));
    // An empty list counts as all stopped, so the last post to finish leads to final().
    bool allStopped = true;
    for (int i = 0; i < m_posts.size();) {
        if (!livePostAt(i))
            continue;
        allStopped = allStopped && m_posts.at(i)->isStopped();
        ++i;
    }
    if (allStopped)
        final();
}

void VornServer::allPostEnd()
{
    if (m_posts.isEmpty()) {
        setStatus(VornStatus::Stopped, false);
        return;
    }
    VLOG(tr("отправить %1 постам").arg(QStringLiteral("end()")), 1);
    for (int i = m_posts.size() - 1; i >= 0; --i) {
        if (!livePostAt(i))
            continue;
        VornPost* post = m_posts.at(i);
        if (post->statusInt() == VornStatus::Initialized) {
            VLOG(tr("отправить %1 посту %2").arg(QStringLiteral("end()"), post->objectName()), 1);
            post->end(false);
        } else {
            VLOG(tr("отправить %1 посту %2")
                     .arg(QStringLiteral("end()"), tr("%1: уже остановлен").arg(post->objectName())),
                 0);
        }
    }
}

void VornServer::waitPostsEnding()
{
    VLOG(tr("ожидание завершения работы постов: %1").arg(tr("макс. %1 сек").arg(timeout_end() / 1000)), 1);
    logSeparator();
    QElapsedTimer timer;
    timer.start();
    // Events have to be handled inside this wait: the posts report their end from timers, which
    // could not fire while the thread was blocked. The wait ends early once no live post is left
    // or the application object is gone.
    while (timer.elapsed() < timeout_end() && anyLivePost() && QCoreApplication::instance()) {
        QThread::msleep(5);
        QElapsedTimer slice;
        slice.start();
        // One round handles events for about 20 ms, with sleeps in between so that waiting does
        // not occupy a whole core.
        while (slice.elapsed() < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 6);
            QThread::msleep(6);
        }
    }
    VLOG(tr("ожидание завершения работы постов: %1").arg(tr("завершено")), 1);
    if (!anyLivePost())
        return;
    VLOG(tr("не все посты завершились"), 0);
    if (logThreshold() > 3)
        VLOG(tr("отправить %1 постам").arg(QStringLiteral("finished()")), 3);
    for (int i = m_posts.size() - 1; i >= 0; --i) {
        if (!livePostAt(i))
            continue;
        VLOG(tr("отправить %1 посту %2").arg(QStringLiteral("finished()"), m_posts.at(i)->objectName()), 2);
        m_posts.at(i)->finished();
    }
    if (logThreshold() > 3)
        VLOG(tr("удалить посты"), 3);
    for (int i = m_posts.size() - 1; i >= 0; --i) {
        if (!livePostAt(i))
            continue;
        // Taken out before deletion, so a post whose script is still running is no longer
        // reachable through m_posts while deletePost retries.
        QPointer<VornPost> post = m_posts.takeAt(i);
        const QString name = post->objectName();
        VLOG(tr("удалить пост %1").arg(name), 1);
        emit sig_post_rem(name);
        deletePost(post.data());
    }
}

// A stop can reach a post while its own script is on the stack: the script
// called server.halt() or waits in post.processEvents(). Deleting the engine
// under it would crash on return, so the script is aborted and the post goes
// once the script has returned. The post emits signalFinished from a timer
// and touches nothing afterwards, so deleting it inside that emit is safe.
void VornServer::deletePost(VornPost* post)
{
    if (!post->isEvaluating()) {
        delete post;
        return;
    }
    post->scriptEngine()->abortEvaluation();
    // The post is the timer's context, so a pending retry lapses if the post is destroyed by other
    // means. Every retry aborts the script again until isEvaluating() turns false.
    QTimer::singleShot(kDeleteRetryMs, post, [this, post] { deletePost(post); });
}

void VornServer::resetPost(const QString& postName)
{
    for (int i = 0; i < m_posts.size();) {
        if (!livePostAt(i))
            continue;
        VornPost* post = m_posts.at(i);
        if (post->objectName() != postName) {
            ++i;
            continue;
        }
        QList<int>& counters = postRestartCounters();
        // The dead entries before i were dropped on the way, so i counts live posts only, which is
        // also how registerPost computes its position.
        if (i < counters.size())
            ++counters[i];
        VLOG(tr("перегрузить пост %1").arg(postName), 1);
        flushLogSeries();
        // The reset runs from the event loop after this call has returned, and not at all if the
        // post is destroyed within the 50 ms.
        QTimer::singleShot(50, post, &VornPost::reset);
        return;
    }
    VLOG(tr("пост '%1' %2").arg(postName, tr("не найден")), 1);
}

void VornServer::mess_fromPost(const QVariant& data, const QString& resiverPostName)
{
    auto* source = qobject_cast<VornPost*>(sender());
    if (!source)
        return;
    const QString senderName = source->objectName();
    if (logThreshold() > 4)
        logPostMessage(source, resiverPostName);
    for (int i = m_posts.size() - 1; i >= 0; --i) {
        // An empty receiver name reaches every live post, the sender included, from last to first.
        // With a name given, only the first match from the end gets the message.
        if (!livePostAt(i) || (!resiverPostName.isEmpty() && m_posts.at(i)->objectName() != resiverPostName))
            continue;
        m_posts.at(i)->mess_fromSrv(data, senderName);
        if (!resiverPostName.isEmpty())
            return;
    }
    if (!resiverPostName.isEmpty())
        VLOG(tr("пост '%1' %2").arg(resiverPostName, tr("не найден")), 0);
}

void VornServer::logPostMessage(VornPost* source, const QString& receiver)
{
    int width = kMinNameWidth;
    for (int i = 0; i < m_posts.size(); ++i) {
        if (m_posts.at(i))
            width = qMax(width, m_posts.at(i)->objectName().size());
    }
    QString file;
    QString function;
    int line = 0;
    if (QScriptEngine* engine = source->scriptEngine()) {
        // The parent context is the one that called the current function, and that calling place
        // is what the log line reports.
        QScriptContext* caller = engine->currentContext() ? engine->currentContext()->parentContext() : nullptr;
        if (caller) {
            const QStringList where = FuncWrapper::infoDebugJs(caller, engine, line);
            file = where.value(0);
            function = where.value(1);
        }
    }
    const QString to = receiver.isEmpty() ? tr("Всем постам") : receiver;
    // The two-argument arg() fills %1 and %2, so the later arg(line) lands on %3, the lowest
    // marker left.
    VLOG(tr("отправить сообщение %1 -> %2")
                 .arg(source->objectName().leftJustified(width), to.leftJustified(width))
             + QStringLiteral(" | caller: %1:%3 %2()").arg(file, function).arg(line),
         4);
}
