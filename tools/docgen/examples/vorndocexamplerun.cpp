/*
 * Runs a list of examples in one host process and reports what differs from their pages. The order
 * is fixed: the fixture prepares the tree, the posts are added, the host starts, the requests are
 * sent, and only then is the host's output judged, again and again, until nothing is pending, the
 * time is up or the process ends. Examples, post names and answers are kept in parallel lists
 * joined by index. A failure before the requests ends the run at once with its reason; later ones
 * are collected with the verdicts.
 */
#include "vorndocexamplerun.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <csignal>

#include "freetcpport.h"
#include "rawhttpclient.h"
#include "scratchinstall.h"
#include "servicetree.h"
#include "vorndocexamplescript.h"
#include "vorndocfixture.h"
#include "vorndocguihost.h"
#include "vorndochostoutput.h"
#include "vorndocservicehost.h"
#include "vorndoctreefiles.h"

namespace {

constexpr int kAnswerMs = 10000;
// The longest pause between two looks at the output; new output ends it sooner.
constexpr int kOutputWaitMs = 200;

// An example's init script when its post answers requests.
const char kRequestPostInit[] = "// this post's cmd script is the example\n";

std::unique_ptr<VornDocStagedHost> hostOf(VornDocFixture::Edition edition)
{
    if (edition == VornDocFixture::Edition::Desktop)
        return std::make_unique<VornDocGuiHost>();
    return std::make_unique<VornDocServiceHost>();
}

// The post of a page: its name, the folders above it added while the name
// is taken.
QString postNameOf(const QString& page, const QSet<QString>& taken)
{
    QStringList parts = page.split(QLatin1Char('/'));
    // Drops the three characters of ".md", so the path has to end in them.
    parts.last().chop(3);
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_]"));
    QString name;
    // Starts with the file's name and puts one more folder in front while the result is taken:
    // "docs/reference/host/Timer.md" gives "Timer", a second example of that page "host_Timer", a
    // third "reference_host_Timer".
    for (int i = parts.size() - 1; i >= 0 && (name.isEmpty() || taken.contains(name)); --i)
        name = name.isEmpty() ? parts.at(i) : parts.at(i) + QLatin1Char('_') + name;
    name.replace(other, QStringLiteral("_"));
    // Needed after the loop above for two reasons: the folders may have run out, and replacing
    // characters may have turned a free name into a taken one.
    while (taken.contains(name))
        name += QLatin1Char('_');
    return name;
}

QString substituted(QString text, const QList<VornDocExampleScript::Substitution>& substitutions)
{
    // The pairs are applied in list order, each to the result of the one before, so a later pair
    // also sees text an earlier one put in.
    for (const VornDocExampleScript::Substitution& substitution : substitutions)
        text.replace(substitution.first, substitution.second);
    return text;
}

// The request of a line, sent to the example's post in place of the post
// its target names, with the texts of this run.
QByteArray requestOf(const VornDocShown& shown, const QString& post,
                     const QList<VornDocExampleScript::Substitution>& substitutions)
{
    QString target = substituted(shown.target, substitutions);
    // Comes after the substitutions so that they cannot change the post's name. Only the first
    // path element goes: for the post Timer, "/Clock/now?x=1" becomes "/Timer/now?x=1", and
    // "/Clock?x=1" becomes "/Timer?x=1".
    target.replace(QRegularExpression(QStringLiteral("^/[^/?]+")), QLatin1Char('/') + post);
    // The address is there only to make a full URL that QUrl can parse and percent-encode; path
    // and query are what remains.
    const QByteArray path =
        QUrl(QStringLiteral("http://127.0.0.1") + target).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray body = substituted(shown.body, substitutions).toUtf8();
    QByteArray head = shown.method.toLatin1() + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.isEmpty()) {
        // The page does not state a content type, so the first character decides: a body starting
        // with "{" or "[" goes as JSON, one like "a=1" as a form. The length is counted in UTF-8
        // bytes, and a request without a body gets neither header.
        const bool json = body.startsWith('{') || body.startsWith('[');
        head += QByteArray("Content-Type: ") + (json ? "application/json" : "application/x-www-form-urlencoded")
                + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return head + "\r\n" + body;
}

VornDocExampleVerdict::Answer answerOf(const QByteArray& raw)
{
    VornDocExampleVerdict::Answer answer;
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.[01] (\\d{3})"));
    // Sixteen bytes are enough, as "HTTP/1.1 200" takes twelve.
    const QRegularExpressionMatch status = statusLine.match(QString::fromLatin1(raw.left(16)));
    // A set `error` is what makes the verdict count this answer as differing; status and body then
    // keep their defaults.
    if (!status.hasMatch()) {
        answer.error = raw.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("no HTTP answer: ") + QString::fromUtf8(raw.left(200));
        return answer;
    }
    answer.status = status.captured(1).toInt();
    answer.body = QString::fromUtf8(ServiceTree::bodyOf(raw));
    return answer;
}

}  // namespace

VornDocExampleRun::VornDocExampleRun(std::unique_ptr<VornDocFixture> fixture, QList<VornDocExample> examples,
                                     int boundMs)
    : m_fixture(std::move(fixture))
    , m_examples(std::move(examples))
    , m_boundMs(boundMs)
{
}

// Defined here because the header only declares VornDocFixture, and deleting it through the
// unique_ptr needs the complete type.
VornDocExampleRun::~VornDocExampleRun() = default;

QStringList VornDocExampleRun::addPosts(VornDocStagedHost& host)
{
    QStringList errors;
    // A post named "server" would log the line that says the server has
    // started ("server: инициализация завершена") when it alone has.
    QSet<QString> taken{QStringLiteral("server")};
    // Posts that are already in the host, such as those a fixture added while preparing, keep
    // their names.
    for (const QString& name : host.postNames())
        taken << name;
    // Known only once the fixture is prepared, so this must not run earlier.
    const QList<VornDocExampleScript::Substitution> substitutions = m_fixture->substitutions();
    for (const VornDocExample& example : m_examples) {
        const QString name = postNameOf(example.page, taken);
        taken << name;
        m_postNames << name;
        // The loop goes on after a failed copy so that one run names each page concerned; run()
        // gives up before starting the host.
        if (!VornDocTreeFiles::copyPageFiles(example.page, host.install(), name))
            errors << QStringLiteral("%1: the page's files were not copied into the post %2").arg(example.page, name);
        const QString script = VornDocExampleScript::probed(example, substitutions);
        // A post that answers requests gets an init script holding only a comment, and the example
        // becomes its cmd script, which runs on request.
        if (example.answersRequests())
            host.addPost(name, QLatin1String(kRequestPostInit), script);
        else
            host.addPost(name, script);
    }
    return errors;
}

// Sends the example's requests in page order, waiting for one answer before sending the next. The
// answers are keyed by the line the request stands on, which is how the verdict finds them.
QMap<int, VornDocExampleVerdict::Answer> VornDocExampleRun::ask(const VornDocExample& example, const QString& post,
                                                                quint16 port) const
{
    QMap<int, VornDocExampleVerdict::Answer> answers;
    for (const VornDocShown& shown : example.shown) {
        if (shown.kind != VornDocShown::Kind::Request)
            continue;
        RawHttpClient client(port);
        client.send(requestOf(shown, post, m_fixture->substitutions()));
        answers.insert(shown.line, answerOf(client.nextAnswer(kAnswerMs)));
    }
    return answers;
}

bool VornDocExampleRun::judge(VornDocStagedHost& host, QStringList& failures) const
{
    const VornDocHostOutput output = VornDocHostOutput::parse(host.install().output());
    // Lines of the objects an example made carry their own names: they are
    // any sender but the host's posts and the server.
    QStringList objectTexts;
    const QStringList posts = host.postNames();
    for (const QString& sender : output.senderNames()) {
        if (!posts.contains(sender) && sender != QLatin1String("server"))
            objectTexts << output.sender(sender).texts;
    }
    // Called once per round on the whole output so far, so messages about results that were
    // pending last time must go.
    failures.clear();
    bool settled = true;
    for (int i = 0; i < m_examples.size(); ++i) {
        VornDocHostOutput::Sender post = output.sender(m_postNames.at(i));
        // An object's lines do not tell which post made it, so their texts are offered to each
        // example; probes and errors stay those of the post itself.
        post.texts << objectTexts;
        const VornDocExampleVerdict verdict(m_examples.at(i), post, m_answers.value(i));
        // The flag only decides whether to wait on; failures are still gathered from the remaining
        // examples.
        settled = settled && verdict.settled();
        failures << verdict.failures();
    }
    return settled;
}

QStringList VornDocExampleRun::run()
{
    const std::unique_ptr<VornDocStagedHost> host = hostOf(m_fixture->edition());
    const FreeTcpPort port;
    QString error;
    if (!host->isReady() || port.port() == 0)
        return {QStringLiteral("no scratch tree or no free port for the host")};
    if (!m_fixture->prepare(*host, port.port(), error))
        return {error};
    const QStringList notAdded = addPosts(*host);
    if (!notAdded.isEmpty())
        return notAdded;
    if (!host->start(port.port()))
        return {QStringLiteral("the host did not start:\n") + host->install().output().right(4000)};
    for (int i = 0; i < m_examples.size(); ++i)
        m_answers << ask(m_examples.at(i), m_postNames.at(i), port.port());
    QStringList failures;
    QElapsedTimer clock;
    // Started after the last answer, so time spent on requests does not count against the bound.
    clock.start();
    QProcess& process = host->install().process();
    // Judging comes first in the condition: a finished run does not wait, and when time runs out
    // `failures` already reflects the latest look at the output.
    while (!judge(*host, failures) && clock.elapsed() < m_boundMs && process.state() == QProcess::Running) {
        host->attend();
        process.waitForReadyRead(kOutputWaitMs);
    }
    if (process.state() != QProcess::Running)
        failures << QStringLiteral("the host ended while the examples ran:\n") + host->install().output().right(4000);
    // The stop closes what the examples left open: their windows, boxes and
    // views go with their posts, and the host must end by itself.
    if (!host->install().stop(SIGTERM) || host->install().exitStatus() != QProcess::NormalExit
        || host->install().exitCode() != 0)
        failures << QStringLiteral("the host did not stop cleanly once the examples ran:\n")
                        + host->install().output().right(4000);
    return failures;
}
