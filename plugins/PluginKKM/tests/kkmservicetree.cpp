#include "kkmservicetree.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// %1 takes the test's object of step functions. The "drop" step is added after it and so replaces
// a step of that name.
const char kInit[] = R"(post.loadPlugin('PluginKKM');
var global = this;
var kept = [];
function make(name) { var k = name === undefined ? new Fptr10() : new Fptr10(name); kept.push(k); return k; }
var steps = %1;
steps.drop = function () { kept.forEach(function (k) { k.deleteLater(); }); kept = []; return {dropped: true}; };
post.log('i', 'up');
)";

// The path picks the function: GET /kassa/sell runs steps.sell().
const char kCmd[] = "function ans(http) { http.respJSON(steps[http.pathFirst]()); }\n";

} // namespace

KkmServiceTree::KkmServiceTree(const QString& steps)
{
    const QString post = QStringLiteral("kassa");
    m_tree.addPost(post, QLatin1String(kCmd));
    m_ready = m_tree.isReady() && m_tree.install().copyPlugins({QStringLiteral("libVornPluginKKM.so")})
        && m_tree.writeScript(post, QStringLiteral("init.js"), QString::fromLatin1(kInit).arg(steps));
    m_tree.install().setEnv(QStringLiteral("FPTR10_STANDIN_JOURNAL"), m_tree.install().path(QStringLiteral("journal.txt")));
}

bool KkmServiceTree::placeDriver(const QString& folder, const QString& variant)
{
    const QString target = m_tree.install().path(folder + QStringLiteral("/libfptr10.so"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite, so a variant placed earlier has to go first.
    QFile::remove(target);
    return QFile::copy(QStringLiteral(KKM_STANDIN_DIR "/") + variant + QStringLiteral("/libfptr10.so"), target);
}

bool KkmServiceTree::removeDriver(const QString& folder)
{
    return QFile::remove(m_tree.install().path(folder + QStringLiteral("/libfptr10.so")));
}

QString KkmServiceTree::driverPath(const QString& folder)
{
    const QString bin = QFileInfo(m_tree.install().path(QStringLiteral("bin"))).canonicalFilePath();
    if (folder == QLatin1String("bin"))
        return bin + QStringLiteral("/libfptr10.so");
    // The "/../" stays unresolved, so "lib64" gives bin/../lib64/libfptr10.so.
    return bin + QStringLiteral("/../") + folder + QStringLiteral("/libfptr10.so");
}

QJsonObject KkmServiceTree::step(const QString& name)
{
    const QByteArray body = ServiceTree::bodyOf(m_tree.get(QStringLiteral("/kassa/") + name));
    // An answer that is not a JSON object comes back as an empty object.
    return QJsonDocument::fromJson(body).object();
}

QStringList KkmServiceTree::journal()
{
    QFile file(m_tree.install().path(QStringLiteral("journal.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList KkmServiceTree::newJournal()
{
    const QStringList lines = journal();
    const QStringList fresh = lines.mid(m_journalSeen);
    // Counts the lines already handed out: after 5, the next call starts at the sixth.
    m_journalSeen = lines.size();
    return fresh;
}
