#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

// The network classes are built into the plug-in as well, which links the
// plug-in base and Qt only: no source of theirs may include a header of the
// host core. Inside them, the workers of a socket object (client threads,
// readers) take what they need by reference and include no header of the
// object that owns them.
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
    const QStringList servers {QStringLiteral("vornlocalserver.h"), QStringLiteral("vorntcpserver.h")};
    for (const char* worker : {"vornclientthread", "vornlocalthread", "vorntcpthread", "vornframedservercore"}) {
        for (const char* suffix : {".h", ".cpp"})
            QTest::newRow(qPrintable(QLatin1String(worker) + QLatin1String(suffix)))
                << QLatin1String(worker) + QLatin1String(suffix) << servers;
    }
    for (const char* suffix : {".h", ".cpp"})
        QTest::newRow(qPrintable(QStringLiteral("vorntcpreader") + QLatin1String(suffix)))
            << QStringLiteral("vorntcpreader") + QLatin1String(suffix)
            << QStringList {QStringLiteral("vorntcpsocketobject.h"), QStringLiteral("vorntcpclient.h"),
                            QStringLiteral("vorntcpscaner.h")};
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
