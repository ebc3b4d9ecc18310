#include <QtTest>

#include <algorithm>
#include <csignal>

#include "servicetree.h"
#include "vornversion.h"

// Every plug-in file of the staged plug-in folder side by side in one
// running service: loaded by one post and by two, in every order of each
// pair, each one's constructors at work, then unloaded and loaded again. The
// plug-ins are found in the folder, so a new one joins by itself.
class tst_PluginsTogether : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sideBySide_data();
    void sideBySide();

private:
    void checkRound(const QString& text, const QString& round);

    QStringList m_plugins;
};

namespace {

// A line of script per plug-in that uses one of its constructors, and what
// the line gives. A plug-in without a row only has to load and install.
struct Probe
{
    const char* script;
    const char* expected;
};

const QHash<QString, Probe>& probes()
{
    static const QHash<QString, Probe> table{
        {QStringLiteral("PluginSQL"),
         {"var d = new VORN_SQL('probe_sql'); d.driverName = 'QSQLITE'; d.databaseName = ':memory:'; d.open();"
          " return String(d.query('select 7 as v').v[0]);",
          "7"}},
        {QStringLiteral("PluginNetwork"),
         {"var u = new VORNUdpRecv('probe_udp'); return String(u.bind('127.0.0.1', 0) && u.isWork);", "true"}},
        // No driver library in the scratch tree: the register answers the
        // driver's "not loaded" code.
        {QStringLiteral("PluginKKM"), {"return String(new Fptr10().errorCode);", "-65535"}},
        {QStringLiteral("PluginProcess"), {"return new VORN_Proc('probe_proc').objectName;", "probe_proc"}},
        {QStringLiteral("PluginLDAP"), {"return new Ldap('probe_ldap').objectName;", "probe_ldap"}},
        {QStringLiteral("PluginSetting"), {"var s = new VORN_ini(); s.format = 'Ini'; return s.format;", "Ini"}},
        {QStringLiteral("PluginMEM"),
         {"return String(post.loadPlugin('PluginMEM').existProcInfoKey('VmRSS'));", "true"}},
        // No device is opened by making the object.
        {QStringLiteral("PluginHID"), {"return String(new HID().isOpen);", "false"}},
        {QStringLiteral("PluginAdvantech"), {"return new Advantech('probe_daq').objectName;", "probe_daq"}},
        {QStringLiteral("PluginExif"), {"return typeof post.loadPlugin('PluginExif').info;", "function"}},
        {QStringLiteral("PluginQrCode"),
         {"return String(new QrCode().svg_QrCode('Vorn', 1).indexOf('<svg') >= 0);", "true"}},
        {QStringLiteral("PluginPlayer"), {"return post.loadPlugin('PluginPlayer').objectName;", "player"}},
        {QStringLiteral("PluginSound"), {"var s = post.loadPlugin('PluginSound'); return String(s.isPlaying);", "false"}},
        {QStringLiteral("PluginUno201e"), {"return typeof post.loadPlugin('PluginUno201e').f16Tof32;", "function"}},
        {QStringLiteral("PluginPing"),
         {"var t = new PingTaskWrap(); t.ipAddress = '127.0.0.1'; return t.ipAddress;", "127.0.0.1"}},
        {QStringLiteral("PluginPHP"),
         {"var p = loaded.PluginPHP; p.timeout = 1001; return p.timeout + ' ' + p.run('probe.php', 1, 2);", "1001 false"}},
        {QStringLiteral("PluginExtUi"),
         {"return new VORNUiExt('probe_ui').objectName + ' ' + new VORNUiExt().objectName + ' ' + new VORNUiExt().key('X');",
          "probe_ui uiext 88"}},
        // The service edition has no widgets: a window is refused.
        {QStringLiteral("PluginWebkit"), {"return String(loaded.PluginWebkit.newBrowser(scriptEngine));", "undefined"}},
        {QStringLiteral("PluginJV8"),
         {"var j = new Jv8('probe_jv8'); return String(new QJSValue(j, {a: 6}).toJs5v().a * 7);", "42"}},
    };
    return table;
}

QString quoted(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("[]") : QStringLiteral("['%1']").arg(names.join(QStringLiteral("', '")));
}

// Loads the post's plug-ins in their order and reports each on one line;
// unloads them again and says whether their constructors went with them.
QString postScript(const QStringList& names)
{
    QString probeTable;
    for (const QString& name : names) {
        if (probes().contains(name))
            probeTable += QStringLiteral("    %1: function () { %2 },\n").arg(name, QLatin1String(probes()[name].script));
    }
    return QStringLiteral(R"(var names = %1;
var probes = {
%2};
function probe(name) {
    if (!probes[name])
        return 'none';
    try { return probes[name](); } catch (e) { return 'error ' + e; }
}
var loaded = {};
// A plug-in without objects() names no constructors of its own.
function constructorsOf(pl) {
    return typeof pl.objects === 'function' ? String(pl.objects()).split(', ').filter(String) : [];
}
function loadAll(round) {
    var lines = [];
    for (var i = 0; i < names.length; ++i) {
        var pl = post.loadPlugin(names[i]);
        if (!pl) {
            lines.push('plug-in ' + round + ' ' + names[i] + ' refused');
            continue;
        }
        loaded[names[i]] = pl;
        var ctors = constructorsOf(pl);
        var missing = ctors.filter(function (c) { return typeof globalThis[c] !== 'function'; });
        // Two plug-ins may name their objects alike, never share a class.
        var object = String(pl).split('(')[0] + '/' + pl.objectName;
        lines.push('plug-in ' + round + ' ' + names[i] + ' object ' + object + ' ctors ' + ctors.join('|')
                   + ' missing ' + missing.length + ' probe ' + probe(names[i]));
    }
    return lines;
}
function unloadAll() {
    var lines = [];
    for (var i = 0; i < names.length; ++i) {
        var ctors = loaded[names[i]] ? constructorsOf(loaded[names[i]]) : [];
        var unloaded = post.unloadPlugin(names[i]);
        var left = ctors.filter(function (c) { return typeof globalThis[c] !== 'undefined'; });
        lines.push('unloaded ' + names[i] + ' ' + unloaded + ' left ' + left.length);
    }
    return lines;
}
loadAll('first').forEach(function (line) { post.log('i', line); });
post.log('i', 'post ' + post.postName + ' loaded');
)")
        .arg(quoted(names), probeTable);
}

const char kCmdScript[] = R"(function ans(http) {
    http.respPlainText(unloadAll().concat(loadAll('again')).join('\n'));
}
)";

// What a post's script said of one plug-in in one round.
struct Report
{
    QString object;
    QStringList ctors;
    QString missing;
    QString probe;
};

QHash<QString, Report> reportsOf(const QString& text, const QString& round)
{
    static const QRegularExpression line(
        QStringLiteral("plug-in (\\S+) (\\S+) object (\\S*) ctors (\\S*) missing (\\d+) probe ([^\\n]*)"));
    QHash<QString, Report> reports;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == round)
            reports.insert(match.captured(2), Report{match.captured(3), match.captured(4).split(QLatin1Char('|'), Qt::SkipEmptyParts),
                                                     match.captured(5), match.captured(6)});
    }
    return reports;
}

} // namespace

void tst_PluginsTogether::initTestCase()
{
    const QDir folder(QStringLiteral(VORN_STAGE_DIR "/" VORN_PLUGIN_SUBDIR));
    for (const QString& file : folder.entryList({QStringLiteral("libVorn*.so")}, QDir::Files, QDir::Name))
        m_plugins << file.mid(7, file.size() - 10);
    QVERIFY2(!m_plugins.isEmpty(), qPrintable(folder.path()));
    qInfo() << "staged plug-ins:" << m_plugins;
}

// A file loaded earlier is the one whose symbols could stand in for a later
// one's: the folder's order and its reverse put every pair both ways. The
// posts share the order: the first takes its first half, the second the
// rest, so the process loads them in that order.
void tst_PluginsTogether::sideBySide_data()
{
    QTest::addColumn<QList<QStringList>>("posts");
    QStringList reversed = m_plugins;
    std::reverse(reversed.begin(), reversed.end());
    for (const QStringList& order : {m_plugins, reversed}) {
        const QString label = order.join(QLatin1Char(','));
        QTest::newRow(qPrintable(QStringLiteral("one post: ") + label)) << QList<QStringList>{order};
        if (order.size() < 2)
            continue;
        const int half = (order.size() + 1) / 2;
        QTest::newRow(qPrintable(QStringLiteral("two posts: ") + label))
            << QList<QStringList>{order.mid(0, half), order.mid(half)};
    }
}

// Every plug-in reported loaded with its constructors defined and its probe
// answered; no two with an object of the same class or a constructor of the
// same name.
void tst_PluginsTogether::checkRound(const QString& text, const QString& round)
{
    const QHash<QString, Report> reports = reportsOf(text, round);
    QSet<QString> objects;
    QSet<QString> ctors;
    for (const QString& name : m_plugins) {
        const QString where = round + QLatin1Char(' ') + name;
        QVERIFY2(reports.contains(name), qPrintable(where + QStringLiteral(" not loaded\n") + text));
        const Report& report = reports[name];
        QVERIFY2(report.missing == QLatin1String("0"), qPrintable(where + QStringLiteral(" lacks constructors\n") + text));
        const auto probe = probes().constFind(name);
        QCOMPARE(report.probe, QLatin1String(probe == probes().constEnd() ? "none" : probe->expected));
        QVERIFY2(!objects.contains(report.object), qPrintable(where + QStringLiteral(" has another's object\n") + text));
        objects.insert(report.object);
        for (const QString& ctor : report.ctors) {
            QVERIFY2(!ctors.contains(ctor), qPrintable(where + QStringLiteral(" has another's constructor\n") + text));
            ctors.insert(ctor);
        }
    }
}

void tst_PluginsTogether::sideBySide()
{
    QFETCH(QList<QStringList>, posts);
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins());
    QStringList postNames;
    for (int i = 0; i < posts.size(); ++i) {
        const QString post = QStringLiteral("p%1").arg(i + 1);
        postNames << post;
        tree.addPost(post, QLatin1String(kCmdScript));
        QVERIFY(tree.writeScript(post, QStringLiteral("init.js"), postScript(posts.at(i))));
    }
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    for (const QString& post : postNames)
        QVERIFY2(tree.waitFor(QStringLiteral("post %1 loaded").arg(post)), qPrintable(tree.output()));
    checkRound(tree.output(), QStringLiteral("first"));
    if (QTest::currentTestFailed())
        return;

    // Unloaded, a plug-in takes its constructors out of the post's engine;
    // loaded again, it is itself again.
    QString again;
    for (const QString& post : postNames)
        again += QString::fromUtf8(ServiceTree::bodyOf(tree.get(QStringLiteral("/%1/").arg(post)))) + QLatin1Char('\n');
    for (const QString& name : qAsConst(m_plugins))
        QVERIFY2(again.contains(QStringLiteral("unloaded %1 true left 0\n").arg(name)), qPrintable(again));
    checkRound(again, QStringLiteral("again"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(tree.stop(SIGTERM));
    QCOMPARE(tree.install().exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_PluginsTogether)
#include "tst_pluginstogether.moc"
