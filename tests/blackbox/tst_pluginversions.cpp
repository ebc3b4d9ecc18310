/*
 * Loads plug-in libraries from the staging folder and compares the version text each one returns
 * with a fixed table. The table drives both directions of the check: versionText takes a data row
 * from each entry and opens the matching file, while everyStagedFileIsListed walks the folder and
 * looks each file up in the table. Together they fail on a listed plug-in that is missing as well
 * as on a staged one that nobody listed.
 */
#include <QtTest>

#include "vornplugininterface.h"

// Each staged plug-in file answers the version text of the build it comes
// from, read through the interface as any caller of the file reads it.
class tst_PluginVersions : public QObject
{
    Q_OBJECT
private slots:
    void versionText_data();
    void versionText();
    void everyStagedFileIsListed();

private:
    static QString fileOf(const QString& plugin);
};

namespace {

// Keys are plug-in names without the libVorn prefix and the .so suffix; values are the last part
// of the version text. Raising a plug-in's build number means changing its entry here too.
const QHash<QString, QString>& expectedBuilds()
{
    static const QHash<QString, QString> builds{
        {QStringLiteral("PluginNetwork"), QStringLiteral("1110")}, {QStringLiteral("PluginSQL"), QStringLiteral("1110")},
        {QStringLiteral("PluginPing"), QStringLiteral("1110")},    {QStringLiteral("PluginJV8"), QStringLiteral("1110")},
        {QStringLiteral("PluginProcess"), QStringLiteral("1110")}, {QStringLiteral("PluginPHP"), QStringLiteral("1110")},
        {QStringLiteral("PluginQrCode"), QStringLiteral("1110")},  {QStringLiteral("PluginSound"), QStringLiteral("1110")},
        {QStringLiteral("PluginMEM"), QStringLiteral("1110")},     {QStringLiteral("PluginPlayer"), QStringLiteral("1110")},
        {QStringLiteral("PluginUno201e"), QStringLiteral("1110")}, {QStringLiteral("PluginKKM"), QStringLiteral("1112")},
        {QStringLiteral("PluginExtUi"), QStringLiteral("1112")},   {QStringLiteral("PluginHID"), QStringLiteral("1112")},
        {QStringLiteral("PluginLDAP"), QStringLiteral("1112")},    {QStringLiteral("PluginWebkit"), QStringLiteral("1112")},
        {QStringLiteral("PluginExif"), QStringLiteral("1112")},    {QStringLiteral("PluginAdvantech"), QStringLiteral("1112")},
        {QStringLiteral("PluginSetting"), QStringLiteral("1112")},
    };
    return builds;
}

} // namespace

QString tst_PluginVersions::fileOf(const QString& plugin)
{
    return QStringLiteral(VORN_STAGE_DIR "/" VORN_PLUGIN_SUBDIR "/libVorn%1.so").arg(plugin);
}

void tst_PluginVersions::versionText_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("build");
    // QHash keeps no fixed order, so rows are told apart by their name, not their position.
    for (auto it = expectedBuilds().cbegin(); it != expectedBuilds().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void tst_PluginVersions::versionText()
{
    QFETCH(QString, plugin);
    QFETCH(QString, build);
    QPluginLoader loader(fileOf(plugin));
    QObject* instance = loader.instance();
    // A null instance means the library could not be loaded, and the loader's error text then says
    // why.
    QVERIFY2(instance, qPrintable(loader.errorString()));
    auto* contract = qobject_cast<VornPluginInterface*>(instance);
    QVERIFY(contract);
    // For PluginSQL the whole text has to be Vorn.v.2.9.1.1110.
    QCOMPARE(QString::fromLatin1(contract->vorn_plugin_version()), QStringLiteral("Vorn.v.2.9.1.") + build);
}

// A plug-in added to the stage has a row above.
void tst_PluginVersions::everyStagedFileIsListed()
{
    const QDir folder(QStringLiteral(VORN_STAGE_DIR "/" VORN_PLUGIN_SUBDIR));
    for (const QString& file : folder.entryList({QStringLiteral("libVorn*.so")}, QDir::Files)) {
        // Cuts the 7 characters of libVorn and the 3 of .so: libVornPluginSQL.so has 19
        // characters, so 9 are taken from index 7, giving PluginSQL.
        const QString plugin = file.mid(7, file.size() - 10);
        QVERIFY2(expectedBuilds().contains(plugin), qPrintable(plugin));
    }
}

QTEST_MAIN(tst_PluginVersions)
#include "tst_pluginversions.moc"
