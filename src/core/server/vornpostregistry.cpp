/*
 * Keeps the posts as weak pointers in list order and finds, names, messages and stops them.
 * Lookups and broadcasts go through forEachLive, which purges dead entries and then walks a copy,
 * so visitors may delete posts or change the list. List positions double as indexes into the
 * process-wide restart counters, so dead entries must go before a position is used for counting.
 * Names are settled with correctName before append. At shutdown endAll asks the posts to end;
 * waitForEnd then processes events until they are gone or time is up, and deletes the rest.
 */
#include "vornpostregistry.h"

#include <QElapsedTimer>
#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>
#include <QTimer>
#include <QtXml/QDomElement>

#include "funcwrapper.h"
#include "vornfreename.h"
#include "vornpost.h"
#include "vornserverlog.h"
#include "vornserverprocess.h"
#include "vornstatus.h"
#include "vorntext.h"

namespace {

// Free names draw from 12 bits: the names of one prefix run out after 4096.
constexpr quint32 kNameSpace = 0x1000;
constexpr int kDeleteRetryMs = 10;
// Messages between posts are logged from this level on, with the caller.
constexpr int kPostMessageLevel = 5;
constexpr int kMinNameWidth = 11;
// While waiting for the posts, events are processed in slices so that their
// timers run; the pauses keep the wait from spinning.
constexpr int kWaitPauseMs = 5;
constexpr int kWaitSliceMs = 20;
constexpr int kWaitEventsMs = 6;

} // namespace

VornPostRegistry::VornPostRegistry(QObject* owner, NameCheck nameInUse)
    : m_owner(owner), m_nameInUse(std::move(nameInUse))
{
}

QList<int>& VornPostRegistry::restartCounters()
{
    return VornServerProcess::instance().postRestartCounters;
}

void VornPostRegistry::dropDead()
{
    // A QPointer turns null when its object is destroyed, so comparing with a null one finds the
    // dead entries.
    m_posts.removeAll(QPointer<VornPost>());
}

// The walk goes over a copy: a visited post may end or delete posts.
void VornPostRegistry::forEachLive(Order order, const Visitor& visit)
{
    dropDead();
    const QList<QPointer<VornPost>> posts = m_posts;
    const int size = posts.size();
    for (int k = 0; k < size; ++k) {
        // Read from the copy's QPointer at its turn: a post deleted by an earlier visit comes out
        // null and is skipped. Posts appended meanwhile are not in the copy.
        VornPost* post = posts.at(order == Order::Forward ? k : size - 1 - k);
        if (post && !visit(post))
            return;
    }
}

VornPost* VornPostRegistry::firstLive()
{
    VornPost* found = nullptr;
    forEachLive(Order::Forward, [&found](VornPost* post) {
        found = post;
        return false;
    });
    return found;
}

VornPost* VornPostRegistry::livePostNamed(const QString& name)
{
    VornPost* found = nullptr;
    forEachLive(Order::Forward, [&](VornPost* post) {
        // Case counts here, unlike in nameTaken: "Main" does not find "main", yet correctName will
        // not let the two stand side by side.
        if (post->objectName() == name)
            found = post;
        return !found;
    });
    return found;
}

void VornPostRegistry::append(VornPost* post)
{
    dropDead();
    m_posts.append(post);
    QList<int>& counters = restartCounters();
    // The first post at a position adds a 0, a later one there counts up: with counters 0, 0, 0,
    // taking one of three posts and appending another uses position 2 again and gives 0, 0, 1.
    const int position = m_posts.size() - 1;
    if (counters.size() <= position)
        counters.append(0);
    else
        ++counters[position];
}

bool VornPostRegistry::take(VornPost* post)
{
    // Only the entry goes: the post is not deleted, and the counters keep their places though
    // later posts move up by one.
    const int position = m_posts.indexOf(post);
    if (position < 0)
        return false;
    m_posts.removeAt(position);
    return true;
}

QString VornPostRegistry::nameAt(int position) const
{
    // A const method cannot purge, so dead entries still hold their positions here and yield an
    // empty name.
    if (position < 0 || position >= m_posts.size() || !m_posts.at(position))
        return QString();
    return m_posts.at(position)->objectName();
}

int VornPostRegistry::longestName(int minimum)
{
    int width = minimum;
    forEachLive(Order::Forward, [&width](VornPost* post) {
        width = qMax(width, post->objectName().size());
        return true;
    });
    return width;
}

bool VornPostRegistry::anyLive()
{
    return firstLive() != nullptr;
}

bool VornPostRegistry::anyEvaluating()
{
    bool evaluating = false;
    forEachLive(Order::Forward, [&evaluating](VornPost* post) {
        evaluating = post->isEvaluating();
        return !evaluating;
    });
    return evaluating;
}

bool VornPostRegistry::allStopped()
{
    // Stays true when there is no live post.
    bool stopped = true;
    forEachLive(Order::Forward, [&stopped](VornPost* post) {
        stopped = post->isStopped();
        return stopped;
    });
    return stopped;
}

bool VornPostRegistry::nameTaken(const QString& name)
{
    bool taken = false;
    forEachLive(Order::Forward, [&](VornPost* post) {
        taken = post->objectName().compare(name, Qt::CaseInsensitive) == 0;
        return !taken;
    });
    return taken;
}

QString VornPostRegistry::freeName(const QString& prefix)
{
    const QString name = vornFreeName(prefix, kNameSpace, kNameSpace, [this](const QString& candidate) {
        // An empty NameCheck is skipped, as calling an empty std::function throws.
        return (m_nameInUse && m_nameInUse(candidate)) || nameTaken(candidate);
    });
    if (name.isEmpty())
        VLOG_OWNER(tr("нет свободного имени с префиксом '%1'").arg(prefix), -1);
    return name;
}

bool VornPostRegistry::correctName(QDomElement element)
{
    // Three entries and no written name give post_4; should that be taken, it is renamed like a
    // written one. A taken "Monitor" gets a free name with the prefix "moni".
    QString name = element.attribute(QStringLiteral("objectName"));
    if (name.isEmpty())
        name = QStringLiteral("post_%1").arg(m_posts.size() + 1);
    name = VornText::nonWordRunsToUnderscore(name);
    if (nameTaken(name)) {
        const QString renamed = freeName(name.left(4).toLower());
        if (renamed.isEmpty())
            return false;
        VLOG_OWNER(tr("пост с именем '%1' уже существует, будет переименован в '%2'").arg(name, renamed), 0);
        name = renamed;
    }
    element.setAttribute(QStringLiteral("objectName"), name);
    return true;
}

bool VornPostRegistry::deliver(const QVariant& data, const QString& senderName, const QString& receiver)
{
    // A broadcast counts as delivered even with no live post, a named message only once its
    // receiver is found.
    bool delivered = receiver.isEmpty();
    forEachLive(Order::Reverse, [&](VornPost* post) {
        if (!receiver.isEmpty() && post->objectName() != receiver)
            return true;
        post->mess_fromSrv(data, senderName);
        delivered = true;
        return receiver.isEmpty();
    });
    return delivered;
}

bool VornPostRegistry::deliverFrom(VornPost* source, const QVariant& data, const QString& receiver)
{
    // Checked before the call because logMessage walks the posts and looks into the script engine.
    if (logPasses(kPostMessageLevel))
        logMessage(source, receiver);
    if (deliver(data, source->objectName(), receiver))
        return true;
    VLOG_OWNER(tr("пост '%1' %2").arg(receiver, tr("не найден")), LogError);
    return false;
}

QString VornPostRegistry::statusText(const QString& name)
{
    if (VornPost* post = livePostNamed(name))
        return post->status();
    return logMissingPost(name);
}

int VornPostRegistry::statusCode(const QString& name)
{
    if (VornPost* post = livePostNamed(name))
        return post->statusInt();
    logMissingPost(name);
    return -1;
}

QString VornPostRegistry::logMissingPost(const QString& name)
{
    const QString text = tr("пост %1 не найден").arg(name);
    VLOG_OWNER(text, LogWarning);
    return text;
}

// The caller's script position is looked up only when the line is written.
void VornPostRegistry::logMessage(VornPost* source, const QString& receiver)
{
    const int width = longestName(kMinNameWidth);
    QString file;
    QString function;
    int line = 0;
    if (QScriptEngine* engine = source->scriptEngine()) {
        // The parent of the current context is the code that called the function now running.
        QScriptContext* caller = engine->currentContext() ? engine->currentContext()->parentContext() : nullptr;
        if (caller) {
            const QStringList where = FuncWrapper::infoDebugJs(caller, engine, line);
            file = where.value(0);
            function = where.value(1);
        }
    }
    const QString to = receiver.isEmpty() ? tr("Всем постам") : receiver;
    VLOG_FROM(m_owner, __FILE__, "logPostMessage",
              tr("отправить сообщение %1 -> %2")
                      .arg(source->objectName().leftJustified(width), to.leftJustified(width))
                  + QStringLiteral(" | caller: %1:%3 %2()").arg(file, function).arg(line),
              kPostMessageLevel);
}

VornPost* VornPostRegistry::countRestart(const QString& name)
{
    VornPost* post = livePostNamed(name);
    if (!post)
        return nullptr;
    QList<int>& counters = restartCounters();
    // The lookup above has purged the dead entries, so the position matches the post's counter.
    const int position = m_posts.indexOf(post);
    if (position < counters.size())
        ++counters[position];
    return post;
}

void VornPostRegistry::endAll()
{
    // Taken outside the lambda, where __FUNCTION__ would name the lambda's call operator instead.
    const char* const function = __FUNCTION__;
    VLOG_FROM(m_owner, __FILE__, function, tr("отправить %1 постам").arg(QStringLiteral("end()")), LogWarning);
    forEachLive(Order::Reverse, [this, function](VornPost* post) {
        // A post in any other state gets no end(), only a log line.
        if (post->statusInt() == VornStatus::Initialized) {
            VLOG_FROM(m_owner, __FILE__, function,
                      tr("отправить %1 посту %2").arg(QStringLiteral("end()"), post->objectName()), LogWarning);
            post->end(false);
        } else {
            VLOG_FROM(m_owner, __FILE__, function,
                      tr("отправить %1 посту %2")
                          .arg(QStringLiteral("end()"), tr("%1: уже остановлен").arg(post->objectName())),
                      LogError);
        }
        return true;
    });
}

// With an invalid since there is no time limit: the wait lasts until the posts or the application
// object are gone.
void VornPostRegistry::waitForEnd(const QElapsedTimer& since, const std::function<void(const QString&)>& removed)
{
    const char* const function = __FUNCTION__;
    const int& timeoutMs = VornServerProcess::instance().timeoutEnd;
    VLOG_FROM(m_owner, __FILE__, function,
              tr("ожидание завершения работы постов: %1").arg(tr("макс. %1 сек").arg(timeoutMs / 1000)), LogWarning);
    vornLogSeparator(m_owner);
    // Read at each turn: a script run meanwhile may change the timeout.
    while ((!since.isValid() || since.elapsed() < timeoutMs) && anyLive() && QCoreApplication::instance()) {
        QThread::msleep(kWaitPauseMs);
        QElapsedTimer slice;
        slice.start();
        // With 6 ms of sleep a round, a slice takes at most four rounds: 18 ms after three is
        // still below 20, 24 after four is not. The timeout is looked at only between slices, so
        // it can be overrun by one, or by more if an event handler runs long.
        while (slice.elapsed() < kWaitSliceMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitEventsMs);
            QThread::msleep(kWaitEventsMs);
        }
    }
    VLOG_FROM(m_owner, __FILE__, function, tr("ожидание завершения работы постов: %1").arg(tr("завершено")), LogWarning);
    if (!anyLive())
        return;
    VLOG_FROM(m_owner, __FILE__, function, tr("не все посты завершились"), LogError);
    VLOG_FROM(m_owner, __FILE__, function, tr("отправить %1 постам").arg(QStringLiteral("finished()")), LogDetail);
    // The remaining posts get finished() in a walk of their own, before the first of them is
    // deleted below.
    forEachLive(Order::Reverse, [this, function](VornPost* post) {
        VLOG_FROM(m_owner, __FILE__, function,
                  tr("отправить %1 посту %2").arg(QStringLiteral("finished()"), post->objectName()), LogInfo);
        post->finished();
        return true;
    });
    VLOG_FROM(m_owner, __FILE__, function, tr("удалить посты"), LogDetail);
    forEachLive(Order::Reverse, [&](VornPost* post) {
        // The entry goes first because deleteWhenIdle may put the deletion off: walks then no
        // longer meet the post while it waits for its script.
        m_posts.removeOne(post);
        const QString name = post->objectName();
        VLOG_FROM(m_owner, __FILE__, function, tr("удалить пост %1").arg(name), LogWarning);
        removed(name);
        deleteWhenIdle(post);
        return true;
    });
}

// A stop can reach a post while its own script is on the stack: the script
// called server.halt() or waits in post.processEvents(). Deleting the engine
// under it would crash on return, so the script is aborted and the post goes
// once the script has returned. The post emits signalFinished from a timer
// and touches nothing afterwards, so deleting it inside that emit is safe.
void VornPostRegistry::deleteWhenIdle(VornPost* post)
{
    if (!post->isEvaluating()) {
        delete post;
        return;
    }
    post->scriptEngine()->abortEvaluation();
    // With the post as context, the call is dropped if the post is deleted in the meantime;
    // otherwise the check repeats every 10 ms until the script has returned.
    QTimer::singleShot(kDeleteRetryMs, post, [post] { deleteWhenIdle(post); });
}

void VornPostRegistry::announceClockSet(qint64 now)
{
    forEachLive(Order::Forward, [now](VornPost* post) {
        post->updSysTime(now);
        return true;
    });
}
