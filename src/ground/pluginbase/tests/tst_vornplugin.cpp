/*
 * Checks plug-in libraries from the outside, as a host sees them: the metadata in the file, the
 * casts of the instance, and the life of its global object. initTestCase() makes the server and
 * loads two plug-ins that later tests share, while two special builds are loaded where they are
 * needed. The tests run in the order declared, and one of them deletes the global object for good,
 * so tests that use that object have to stand before it.
 */
#include <QtTest>
#include <QPluginLoader>

#include "hoststandins.h"
#include "vornplugininterface.h"

namespace {

QString pluginPath(const char* name)
{
    return QStringLiteral(VORN_TEST_PLUGIN_DIR "/libVorn%1.so").arg(QLatin1String(name));
}

// The record Qt's loader checks: header, then a CBOR map with the IID, the
// class name and the user metadata {"Keys": ["vrno"]}.
QByteArray expectedMetadata()
{
    // Text lengths are written out by hand in front of the text: 24 for the IID, 10 for the class
    // name, 4 for "Keys" and "vrno". Changing a text means changing its length byte too. The parts
    // add up to 16 + 28 + 12 + 13 + 1 = 70 bytes.
    QByteArray m("QTMETADATA !");
    m += QByteArray::fromHex("00050f00");
    m += QByteArray::fromHex("bf02") + char(0x78) + char(24) + QByteArray("Vorn.2.9.Qt.5158.gcc1220");
    m += QByteArray::fromHex("03") + char(0x6a) + QByteArray("VornPlugin");
    m += QByteArray::fromHex("04a1") + char(0x64) + QByteArray("Keys") + char(0x81) + char(0x64) + QByteArray("vrno");
    // The map was opened without a count, so this byte has to close it.
    m += char(0xff);
    return m;
}

} // namespace

class tst_VornPlugin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void metadataRecordIsByteExact();
    void castTable_data();
    void castTable();
    void interfaceAnswers();
    void globalObjectBelongsToServer();
    void filesKeepTheirOwnClasses();
    void instanceIsKept();
    void deletedGlobalObjectReadsNull();
    void wrongIidIsRefused();
    void nullGlobalObject();

private:
    VornServerStandIn* m_server = nullptr;
    QPluginLoader m_other;
    QPluginLoader m_good;
};

void tst_VornPlugin::initTestCase()
{
    // The global object is made at library load as a child of "server".
    m_server = new VornServerStandIn(QCoreApplication::instance());
    // The name has to be set before the first load() as well, since it is how the server is found.
    m_server->setObjectName(QStringLiteral("server"));
    // Another plug-in file comes first and offers its symbols to every file
    // loaded after it: the test plug-in must still be itself.
    m_other.setFileName(pluginPath("PluginTestOther"));
    m_other.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    QVERIFY2(m_other.load(), qPrintable(m_other.errorString()));
    m_good.setFileName(pluginPath("PluginTestGood"));
    QVERIFY2(m_good.load(), qPrintable(m_good.errorString()));
}

void tst_VornPlugin::metadataRecordIsByteExact()
{
    QFile file(pluginPath("PluginTestGood"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is searched as raw bytes, so the record is checked as stored, without help from the
    // loader.
    const int at = bytes.indexOf("QTMETADATA !");
    QVERIFY(at >= 0);
    const QByteArray expected = expectedMetadata();
    // Guards the fixed 70 below: if the expected record grew, the comparison would otherwise be
    // cut short.
    QCOMPARE(expected.size(), 70);
    QCOMPARE(bytes.mid(at, 70).toHex(), expected.toHex());
}

void tst_VornPlugin::castTable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("interface name") << QByteArray("VornPluginInterface") << "interface";
    QTest::newRow("iid") << QByteArray(VORN_PLUGIN_IID) << "interface";
    QTest::newRow("own class") << QByteArray("VornPlugin") << "object";
    QTest::newRow("QObject") << QByteArray("QObject") << "object";
    // The global object derives from this class, but the plug-in instance does not.
    QTest::newRow("other") << QByteArray("Plugin_base") << "null";
}

void tst_VornPlugin::castTable()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, result);
    QObject* instance = m_good.instance();
    // The interface is a second base beside QObject, so its address may differ from the object's.
    // Comparing untyped pointers shows which of the two a cast returned.
    void* iface = static_cast<VornPluginInterface*>(qobject_cast<VornPluginInterface*>(instance));
    void* cast = instance->qt_metacast(name.constData());
    if (result == QLatin1String("interface"))
        QCOMPARE(cast, iface);
    else if (result == QLatin1String("object"))
        QCOMPARE(cast, static_cast<void*>(instance));
    else
        QCOMPARE(cast, nullptr);
    QCOMPARE(instance->qt_metacast(nullptr), nullptr);
}

void tst_VornPlugin::interfaceAnswers()
{
    auto* iface = qobject_cast<VornPluginInterface*>(m_good.instance());
    QVERIFY(iface);
    QCOMPARE(QByteArray(iface->vorn_plugin_interface()), QByteArray(VORN_PLUGIN_IID));
    QCOMPARE(QByteArray(iface->vorn_plugin_version()), QByteArray("Vorn.v.2.9.1.1110"));
}

void tst_VornPlugin::globalObjectBelongsToServer()
{
    QObject* global = qobject_cast<VornPluginInterface*>(m_good.instance())->globalObject();
    QVERIFY(global);
    // The class is asked for by name because this program has no Plugin_base type of its own to
    // cast to.
    QVERIFY(global->inherits("Plugin_base"));
    QCOMPARE(global->objectName(), QStringLiteral("plugin_TestGood"));
    QCOMPARE(global->parent(), m_server);
    QString objects;
    // objects() is likewise reached by name through the meta-object; the return type given has to
    // match the declared one.
    QVERIFY(QMetaObject::invokeMethod(global, "objects", Q_RETURN_ARG(QString, objects)));
    QCOMPARE(objects, QStringLiteral("TestThing"));
}

void tst_VornPlugin::filesKeepTheirOwnClasses()
{
    QObject* goodInstance = m_good.instance();
    QObject* otherInstance = m_other.instance();
    QVERIFY(goodInstance && otherInstance);
    // Both libraries define classes of the same names. Different meta-object addresses prove that
    // neither took over the other's, even though the first one offers its symbols to the second.
    QVERIFY(goodInstance->metaObject() != otherInstance->metaObject());
    QObject* good = qobject_cast<VornPluginInterface*>(goodInstance)->globalObject();
    QObject* other = qobject_cast<VornPluginInterface*>(otherInstance)->globalObject();
    QCOMPARE(good->objectName(), QStringLiteral("plugin_TestGood"));
    QCOMPARE(other->objectName(), QStringLiteral("plugin_TestOther"));
    // The base class is held separately too: same kind of name, but two distinct meta-objects.
    QVERIFY(good->metaObject()->superClass() != other->metaObject()->superClass());
    QCOMPARE(QLatin1String(good->metaObject()->superClass()->className()), QLatin1String("Plugin_base"));
}

void tst_VornPlugin::instanceIsKept()
{
    QObject* first = m_good.instance();
    // Repeated requests give the same instance, so tests may fetch it afresh without creating
    // another.
    QCOMPARE(m_good.instance(), first);
}

void tst_VornPlugin::deletedGlobalObjectReadsNull()
{
    auto* iface = qobject_cast<VornPluginInterface*>(m_good.instance());
    // Deleted from outside, as happens when its parent server goes away first. The plug-in must
    // notice and answer null instead of a dangling pointer.
    delete iface->globalObject();
    QCOMPARE(iface->globalObject(), nullptr);
    // Called twice to show that deleting an object already gone does nothing, and that no new one
    // is made.
    iface->globalObjectDelete();
    iface->globalObjectDelete();
    QCOMPARE(iface->globalObject(), nullptr);
}

void tst_VornPlugin::wrongIidIsRefused()
{
    QPluginLoader loader(pluginPath("PluginTest_badiid"));
    QObject* instance = loader.instance();
    // Qt loads the library and creates the instance regardless of the IID. The mismatch, 2.8
    // against 2.9, shows only when the cast to the interface gives null.
    QVERIFY2(instance, qPrintable(loader.errorString()));
    QCOMPARE(qobject_cast<VornPluginInterface*>(instance), nullptr);
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(), QStringLiteral("Vorn.2.8.Qt.5158.gcc1220"));
}

void tst_VornPlugin::nullGlobalObject()
{
    QPluginLoader loader(pluginPath("PluginTest_nullglobal"));
    auto* iface = qobject_cast<VornPluginInterface*>(loader.instance());
    QVERIFY2(iface, qPrintable(loader.errorString()));
    // A valid interface does not promise a global object, so callers have to check for null.
    QCOMPARE(iface->globalObject(), nullptr);
}

QTEST_GUILESS_MAIN(tst_VornPlugin)
#include "tst_vornplugin.moc"
