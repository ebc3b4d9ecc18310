/*
 * Runs VornServerSettings over short XML documents and checks what it leaves behind: attributes
 * written back into the DOM, fields of the settings object, and the process-wide log values. Most
 * tests go through run(), which loads a document, builds a new settings object and calls the
 * passes in order; commandLineWins and configFile build their own. The scratch tree and working
 * directory are set up once and shared, while init() puts the log values back before each row so
 * that changes do not carry over.
 */
#include <QtTest>

#include <QLocale>

#include <memory>

#include "vornconfigdom.h"
#include "vornlog.h"
#include "vornserversettings.h"
#include "vornxmlfile.h"

namespace {

QString serverWith(const QString& inner)
{
    return QStringLiteral("<Vorn>%1</Vorn>").arg(inner);
}

} // namespace

// The settings passes on a document in memory, run from a scratch working
// directory so that folder defaults resolve inside it.
class tst_VornServerSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void completion_data();
    void completion();
    void effects_data();
    void effects();
    void forwardingRules_data();
    void forwardingRules();
    void authToken_data();
    void authToken();
    void includeFolders();
    void existingFoldersMadeAbsolute();
    void commandLineWins();
    void configFile_data();
    void configFile();

private:
    // Returns m_dom itself, not a copy, so a later call changes what an earlier reference shows.
    // m_settings stays alive afterwards for checks on forwarding, authToken and authType.
    const VornConfigDom& run(const QString& xml);

    // Declared before m_settings so that it is destroyed after it: the settings object works on
    // this very document, as configFile shows when readFile fills the dom passed to the
    // constructor.
    VornConfigDom m_dom;
    std::unique_ptr<VornServerSettings> m_settings;
    QTemporaryDir m_tree;
    QString m_bin;
};

// The folders are siblings of bin, and bin becomes the working directory, so '../data' in a
// document leads to data in the tree. No stuff folder is made, and a row on missing folders rests
// on that.
void tst_VornServerSettings::initTestCase()
{
    QVERIFY(m_tree.isValid());
    for (const char* dir : {"bin", "etc", "logs", "stat", "data"})
        QVERIFY(QDir(m_tree.path()).mkpath(QLatin1String(dir)));
    m_bin = m_tree.filePath("bin");
    QVERIFY(QDir::setCurrent(m_bin));
}

// The log values belong to the process, not to a settings object. The numbers match the default
// rows: 4194304 bytes is 4 MiB for logSizeMb, and 360000 ms is 360 s for logFilterSec.
void tst_VornServerSettings::init()
{
    setLogThreshold(2);
    setLogSizeLimit(4194304);
    setExpireInterval(360000);
    setLogQueueCapacity(16);
    logClearSeries();
}

// A document that does not parse ends the program through qFatal, because QVERIFY expands to a
// bare return, which cannot compile in a function that returns a reference.
const VornConfigDom& tst_VornServerSettings::run(const QString& xml)
{
    if (!m_dom.setContent(xml))
        qFatal("row document does not parse");
    m_settings.reset(new VornServerSettings(m_dom, nullptr));
    m_settings->locateServerElement();
    m_settings->applyLoggingSettings();
    m_settings->applyMainSettingsHead(m_settings->language.left(2));
    // 8080 is handed in as the HTTP port. It comes back as the default of the port attribute and
    // as the key of forwarding rules that name no port of their own.
    m_settings->applyMainSettingsTail(8080);
    return m_dom;
}

// path names the elements below server and ends with the attribute, so {"auth", "type"} is the
// type attribute of auth. written is the text expected there, not the value in force, which
// effects() checks for the log settings.
void tst_VornServerSettings::completion_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("written");
    const QString empty = serverWith("<server/>");
    QTest::newRow("threshold default") << empty << QStringList{"logTrsh"} << "2";
    QTest::newRow("size default") << empty << QStringList{"logSizeMb"} << "4";
    QTest::newRow("codec default") << empty << QStringList{"termCodec"} << "System";
    QTest::newRow("locale default") << empty << QStringList{"locale"} << "Russian";
    QTest::newRow("language default") << empty << QStringList{"language"} << "ru";
    QTest::newRow("filter default") << empty << QStringList{"logFilterSec"} << "360";
    QTest::newRow("queue default") << empty << QStringList{"logMaxLenQueue"} << "16";
    QTest::newRow("default files") << empty << QStringList{"defFiles"} << "index.html index.htm";
    QTest::newRow("port default") << empty << QStringList{"port"} << "8080";
    QTest::newRow("compressor default") << empty << QStringList{"compressor"} << "true";
    QTest::newRow("auth type default") << empty << QStringList{"auth", "type"} << "vorn";
    QTest::newRow("auth name default") << empty << QStringList{"auth", "baseAuthUserName"} << "";
    QTest::newRow("ssl default") << empty << QStringList{"ssl", "enabled"} << "false";
    QTest::newRow("ssl self-signed default") << empty << QStringList{"ssl", "ignoreSelfSignSsl"} << "false";
    QTest::newRow("no server element") << serverWith("<post/>") << QStringList{"port"} << "8080";
    // Sizes out of range or not numeric fall back to 4 and are not moved to the nearest bound. A
    // fraction such as 0.5 is accepted, so the lower bound is not a whole MiB.
    QTest::newRow("size 65") << serverWith("<server logSizeMb='65'/>") << QStringList{"logSizeMb"} << "4";
    QTest::newRow("size 0") << serverWith("<server logSizeMb='0'/>") << QStringList{"logSizeMb"} << "4";
    QTest::newRow("size negative") << serverWith("<server logSizeMb='-2'/>") << QStringList{"logSizeMb"} << "4";
    QTest::newRow("size word") << serverWith("<server logSizeMb='lots'/>") << QStringList{"logSizeMb"} << "4";
    QTest::newRow("size half") << serverWith("<server logSizeMb='0.5'/>") << QStringList{"logSizeMb"} << "0.5";
    QTest::newRow("filter 1000 kept") << serverWith("<server logFilterSec='1000'/>") << QStringList{"logFilterSec"}
                                      << "1000";
    QTest::newRow("filter word") << serverWith("<server logFilterSec='x'/>") << QStringList{"logFilterSec"} << "0";
    // Unlike the size, a queue length outside the range moves to the nearer bound, and the
    // attribute is rewritten: 1000 becomes 512 and -4 becomes 0.
    QTest::newRow("queue clamped") << serverWith("<server logMaxLenQueue='1000'/>") << QStringList{"logMaxLenQueue"}
                                   << "512";
    QTest::newRow("queue negative") << serverWith("<server logMaxLenQueue='-4'/>") << QStringList{"logMaxLenQueue"}
                                    << "0";
    // Letter case does not matter for true, and 1 counts as true. Another word such as yes is
    // written back as false and does not restore the default of true.
    QTest::newRow("compressor capitals") << serverWith("<server compressor='TRUE'/>") << QStringList{"compressor"}
                                         << "true";
    QTest::newRow("compressor 1") << serverWith("<server compressor='1'/>") << QStringList{"compressor"} << "true";
    QTest::newRow("compressor other word") << serverWith("<server compressor='yes'/>") << QStringList{"compressor"}
                                           << "false";
    QTest::newRow("auth os kept as written")
        << serverWith("<server><auth type='OS' baseAuthUserName='u'/></server>") << QStringList{"auth", "type"}
        << "OS";
    QTest::newRow("auth os clears the name")
        << serverWith("<server><auth type='os' baseAuthUserName='u'/></server>")
        << QStringList{"auth", "baseAuthUserName"} << "";
    QTest::newRow("auth other type") << serverWith("<server><auth type='ldap'/></server>")
                                     << QStringList{"auth", "type"} << "vorn";
    QTest::newRow("language cut") << serverWith("<server language='en_US'/>") << QStringList{"language"} << "en";
    QTest::newRow("language auto") << serverWith("<server language='AUTO'/>") << QStringList{"language"}
                                   << QLocale::system().name().left(2);
    QTest::newRow("given threshold") << serverWith("<server logTrsh='4'/>") << QStringList{"logTrsh"} << "4";
    QTest::newRow("ssl on") << serverWith("<server><ssl enabled='True'/></server>") << QStringList{"ssl", "enabled"}
                            << "true";
    QTest::newRow("logs folder") << serverWith("<server/>") << QStringList{"folders", "logs"}
                                 << QDir::cleanPath(m_tree.filePath("logs"));
    QTest::newRow("data default absolute") << empty << QStringList{"folders", "data"}
                                           << QDir::cleanPath(m_tree.filePath("data"));
    // A default folder becomes absolute whether or not it exists. A missing folder given in the
    // document stays as written, see existingFoldersMadeAbsolute.
    QTest::newRow("stuff default absolute even when missing")
        << empty << QStringList{"folders", "stuff"} << QDir::cleanPath(m_tree.filePath("stuff"));
    QTest::newRow("update hosts default") << empty << QStringList{"update", "hosts"}
                                          << VornUpdateHosts::defaultHosts().join(' ');
    QTest::newRow("update hosts one blank apart")
        << serverWith("<server><update hosts=' a\n b  10.0.0.9 '/></server>") << QStringList{"update", "hosts"}
        << "a b 10.0.0.9";
    QTest::newRow("update port default") << empty << QStringList{"update", "port"} << "56026";
    QTest::newRow("update port out of range") << serverWith("<server><update port='70000'/></server>")
                                              << QStringList{"update", "port"} << "56026";
    QTest::newRow("update port given") << serverWith("<server><update port='4000'/></server>")
                                       << QStringList{"update", "port"} << "4000";
    QTest::newRow("update search default") << empty << QStringList{"update", "searchMs"} << "11111";
    QTest::newRow("update search word") << serverWith("<server><update searchMs='soon'/></server>")
                                        << QStringList{"update", "searchMs"} << "11111";
}

void tst_VornServerSettings::completion()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, path);
    QTEST(run(xml).configAttribute(path), "written");
}

// The columns hold values in force, in the units the log uses: logSizeMb is multiplied by 1048576,
// so 0.5 gives 524288 bytes, and logFilterSec by 1000, so 30 gives 30000 ms.
void tst_VornServerSettings::effects_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<double>("sizeBytes");
    QTest::addColumn<int>("expireMs");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("threshold");
    QTest::newRow("defaults") << "" << 4194304.0 << 360000 << 16 << 2;
    QTest::newRow("half MiB") << "logSizeMb='0.5'" << 524288.0 << 360000 << 16 << 2;
    // The interval is held between 1 and 600 seconds: 1000 gives 600000 ms and 0 gives 1000 ms.
    QTest::newRow("filter above 600") << "logFilterSec='1000'" << 4194304.0 << 600000 << 16 << 2;
    QTest::newRow("filter 0 is one second") << "logFilterSec='0'" << 4194304.0 << 1000 << 16 << 2;
    QTest::newRow("filter 30") << "logFilterSec='30'" << 4194304.0 << 30000 << 16 << 2;
    QTest::newRow("queue 1000") << "logMaxLenQueue='1000'" << 4194304.0 << 360000 << 512 << 2;
    // A word reads as threshold 0, not as the 2 set by init(), whereas for logSizeMb a word brings
    // the default back.
    QTest::newRow("threshold word") << "logTrsh='loud'" << 4194304.0 << 360000 << 16 << 0;
}

void tst_VornServerSettings::effects()
{
    QFETCH(QString, server);
    run(serverWith(QStringLiteral("<server %1/>").arg(server)));
    QTEST(logSizeLimit(), "sizeBytes");
    QTEST(logExpireInterval(), "expireMs");
    QTEST(logQueueCapacity(), "capacity");
    QTEST(logThreshold(), "threshold");
}

void tst_VornServerSettings::forwardingRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("rule");
    QTest::newRow("three parts take the HTTP port")
        << "127.0.0.1:10.0.0.2:80" << "127.0.0.1:10.0.0.2:80" << 8080 << "127.0.0.1:10.0.0.2:80";
    QTest::newRow("four parts, blanks around") << "  10.1.1.1:9000:10.0.0.2:81 " << "  10.1.1.1:9000:10.0.0.2:81 "
                                               << 9000 << "10.1.1.1:10.0.0.2:81";
    // One bad line empties the whole attribute, yet the good line before it still takes effect
    // under 8080.
    QTest::newRow("a malformed line empties the text")
        << "127.0.0.1:10.0.0.2:80\nword" << "" << 8080 << "127.0.0.1:10.0.0.2:80";
    QTest::newRow("host name is no literal") << "peer:9000:10.0.0.2:81" << "" << 9000 << "";
    QTest::newRow("port with letters") << "10.1.1.1:90a:10.0.0.2:81" << "" << 90 << "";
}

// The document is assembled through QDom and not by pasting text, so that a line break inside the
// attribute is escaped for XML and reaches the settings as a separator between rules.
void tst_VornServerSettings::forwardingRules()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    QDomDocument doc;
    QDomElement root = doc.createElement("Vorn");
    doc.appendChild(root);
    root.appendChild(doc.createElement("server")).toElement().setAttribute("forwarding", text);
    QTEST(run(doc.toString()).configAttribute({"forwarding"}), "written");
    QTEST(m_settings->forwarding.value(quint16(port)), "rule");
}

// token is the Base64 form of name:password, as HTTP Basic authentication uses it. The name may be
// missing, which gives ':p'. With neither part the token is empty, and with os accounts it is
// empty even though both are given.
void tst_VornServerSettings::authToken_data()
{
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("osAccounts");
    QTest::newRow("name and password") << "baseAuthUserName='user' baseAuthUserPass='pass'"
                                       << QString::fromLatin1(QByteArray("user:pass").toBase64()) << false;
    QTest::newRow("password alone") << "baseAuthUserPass='p'" << QString::fromLatin1(QByteArray(":p").toBase64())
                                    << false;
    QTest::newRow("none") << "" << "" << false;
    QTest::newRow("os accounts") << "type='Os' baseAuthUserName='u' baseAuthUserPass='p'" << "" << true;
}

void tst_VornServerSettings::authToken()
{
    QFETCH(QString, auth);
    run(serverWith(QStringLiteral("<server><auth %1/></server>").arg(auth)));
    QTEST(m_settings->authToken, "token");
    QTEST(m_settings->authType == VornServerSettings::AuthType::Os, "osAccounts");
}

// The repeated ../a is dropped and the double blank adds no entry, so a and b take inc0 and inc1,
// and the stat folder follows as inc2: three in all. The inc attribute itself keeps its original
// text.
void tst_VornServerSettings::includeFolders()
{
    const VornConfigDom& dom = run(serverWith("<server><folders inc='../a ../a  ../b'/></server>"));
    QCOMPARE(dom.configAttribute({"folders", "inc_counts"}), QStringLiteral("3"));
    QCOMPARE(dom.configAttribute({"folders", "inc0"}), QDir::cleanPath(m_tree.filePath("a")));
    QCOMPARE(dom.configAttribute({"folders", "inc1"}), QDir::cleanPath(m_tree.filePath("b")));
    QCOMPARE(dom.configAttribute({"folders", "inc2"}), QDir::cleanPath(m_tree.filePath("stat")));
    QCOMPARE(dom.configAttribute({"folders", "inc"}), QStringLiteral("../a ../a  ../b"));

    // With no inc given, the built-in list applies, four entries long. This call reloads m_dom, so
    // dom above now shows the new document too.
    run(serverWith("<server/>"));
    QCOMPARE(m_dom.configAttribute({"folders", "inc_counts"}), QStringLiteral("4"));
    QCOMPARE(m_dom.configAttribute({"folders", "inc1"}), QDir::cleanPath(m_tree.filePath("stat/js")));
}

void tst_VornServerSettings::existingFoldersMadeAbsolute()
{
    const VornConfigDom& dom = run(serverWith("<server><folders media='../data' gone='../none'/></server>"));
    QCOMPARE(dom.configAttribute({"folders", "media"}), QDir::cleanPath(m_tree.filePath("data")));
    QCOMPARE(dom.configAttribute({"folders", "gone"}), QStringLiteral("../none"));
}

// run() cannot serve here, as setGivenByCommandLine has to come before the passes. The two log
// values set first play the part of the command line and must survive the different ones in the
// document.
void tst_VornServerSettings::commandLineWins()
{
    setLogThreshold(5);
    setLogSizeLimit(1048576);
    VornConfigDom dom;
    QVERIFY(dom.setContent(serverWith("<server logTrsh='1' logSizeMb='8'/>")));
    VornServerSettings settings(dom, nullptr);
    VornServerSettings::Given given;
    given.threshold = true;
    given.size = true;
    settings.setGivenByCommandLine(given);
    settings.applyLoggingSettings();
    settings.applyMainSettingsHead(settings.language);
    QCOMPARE(logThreshold(), 5);
    QCOMPARE(logSizeLimit(), 1048576.0);
    // The size attribute is rewritten from the limit in force, 1048576 bytes being 1 MiB, and no
    // longer says 8. logTrsh below still holds the document's own 1, not the 5 in force.
    QCOMPARE(dom.configAttribute({"logSizeMb"}), QStringLiteral("1"));
    QCOMPARE(dom.configAttribute({"logTrsh"}), QStringLiteral("1"));
    setLogThreshold(2);
}

// Which file the start reads: a bare name lives in ../etc, a missing named
// file gives way to the default one, and the name in effect is kept.
void tst_VornServerSettings::configFile_data()
{
    // files are created in etc before the read, named is what the caller asks for, and inEffect is
    // the name left in cfgFile afterwards. outcome travels as int so that the enum needs no
    // metatype declaration.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("inEffect");
    QTest::addColumn<int>("outcome");
    const int parsed = int(VornXmlFile::Outcome::Parsed);
    const QString fallback = QStringLiteral("../etc/vorn.xml");
    QTest::newRow("none named") << QStringList{"vorn.xml"} << QString() << fallback << parsed;
    QTest::newRow("bare name") << QStringList{"site.xml"} << "site.xml" << "../etc/site.xml" << parsed;
    QTest::newRow("path kept") << QStringList{"site.xml"} << "../etc/./site.xml" << "../etc/./site.xml" << parsed;
    QTest::newRow("missing named") << QStringList{"vorn.xml"} << "gone.xml" << fallback << parsed;
    QTest::newRow("no file") << QStringList{} << QString() << fallback << int(VornXmlFile::Outcome::NotOpened);
    // The file exists, so there is no move to the default one: the syntax error is reported under
    // the file's own name.
    QTest::newRow("broken") << QStringList{"broken.xml"} << "broken.xml" << "../etc/broken.xml"
                            << int(VornXmlFile::Outcome::SyntaxError);
}

void tst_VornServerSettings::configFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, named);
    QDir etc(m_tree.filePath("etc"));
    // Files left by an earlier row would hide a missing one, for example vorn.xml in the 'no file'
    // row.
    for (const QString& old : etc.entryList(QDir::Files))
        QVERIFY(etc.remove(old));
    for (const QString& file : files) {
        QFile out(etc.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 8181 differs from the 8080 used elsewhere, so the port check below shows that the value
        // came from this file.
        out.write(file == QLatin1String("broken.xml") ? "<Vorn><server>" : "<Vorn><server port='8181'/></Vorn>");
    }
    VornConfigDom dom;
    VornServerSettings settings(dom, nullptr);
    QString cfgFile = named;
    const VornXmlFile file = settings.readFile(cfgFile);
    QTEST(cfgFile, "inEffect");
    QTEST(int(file.outcome()), "outcome");
    if (file.parsed())
        QCOMPARE(dom.configAttribute({"port"}), QStringLiteral("8181"));
}

QTEST_GUILESS_MAIN(tst_VornServerSettings)
#include "tst_vornserversettings.moc"
