#include <QtTest>

#include <QDirIterator>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <vector>

// Every folder of the tree's own code is one level. A file includes the
// headers of its own folder and of the folders its level stands on, never
// those of a folder above it or beside it. Inside the network classes, the
// workers of a socket object (client threads, readers) take what they need
// by reference and include no header of the object that owns them. This
// reads the source tree, so a wrong include fails here even when it happens
// to compile.
class tst_Layering : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void levelsStandOnLowerOnes();
    void everyFolderHasALevel_data();
    void everyFolderHasALevel();
    void includesPointDown_data();
    void includesPointDown();
    void workersIncludeNoOwner_data();
    void workersIncludeNoOwner();
    void checkSeesTheLevels();

private:
    static QString root() { return QStringLiteral(VORN_SOURCE_DIR); }
    static QString relative(const QString& path) { return QDir(root()).relativeFilePath(path); }
    static QStringList sourcesIn(const QString& folder);
    static QStringList includedNames(const QString& file);
    int rank(const QString& folder, QStringList& way) const;
    int rank(const QString& folder) const;

    QHash<QString, QSet<QString>> m_headerFolders;  // header name -> folders that hold one
};

namespace {

// A folder and the folders whose headers its files may include. The plug-in
// side (the plug-in base, the blob copy, the network library) stands below
// the host core; a folder's host build may log through the logger.
struct Level
{
    const char* dir;
    std::vector<const char*> below;
};

const char kNetwork[] = "src/network";
const char kPost[] = "src/core/post";
const char kSerial[] = "src/serial";
const char kServer[] = "src/core/server";

const std::vector<Level>& levels()
{
    static const std::vector<Level> table = {
        {"src/ground/trace", {}},
        {"src/ground/tls", {}},
        {"src/ground/xml2json", {}},
        {"src/ground/qtserial", {}},
        {"src/ground/nesting", {}},
        // The keyed-task dispatch the serial ports and the ping plug-in share.
        {"src/ground/dispatch", {}},
        {"src/ground/crypt", {"src/ground/trace"}},
        {"src/ground/logger", {}},
        {"src/core/common", {"src/ground/crypt"}},
        {"src/ground/pluginbase", {"src/ground/nesting", "src/ground/trace", "src/ground/logger"}},
        {"src/ground/blobcopy", {"src/ground/nesting", "src/ground/logger"}},
        {kNetwork, {"src/ground/crypt", "src/ground/nesting", "src/ground/tls", "src/ground/trace", "src/ground/pluginbase", "src/ground/blobcopy"}},
        {"src/core/script", {"src/ground/nesting", "src/ground/trace", "src/ground/pluginbase", "src/core/common", "src/ground/logger"}},
        {"src/core/profiler", {"src/ground/trace"}},
        {"src/core/debugger", {"src/ground/trace", "src/core/common", "src/ground/logger"}},
        {"src/core/http",
         {"src/ground/nesting", "src/ground/trace", "src/ground/pluginbase", "src/ground/blobcopy", "src/core/common", "src/ground/logger"}},
        {"src/core/post",
         {"src/ground/nesting", "src/ground/trace", "src/ground/xml2json", "src/ground/pluginbase", "src/ground/blobcopy", "src/core/common",
          "src/ground/logger", "src/core/script", "src/core/profiler", "src/core/debugger", "src/core/http"}},
        {kServer,
         {"src/ground/crypt", "src/ground/nesting", "src/ground/qtserial", "src/ground/tls", "src/ground/trace", "src/ground/pluginbase", kNetwork,
          "src/core/common", "src/ground/logger", "src/core/script", "src/core/http", "src/core/post", "src/jsext"}},
        {"src/jsext", {"src/ground/pluginbase", "src/ground/blobcopy", "src/ground/logger"}},
        {"src/wrapper/typedarrays", {"src/ground/pluginbase"}},
        {"src/wrapper/valuetypes", {"src/ground/crypt", "src/ground/nesting", "src/ground/pluginbase", "src/core/common"}},
        {"src/wrapper/bytearray",
         {"src/ground/crypt", "src/ground/nesting", "src/ground/trace", "src/ground/pluginbase", "src/ground/blobcopy", "src/ground/logger",
          "src/jsext"}},
        {"src/wrapper/files",
         {"src/ground/crypt", "src/ground/nesting", "src/ground/trace", "src/ground/pluginbase", "src/ground/blobcopy", "src/ground/logger",
          "src/jsext", "src/wrapper/bytearray"}},
        {"src/helpers",
         {"src/ground/crypt", "src/ground/nesting", "src/ground/tls", "src/ground/trace", "src/ground/pluginbase", "src/ground/blobcopy",
          "src/core/common", "src/ground/logger", "src/core/post", "src/jsext", "src/wrapper/valuetypes"}},
        {"src/threads",
         {"src/ground/dispatch", "src/ground/trace", "src/ground/pluginbase", "src/core/common", "src/ground/logger", "src/core/script",
          "src/core/post", "src/jsext", "src/wrapper/bytearray", "src/wrapper/files"}},
        {"src/serial",
         {"src/ground/dispatch", "src/ground/qtserial", "src/ground/trace", "src/ground/pluginbase", "src/ground/blobcopy", "src/ground/logger", "src/core/post",
          "src/jsext", "src/wrapper/bytearray"}},
        // The edition hooks of an edition may reach any script class.
        {"src/edition",
         {"src/ground/pluginbase", "src/core/common", "src/ground/logger", "src/core/script", "src/core/http", "src/core/post",
          "src/core/server", "src/jsext", "src/wrapper/typedarrays", "src/wrapper/valuetypes", "src/wrapper/bytearray", "src/wrapper/files",
          "src/helpers", "src/threads", "src/serial"}},
        // The desktop edition's value types and script objects.
        {"src/wrapper/guitypes", {"src/ground/nesting", "src/ground/blobcopy", "src/wrapper/valuetypes"}},
        {"src/ext_gui/login", {"src/core/common"}},
        {"src/ext_gui",
         {"src/ground/trace", "src/ground/pluginbase", "src/core/common", "src/ground/logger", "src/core/post", "src/jsext",
          "src/ext_gui/login"}},
        // The constructor tables register every script class; the desktop's
        // fills the edition's table of GUI classes.
        {"src/constructors",
         {"src/core/script", "src/core/server", "src/jsext", "src/wrapper/typedarrays", "src/wrapper/valuetypes",
          "src/wrapper/bytearray", "src/wrapper/files", "src/helpers", "src/threads", "src/serial", "src/edition", "src/wrapper/guitypes",
          "src/ext_gui"}},
        // The web view plug-in links the desktop edition's login dialog,
        // authenticator and channel page.
        {"plugins/PluginWebkit", {"src/ground/trace", "src/ground/pluginbase", "src/ext_gui"}},
        {"prj/Service/kit", {}},
        {"prj/Service",
         {"prj/Service/kit", "src/core/common", "src/ground/logger", "src/core/script", "src/core/server",
          "src/constructors"}},
        {"prj/Gui",
         {"src/ground/trace", "src/core/common", "src/ground/logger", "src/core/server", "src/jsext", "src/edition",
          "src/constructors"}},
        {"prj/Kep_streamer/src", {"src/core/common", "src/ground/logger"}},
        {"prj/Kep_streamer", {"prj/Kep_streamer/src", "prj/Service/kit", "src/core/common", "src/ground/logger"}},
        {"prj/ui-loader", {kNetwork, "src/core/common", "src/ext_gui/login"}},
        // The capture tool finds its folders as the form loader does.
        {"prj/web-capture", {"prj/ui-loader", "src/core/common"}},
    };
    return table;
}

// Where the tree's own code lives; every folder below them with sources
// is a level.
const char* const kCodeRoots[] = {"src", "prj"};

const Level* levelOf(const QString& folder)
{
    for (const Level& level : levels()) {
        if (folder == QLatin1String(level.dir))
            return &level;
    }
    return nullptr;
}

bool inTests(const QString& path)
{
    return path.contains(QLatin1String("/tests/")) || path.endsWith(QLatin1String("/tests"));
}

const QStringList& sourcePatterns()
{
    static const QStringList patterns = {QStringLiteral("*.h"), QStringLiteral("*.h.in"), QStringLiteral("*.cpp"),
                                         QStringLiteral("*.c")};
    return patterns;
}

QString headerName(const QString& file)
{
    return QFileInfo(file).fileName().remove(QRegularExpression(QStringLiteral("\\.in$")));
}

} // namespace

QStringList tst_Layering::sourcesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(root() + QLatin1Char('/') + folder, sourcePatterns(), QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QStringList tst_Layering::includedNames(const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    auto it = include.globalMatch(QString::fromUtf8(source.readAll()));
    while (it.hasNext())
        names << QFileInfo(it.next().captured(1)).fileName();
    return names;
}

// The longest way down from the folder, 0 for one that stands on nothing;
// -1 for a way that comes back to a folder on it, and `way` ends there.
int tst_Layering::rank(const QString& folder, QStringList& way) const
{
    const bool again = way.contains(folder);
    way << folder;
    if (again)
        return -1;
    int highest = 0;
    if (const Level* level = levelOf(folder)) {
        for (const char* below : level->below) {
            const int step = rank(QLatin1String(below), way);
            if (step < 0)
                return -1;
            highest = qMax(highest, step + 1);
        }
    }
    way.removeLast();
    return highest;
}

int tst_Layering::rank(const QString& folder) const
{
    QStringList way;
    return rank(folder, way);
}

void tst_Layering::initTestCase()
{
    for (const Level& level : levels()) {
        for (const QString& file : sourcesIn(QLatin1String(level.dir))) {
            if (file.endsWith(QLatin1String(".h")) || file.endsWith(QLatin1String(".h.in")))
                m_headerFolders[headerName(file)].insert(QLatin1String(level.dir));
        }
    }
}

// Each folder a level stands on is a level of its own, of a lower rank; no
// way down comes back up. The ranks are printed, lowest first.
void tst_Layering::levelsStandOnLowerOnes()
{
    QMap<int, QStringList> byRank;
    for (const Level& level : levels()) {
        const QString folder = QLatin1String(level.dir);
        QVERIFY2(QDir(root()).exists(folder), qPrintable(folder + QStringLiteral(" is gone: drop its level")));
        for (const char* below : level.below)
            QVERIFY2(levelOf(QLatin1String(below)), qPrintable(folder + QStringLiteral(" stands on ") + below));
        QStringList way;
        const int rank = this->rank(folder, way);
        QVERIFY2(rank >= 0, qPrintable(QStringLiteral("circle: ") + way.join(QStringLiteral(" -> "))));
        byRank[rank] << folder;
    }
    for (auto it = byRank.cbegin(); it != byRank.cend(); ++it)
        qInfo("rank %d: %s", it.key(), qPrintable(it.value().join(QStringLiteral(", "))));
}

void tst_Layering::everyFolderHasALevel_data()
{
    QTest::addColumn<QString>("folder");
    QSet<QString> folders;
    for (const char* code : kCodeRoots) {
        const QString top = root() + QLatin1Char('/') + QLatin1String(code);
        QDirIterator it(top, sourcePatterns(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!inTests(file))
                folders.insert(relative(QFileInfo(file).absolutePath()));
        }
    }
    QStringList sorted = folders.values();
    sorted.sort();
    for (const QString& folder : sorted)
        QTest::newRow(qPrintable(folder)) << folder;
}

void tst_Layering::everyFolderHasALevel()
{
    QFETCH(QString, folder);
    QVERIFY2(levelOf(folder), qPrintable(folder + QStringLiteral(" has no level: add it to the table")));
}

void tst_Layering::includesPointDown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    for (const Level& level : levels()) {
        for (const QString& file : sourcesIn(QLatin1String(level.dir)))
            QTest::newRow(qPrintable(relative(file))) << file << QString::fromLatin1(level.dir);
    }
}

void tst_Layering::includesPointDown()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    const Level* level = levelOf(folder);
    QVERIFY(level);
    QSet<QString> allowed {folder};
    for (const char* below : level->below)
        allowed.insert(QLatin1String(below));
    QVERIFY(QFileInfo::exists(file));
    QStringList wrong;
    for (const QString& name : includedNames(file)) {
        const QSet<QString> owners = m_headerFolders.value(name);
        if (owners.contains(folder))
            continue;
        for (const QString& owner : owners) {
            if (!allowed.contains(owner))
                wrong << QStringLiteral("%1 (%2)").arg(name, owner);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("includes from above or beside: ") + wrong.join(QStringLiteral(", "))));
}

void tst_Layering::workersIncludeNoOwner_data()
{
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QStringList>("owners");
    struct Family
    {
        std::vector<const char*> folders;
        QStringList workers;
        QStringList owners;
    };
    // Every file of a folder but its owner's pair, by base name.
    const auto filesBesideOwner = [](const char* folder, const QString& owner) {
        QStringList names;
        for (const QString& file : sourcesIn(QLatin1String(folder))) {
            const QString name = QFileInfo(file).completeBaseName();
            if (name != owner && !names.contains(name))
                names << name;
        }
        return names;
    };
    const std::vector<const char*> network {kNetwork};
    const QStringList servers {QStringLiteral("vornlocalserver.h"), QStringLiteral("vorntcpserver.h")};
    const QStringList clientThreads {QStringLiteral("vornclientthread.h"), QStringLiteral("vornlocalthread.h"),
                                     QStringLiteral("vorntcpthread.h")};
    QStringList serverWorkers = filesBesideOwner(kServer, QStringLiteral("vornserver"));
    serverWorkers.removeAll(QStringLiteral("vornauthcallback"));
    const QList<Family> families {
        {network, {"vornclientthread", "vornlocalthread", "vorntcpthread", "vornframedservercore", "vornclienttable"},
         servers},
        {network,
         {"vornclientreader", "vornsocketworker", "vornlocalsocketworker", "vorntcpsocketworker",
          "vornsocketshutdownhelper", "vornhalfclosedlink", "vornstreamdecoder"},
         servers + clientThreads},
        {network, {"vorntcpreader"},
         {QStringLiteral("vorntcpsocketobject.h"), QStringLiteral("vorntcpclient.h"), QStringLiteral("vorntcpscaner.h")}},
        {network, {"vornwebsocketwire", "vornwebsocketlistener", "vornwebsocketlinger", "vornwebsocketframescan"},
         {QStringLiteral("vornwebsocketserver.h")}},
        // The post's collaborators read its context and return outcomes.
        {{kPost}, filesBesideOwner(kPost, QStringLiteral("vornpost")), {QStringLiteral("vornpost.h")}},
        // The server's collaborators (its update search and finders among
        // them) take their inputs and return outcomes. The account check's
        // script function reaches the server as a script does.
        {{kServer}, serverWorkers, {QStringLiteral("vornserver.h")}},
        // A port queue's exchange returns the queue's next step.
        {{kSerial}, {"vornexchangecycle"}, {QStringLiteral("vornserialqueue.h"), QStringLiteral("vornelevator.h")}},
    };
    for (const Family& family : families) {
        const auto familyFile = [&family](const QString& name) {
            for (const char* folder : family.folders) {
                const QString file = root() + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + name;
                if (QFileInfo::exists(file))
                    return file;
            }
            return QString();
        };
        for (const QString& worker : family.workers) {
            // Every worker has a header; a header-only one has no source.
            const QString header = worker + QStringLiteral(".h");
            const QString headerFile = familyFile(header);
            QTest::newRow(qPrintable(headerFile.isEmpty() ? header : relative(headerFile)))
                << (headerFile.isEmpty() ? header : headerFile) << family.owners;
            const QString source = familyFile(worker + QStringLiteral(".cpp"));
            if (!source.isEmpty())
                QTest::newRow(qPrintable(relative(source))) << source << family.owners;
        }
    }
}

void tst_Layering::workersIncludeNoOwner()
{
    QFETCH(QString, worker);
    QFETCH(QStringList, owners);
    QVERIFY2(QFileInfo::exists(worker), qPrintable(worker));
    QStringList found;
    for (const QString& name : includedNames(worker)) {
        if (owners.contains(name))
            found << name;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

// A check that finds no headers, or ranks nothing, would pass for ever.
void tst_Layering::checkSeesTheLevels()
{
    const auto folderOf = [this](const char* header) { return m_headerFolders.value(QLatin1String(header)); };
    QCOMPARE(folderOf("vornserver.h"), QSet<QString> {QStringLiteral("src/core/server")});
    QCOMPARE(folderOf("vornversion.h"), QSet<QString> {QStringLiteral("src/core/common")});
    QCOMPARE(folderOf("vornblobcopy.h"), QSet<QString> {QStringLiteral("src/ground/blobcopy")});
    const auto rankOf = [this](const char* folder) { return rank(QLatin1String(folder)); };
    QVERIFY(rankOf("src/core/post") > rankOf("src/core/http"));
    QVERIFY(rankOf("src/core/post") > rankOf("src/core/profiler"));
    QVERIFY(rankOf("src/core/http") > rankOf("src/ground/blobcopy"));
    QVERIFY(rankOf("src/core/server") > rankOf(kNetwork));
    QVERIFY(rankOf("src/wrapper/bytearray") > rankOf("src/jsext"));
    QVERIFY(rankOf("src/threads") > rankOf("src/wrapper/bytearray"));
    QVERIFY(rankOf("src/edition") > rankOf("src/serial"));
    QVERIFY(rankOf("src/constructors") > rankOf("src/threads"));
    QVERIFY(rankOf("prj/Service") > rankOf("src/constructors"));
}

QTEST_GUILESS_MAIN(tst_Layering)
#include "tst_layering.moc"
