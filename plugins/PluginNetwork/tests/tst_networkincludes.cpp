#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

// The network classes are built into the plug-in as well, which links the
// plug-in base and Qt only: no source of theirs may include a header of the
// host core.
class tst_NetworkIncludes : public QObject
{
    Q_OBJECT
private slots:
    void noHostCoreHeaders_data();
    void noHostCoreHeaders();
};

namespace {

QString root()
{
    return QStringLiteral(VORN_SOURCE_DIR);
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
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Text));
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    auto it = include.globalMatch(QString::fromUtf8(source.readAll()));
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next().captured(1)).fileName();
        if (core.contains(name))
            found << name;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_NetworkIncludes)
#include "tst_networkincludes.moc"
