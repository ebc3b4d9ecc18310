#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

// The network classes are built into the plug-in as well, which links the
// plug-in base and Qt only: no source of theirs may include a header of the
// host core. Inside them, the workers of a socket object (client threads,
// readers) take what they need by reference and include no header of the
// object that owns them (the servers, the client threads, the TCP socket
// object, the WebSocket server).
class tst_NetworkIncludes : public QObject
{
    Q_OBJECT
private slots:
    void noHostCoreHeaders_data();
    void noHostCoreHeaders();
    void workersIncludeNoOwner_data();
    void workersIncludeNoOwner();
};

namespace {

QString root()
{
    return QStringLiteral(VORN_SOURCE_DIR);
}

QStringList includedNames(const QString& file)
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

QStringList filesUnder(const QString& dir, const QStringList& patterns)
{
    QStringList files;
    QDirIterator it(dir, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

void tst_NetworkIncludes::noHostCoreHeaders_data()
{
    QTest::addColumn<QString>("file");
    const QStringList sources = filesUnder(root() + QStringLiteral("/plugins/PluginNetwork/src"),
                                           {QStringLiteral("*.h"), QStringLiteral("*.cpp")});
    QVERIFY(!sources.isEmpty());
    for (const QString& file : sources)
        QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
}

void tst_NetworkIncludes::noHostCoreHeaders()
{
    QFETCH(QString, file);
    QSet<QString> core;
    for (const QString& header : filesUnder(root() + QStringLiteral("/src/core"), {QStringLiteral("*.h")}))
        core.insert(QFileInfo(header).fileName());
    QVERIFY(core.contains(QStringLiteral("vornserver.h")));
    QVERIFY(QFileInfo::exists(file));
    QStringList found;
    for (const QString& name : includedNames(file)) {
        if (core.contains(name))
            found << name;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

void tst_NetworkIncludes::workersIncludeNoOwner_data()
{
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QStringList>("owners");
    struct Family
    {
        QStringList workers;
        QStringList owners;
    };
    const QStringList servers {QStringLiteral("vornlocalserver.h"), QStringLiteral("vorntcpserver.h")};
    const QStringList clientThreads {QStringLiteral("vornclientthread.h"), QStringLiteral("vornlocalthread.h"),
                                     QStringLiteral("vorntcpthread.h")};
    const QList<Family> families {
        {{"vornclientthread", "vornlocalthread", "vorntcpthread", "vornframedservercore", "vornclienttable"}, servers},
        {{"vornclientreader", "vornsocketworker", "vornlocalsocketworker", "vorntcpsocketworker",
          "vornsocketshutdownhelper", "vornhalfclosedlink", "vornstreamdecoder"},
         servers + clientThreads},
        {{"vorntcpreader"},
         {QStringLiteral("vorntcpsocketobject.h"), QStringLiteral("vorntcpclient.h"), QStringLiteral("vorntcpscaner.h")}},
        {{"vornwebsocketwire", "vornwebsocketlistener", "vornwebsocketlinger", "vornwebsocketframescan"},
         {QStringLiteral("vornwebsocketserver.h")}},
    };
    for (const Family& family : families) {
        for (const QString& worker : family.workers) {
            // Every worker has a header; a header-only one has no source.
            const QString header = worker + QStringLiteral(".h");
            const QString source = worker + QStringLiteral(".cpp");
            QTest::newRow(qPrintable(header)) << header << family.owners;
            if (QFileInfo::exists(root() + QStringLiteral("/plugins/PluginNetwork/src/") + source))
                QTest::newRow(qPrintable(source)) << source << family.owners;
        }
    }
}

void tst_NetworkIncludes::workersIncludeNoOwner()
{
    QFETCH(QString, worker);
    QFETCH(QStringList, owners);
    const QString file = root() + QStringLiteral("/plugins/PluginNetwork/src/") + worker;
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QStringList found;
    for (const QString& name : includedNames(file)) {
        if (owners.contains(name))
            found << name;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_NetworkIncludes)
#include "tst_networkincludes.moc"
