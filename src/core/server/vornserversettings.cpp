/*
 * Turns the command line and the configuration file into the settings in effect. readFile fills
 * the shared document, locateServerElement sees to the server branch, and the apply methods then
 * work on that document, so they must come after both. Most of them read a key, put a default in
 * place of an empty value, act on it and write the outcome back, which lets later readers of the
 * document find a value. Logging comes first so that the following messages already obey it. The
 * main settings are cut in two because the forwarding rules need the HTTP port in effect.
 */
#include "vornserversettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextCodec>
#include <QTranslator>
#include <QtNetwork/QHostAddress>
#include <QtXml/QDomNamedNodeMap>

#include "vorncommandline.h"
#include "vornconfigdom.h"
#include "vorncookiefiles.h"
#include "vornenvironment.h"
#include "vornhttpconnection.h"
#include "vornprocess.h"
#include "vornserverlog.h"
#include "vorntext.h"
#include "vorntextfunctions.h"
#include "vornxmlfile.h"

namespace {

const QString kDefaultConfig = QStringLiteral("../etc/vorn.xml");
const QString kFolders = QStringLiteral("folders");
const QString kDefaultInc = QStringLiteral("../stuff/include/ ../stat/js/ ../stat/jsl/");
const QString kDefaultDefFiles = QStringLiteral("index.html index.htm");
constexpr int kMaxFilterSec = 600;
constexpr int kMaxQueueLines = 512;
constexpr double kMiB = 1048576.0;
// Four times kMiB, so a refused logSizeMb ends at the same limit as an empty one.
constexpr double kDefaultSizeBytes = 4194304.0;
// Defaults taken for missing keys are logged from this level on.
constexpr int kDefaultsLevel = 3;
// Translation loads are logged from this level on; from the next, with
// their folder and at that level.
constexpr int kTranslatorLevel = 5;
constexpr int kTranslatorDetailLevel = 6;
// The whole configuration goes to the log from this level on.
constexpr int kConfigDumpLevel = 7;
// So are the forwarding rules and the folders made absolute.
constexpr int kDetailsLevel = 6;

QStringList key(const char* a)
{
    return {QLatin1String(a)};
}

QStringList key(const char* a, const char* b)
{
    return {QLatin1String(a), QLatin1String(b)};
}

bool isDigitsOnly(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// Texts of the log go through the server's translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("VornServer", text);
}

// Parses the text as an IP address without any name lookup, so a host name such as localhost is
// refused.
bool isHostLiteral(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text);
}

} // namespace

// Settings are logged as the start of the server; each call keeps its own
// line, so that series of repeats stay apart.
#define VLOG_INIT(text, level) VLOG_FROM(m_sender, __FILE__, "init", text, level)

// Keeps a reference, not a copy: config must outlive this object, and each write is seen by the
// other users of the same document.
VornServerSettings::VornServerSettings(VornConfigDom& config, QObject* logSender)
    : m_config(config), m_sender(logSender)
{
}

void VornServerSettings::applyCommandLine(const VornCommandLine& line, Given& given, QString& cfgFile)
{
    const QDir programDir = VornProcess::programDir();
    // The name is resolved against the program directory and made relative to it again. A bare
    // a.xml comes out as a.xml, still without a slash, so locateFile goes on to look for it in
    // ../etc.
    if (line.cfgGiven)
        cfgFile = QDir::cleanPath(programDir.relativeFilePath(programDir.absoluteFilePath(line.cfgFile)));
    // Seen and given are separate: a threshold that was seen takes effect at once, but only one
    // marked as given keeps the file's logTrsh from replacing it later.
    if (line.thresholdSeen) {
        setLogThreshold(line.threshold);
        given.threshold = line.thresholdGiven;
    }
    if (line.sizeBytes > 0)
        setLogSizeLimit(line.sizeBytes);
    given.size = line.sizeGiven;
    if (!line.logDir.isEmpty()) {
        const QString dir = QDir::cleanPath(programDir.absoluteFilePath(line.logDir));
        // The folder counts as given only when it exists or could be created. Otherwise the logs
        // folder of the configuration file stays in charge.
        given.dir = QFileInfo(dir).isDir() || QDir().mkpath(dir);
        if (given.dir)
            setLogDir(dir);
    }
    if (!line.termCodec.isEmpty()) {
        // An unknown codec name yields null, and then both the log and the terminal keep the codec
        // they have.
        if (QTextCodec* codec = QTextCodec::codecForName(line.termCodec.toLocal8Bit())) {
            setLogCodec(line.termCodec);
            VornProcess::setTerminalCodec(codec);
        }
    }
}

QString VornServerSettings::locateFile(QString& cfgFile)
{
    // Decided before cfgFile is filled in below. An empty name and the exact default text both
    // count as not given, so their path is returned without a check that it exists; a missing
    // default file shows up in readFile as not opened.
    const bool given = !cfgFile.isEmpty() && cfgFile != kDefaultConfig;
    if (cfgFile.isEmpty())
        cfgFile = kDefaultConfig;
    else if (!cfgFile.contains(QLatin1Char('/')))
        cfgFile = QStringLiteral("../etc/") + cfgFile;
    // The name is resolved against the working directory, so that must be set before the
    // configuration is read.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(cfgFile));
    if (!given || QFileInfo::exists(path))
        return path;
    vornLogSeparator(m_sender);
    VLOG_INIT(tr("не найден файл '%1', будет использоваться дефолтный '%2'")
                  .arg(QDir::current().relativeFilePath(path), kDefaultConfig),
              -1);
    cfgFile = kDefaultConfig;
    return QDir::cleanPath(QDir::current().absoluteFilePath(cfgFile));
}

VornXmlFile VornServerSettings::readFile(QString& cfgFile)
{
    const VornXmlFile file = VornXmlFile::read(locateFile(cfgFile));
    if (file.outcome() == VornXmlFile::Outcome::NotOpened) {
        VLOG_INIT(tr("невозможно открыть файл '%1': %2 (код %3) - выход")
                      .arg(cfgFile, file.openError())
                      .arg(file.openErrorCode()),
                  -1);
        return file;
    }
    // Each outcome other than NotOpened replaces the document, so the caller has to look at the
    // outcome of the returned file before using the settings.
    m_config.document() = file.document();
    return file;
}

void VornServerSettings::applyLocale()
{
    const QString name = localeName();
    // A name in the wrong form is not fatal: the hint goes to the log and ru-RU is used. The
    // document keeps the text as it was written.
    if (VornTextFunctions::isLocaleName(name)) {
        QLocale::setDefault(QLocale(name));
        return;
    }
    VLOG_INIT(VornTextFunctions::localeFormatHint(), 0);
    QLocale::setDefault(QLocale(QStringLiteral("ru-RU")));
}

void VornServerSettings::installTranslator(QObject* parent, const QString& name, const QString& locale)
{
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // For example, qt with the locale de gives qt_de.qm.
    const QString fileName = name + QLatin1Char('_') + (locale.isEmpty() ? QLocale::system().name() : locale)
        + QLatin1String(".qm");
    // The parent owns the translator, and a QTranslator removes itself from the application when
    // it is deleted. The translations therefore last exactly as long as the parent.
    auto* translator = new QTranslator(parent);
    const bool loaded = translator->load(fileName, dir);
    QCoreApplication::installTranslator(translator);
    if (!logPasses(kTranslatorLevel))
        return;
    // Lines logged in the name of the application are kept out of the series of repeats, so
    // several loads in a row each show.
    const bool collapse = parent != QCoreApplication::instance();
    const QString outcome = loaded ? tr("успешно") : tr("с ошибкой");
    const QString head = tr("установка файла трансляции");
    const QString tail = tr("завершилась");
    if (!logPasses(kTranslatorDetailLevel))
        logMsg(parent, __FILE__, __LINE__, "installTranslator",
               QStringLiteral("%1 %2 %3 %4").arg(head, fileName, tail, outcome), loaded ? 0 : -1, collapse);
    else
        logMsg(parent, __FILE__, __LINE__, "installTranslator",
               QStringLiteral("%1 %2/%3 %4 %5").arg(head, dir, fileName, tail, outcome),
               loaded ? kTranslatorLevel : -1, collapse);
}

QString VornServerSettings::installTranslations()
{
    vornLogSeparator(m_sender);
    QCoreApplication* app = QCoreApplication::instance();
    installTranslator(app, QStringLiteral("qt"), language);
    installTranslator(app, QStringLiteral("qtbase"), language);
    // The framework's files are asked for with the full language, the program's own with two
    // letters. With auto on a de_DE system that makes qt_de_DE.qm, qtbase_de_DE.qm and Vorn_de.qm.
    // Russian needs no file of its own because the source texts are already Russian.
    const QString inEffect = language.left(2);
    if (inEffect.compare(QLatin1String("ru"), Qt::CaseInsensitive) != 0)
        installTranslator(app, QStringLiteral("Vorn"), inEffect);
    return inEffect;
}

void VornServerSettings::logConfigDump() const
{
    vornLogSeparator(m_sender, QLatin1Char('*'), kConfigDumpLevel);
    VLOG_INIT(tr("конфигурационный файл:") + QLatin1Char('\n') + m_config.dump(), kConfigDumpLevel);
    // The type table is long: only one level further.
    if (logThreshold() > kConfigDumpLevel) {
        vornLogSeparator(m_sender, QLatin1Char('*'), kConfigDumpLevel);
        VLOG_INIT(tr("поддерживаемые типы (MIME):") + QLatin1Char('\n')
                      + VornHttpConnection::mime_all_lst().join(QLatin1Char('\n')),
                  kConfigDumpLevel);
    }
    vornLogSeparator(m_sender, QLatin1Char('*'), kConfigDumpLevel);
}

QString VornServerSettings::cookiePasswordPrefix(const VornConfigDom& config)
{
    const QString prefix = config.configAttribute(VornConfigDom::namePath({QStringLiteral("cookiePswPrefix")}));
    return prefix.isEmpty() ? QLatin1String(VornCookieFiles::kDefaultPrefix) : prefix;
}

// Any other text, such as yes, on or an empty one, means off. A setting that is on by default must
// therefore replace the empty text before it asks, as applyCompressor does.
bool VornServerSettings::isOn(const QString& text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

QString VornServerSettings::absoluteForm(const QString& path)
{
    const QString found = VornEnvironment::absolutePath(path);
    return found.isEmpty() ? QDir::cleanPath(QDir::current().absoluteFilePath(path)) : found;
}

QString VornServerSettings::read(const QStringList& path) const
{
    return m_config.configAttribute(path);
}

void VornServerSettings::write(const QStringList& path, const QString& value)
{
    // The last part of the path names the attribute, the parts before it the element: folders,
    // logs sets logs on folders. A path of one part passes an empty element path, and the path
    // itself must not be empty.
    m_config.setConfigAttribute(path.mid(0, path.size() - 1), path.last(), value);
}

void VornServerSettings::locateServerElement()
{
    // The search only decides whether the line is logged; ensureServerElement runs in either case.
    if (m_config.document().elementsByTagName(QStringLiteral("server")).isEmpty())
        VLOG_INIT(tr("vorn.xml не содержит ветки <server> - добавляется по умолчанию"), 1);
    m_config.ensureServerElement();
}

void VornServerSettings::applyLoggingSettings()
{
    if (!m_given.threshold) {
        const QString text = read(key("logTrsh"));
        // An empty key keeps the threshold already in force, while a text that is no number reads
        // as 0. Nothing is logged or written back here; applyThreshold does that later.
        setLogThreshold(text.isEmpty() ? logThreshold() : text.toInt());
    }
    if (!m_given.size) {
        QString text = read(key("logSizeMb"));
        if (text.isEmpty())
            text = QStringLiteral("4");
        bool ok = false;
        const double megabytes = text.toDouble(&ok);
        const double bytes = megabytes * kMiB;
        // Accepted are sizes above 0 and up to 64: 2.5 gives 2621440 bytes, while 0, 65 and abc
        // all give the default of 4194304.
        setLogSizeLimit(!ok || megabytes <= 0 || megabytes > 64 || bytes == 0 ? kDefaultSizeBytes : bytes);
    }
    // Taken back from the logger rather than from the text, so the document also shows a limit
    // that came from the command line.
    write(key("logSizeMb"), QString::number(logSizeLimit() / kMiB, 'g', 15));

    const QString codec = read(key("termCodec"));
    if (!codec.isEmpty())
        setLogCodec(codec);

    // The key itself is left alone here, since applyLanguageText still has to see whether it was
    // empty. Only the member changes: auto becomes the system's name, for example de_DE.
    language = read(key("language"));
    if (language.isEmpty())
        language = QStringLiteral("ru");
    if (language.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        language = QLocale::system().name();

    QString logs = read(key("folders", "logs"));
    if (logs.isEmpty()) {
        vornLogSeparator(m_sender);
        logs = QStringLiteral("../logs/");
        VLOG_INIT(tr("папка logs по умолчанию %1").arg(logs), kDefaultsLevel);
    }
    // A folder from the command line wins, yet the line below writes logDir either way, so the
    // document names the folder really in use.
    if (!m_given.dir)
        setLogDir(absoluteForm(logs));
    write(key("folders", "logs"), logDir());
}

QString VornServerSettings::localeName() const
{
    // The ru-RU default holds only while the key is empty. Once applyLocaleText has written its
    // own default there, this returns that word, so the locale has to be applied before the main
    // settings.
    const QString text = read(key("locale"));
    return text.isEmpty() ? QStringLiteral("ru-RU") : text;
}

void VornServerSettings::applyMainSettingsHead(const QString& languageInEffect)
{
    applyThreshold();
    applyTermCodec();
    applyLocaleText();
    applyLanguageText(languageInEffect);
    applyLogFilter();
    applyLogQueue();
    applyDefFiles();
    // The port stays text at this point and is passed on as it was read.
    portText = read(key("port"));
    if (portText.isEmpty()) {
        portText = QStringLiteral("8080");
        VLOG_INIT(tr("port по умолчанию %1").arg(portText), kDefaultsLevel);
    }
    write(key("port"), portText);
}

void VornServerSettings::applyMainSettingsTail(quint16 httpPortInEffect)
{
    // Rules that name no port of their own are filed under this one, so it must be the port in
    // effect and not merely the text of the configuration.
    applyForwarding(httpPortInEffect);
    applyCompressor();
    applyAuth();
    applyFolders();
    applySslFlags();
    applyUpdateHosts();
}

void VornServerSettings::applyThreshold()
{
    // The key is then left as the file had it, unlike logSizeMb, which is written back in both
    // cases.
    if (m_given.threshold)
        return;
    QString text = read(key("logTrsh"));
    if (text.isEmpty()) {
        text = QString::number(logThreshold());
        VLOG_INIT(tr("по умолчанию порог логирования: %1").arg(text), kDefaultsLevel);
    } else {
        VLOG_INIT(tr("установлен порог логирования: %1").arg(text), 1);
    }
    write(key("logTrsh"), text);
    setLogThreshold(text.toInt());
}

void VornServerSettings::applyTermCodec()
{
    QString text = read(key("termCodec"));
    if (text.isEmpty()) {
        // This word only fills the document; the log codec is not touched and stays what it was.
        text = QStringLiteral("System");
    } else {
        setLogCodec(text);
        const bool found = QTextCodec::codecForName(text.toLocal8Bit()) != nullptr;
        VLOG_INIT(tr("терминальный кодек: '%1' - %2")
                 .arg(text, found ? tr("установлен") : tr("не установлен")),
             found ? 1 : 0);
    }
    write(key("termCodec"), text);
}

void VornServerSettings::applyLocaleText()
{
    QString text = read(key("locale"));
    if (text.isEmpty()) {
        text = QStringLiteral("Russian");
        VLOG_INIT(tr("локаль по умолчанию: %1").arg(text), kDefaultsLevel);
    } else {
        VLOG_INIT(tr("установлена локаль: %1").arg(text), 1);
    }
    write(key("locale"), text);
}

void VornServerSettings::applyLanguageText(const QString& languageInEffect)
{
    // The key is read only to learn whether it was empty; what gets written is the language in
    // effect. A file that says auto on a de_DE system thus ends up with de, given what
    // installTranslations returned.
    QString text = languageInEffect;
    if (read(key("language")).isEmpty()) {
        text = QStringLiteral("ru");
        VLOG_INIT(tr("язык по умолчанию: %1").arg(text), kDefaultsLevel);
    } else {
        VLOG_INIT(tr("установлен язык: %1").arg(text), 1);
    }
    write(key("language"), text);
}

void VornServerSettings::applyLogFilter()
{
    const QString text = read(key("logFilterSec"));
    if (text.isEmpty()) {
        const QString seconds = QString::number(logExpireInterval() / 1000);
        VLOG_INIT(tr("фильтр повторяющихся сообщений по умолчанию: %1 сек").arg(seconds), kDefaultsLevel);
        write(key("logFilterSec"), seconds);
        return;
    }
    const int n = text.toInt();
    // The file counts in seconds, the logger in milliseconds: 30 gives 30000, 900 is cut to 600
    // and gives 600000, and zero, negative or unreadable text gives 1000.
    setExpireInterval(n > 0 ? qMin(n, kMaxFilterSec) * 1000 : 1000);
    write(key("logFilterSec"), QString::number(n));
    VLOG_INIT(tr("установлен фильтр повторяющихся сообщений: %1 сек").arg(n), 2);
}

void VornServerSettings::applyLogQueue()
{
    const QString text = read(key("logMaxLenQueue"));
    if (text.isEmpty()) {
        const QString lines = QString::number(logQueueCapacity());
        VLOG_INIT(tr("накопительная емкость для вывода лога по http: %1").arg(lines), kDefaultsLevel);
        write(key("logMaxLenQueue"), lines);
        return;
    }
    // 1000 becomes 512; a negative or unreadable value becomes 0. The bounded number is also the
    // one written back.
    const int lines = qBound(0, text.toInt(), kMaxQueueLines);
    setLogQueueCapacity(lines);
    VLOG_INIT(tr("установлена накопительная емкость для вывода лога по http: %1").arg(lines), 2);
    write(key("logMaxLenQueue"), QString::number(lines));
}

void VornServerSettings::applyDefFiles()
{
    QString text = read(key("defFiles"));
    if (text.isEmpty()) {
        text = kDefaultDefFiles;
        VLOG_INIT(tr("дефолтные файлы по умолчанию: %1").arg(text), kDefaultsLevel);
    } else {
        VLOG_INIT(tr("установлены дефолтные файлы: %1").arg(text), 2);
    }
    write(key("defFiles"), text);
    defFiles = VornText::splitAtWhiteSpace(text);
}

void VornServerSettings::applyForwarding(quint16 httpPortInEffect)
{
    QString text = read(key("forwarding"));
    forwarding.clear();
    if (!text.isEmpty()) {
        bool malformed = false;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            QStringList parts = line.simplified().split(QLatin1Char(':'));
            // A rule of three parts lacks the port and gets the current one. With HTTP port 8080,
            // A:B:80 turns into A:8080:B:80 and is stored under 8080 as A:B:80.
            if (parts.size() == 3)
                parts.insert(1, QString::number(httpPortInEffect));
            if (parts.size() != 4) {
                malformed = true;
                continue;
            }
            // Both hosts must be IP addresses and both ports digits. A rule that fails this is
            // passed over without marking the whole text as malformed.
            if (!isHostLiteral(parts.at(0)) || !isHostLiteral(parts.at(2)) || !isDigitsOnly(parts.at(1))
                || !isDigitsOnly(parts.at(3)))
                continue;
            // The map holds one rule per port, so a later line for the same port replaces an
            // earlier one.
            forwarding.insert(quint16(parts.at(1).toUInt()), parts.at(0) + QLatin1Char(':') + parts.at(2)
                                  + QLatin1Char(':') + parts.at(3));
        }
        if (malformed || forwarding.isEmpty())
            text.clear();
        else
            VLOG_INIT(tr("Правила для переадресации: %1").arg(text.simplified()), kDetailsLevel);
    }
    write(key("forwarding"), text);
}

void VornServerSettings::applyCompressor()
{
    QString text = read(key("compressor"));
    if (text.isEmpty())
        text = QStringLiteral("true");
    // The document gets the plain form: 1 is written back as true, yes as false.
    compressor = isOn(text);
    write(key("compressor"), compressor ? QStringLiteral("true") : QStringLiteral("false"));
    VLOG_INIT(tr("сжатие WEB содержимого: %1")
             .arg(compressor ? tr("включено") : tr("выключено")),
         1);
}

void VornServerSettings::applyAuth()
{
    authName = read(key("auth", "baseAuthUserName"));
    authPass = read(key("auth", "baseAuthUserPass"));
    authToken.clear();
    // The Basic credentials form, name and password joined by a colon and encoded as Base64: a and
    // b give YTpi. One of the two is enough for a token; with both empty it stays empty.
    if (!authName.isEmpty() || !authPass.isEmpty())
        authToken = QString::fromLatin1((authName + QLatin1Char(':') + authPass).toLocal8Bit().toBase64());
    QString type = read(key("auth", "type"));
    // With the accounts of the operating system the configured user, password and token are
    // dropped, and the writes below empty them in the document too. Any type other than os ends as
    // vorn.
    if (type.compare(QLatin1String("os"), Qt::CaseInsensitive) == 0) {
        authType = AuthType::Os;
        authName.clear();
        authPass.clear();
        authToken.clear();
    } else {
        type = QStringLiteral("vorn");
        authType = AuthType::Vorn;
    }
    write(key("auth", "baseAuthUserName"), authName);
    write(key("auth", "baseAuthUserPass"), authPass);
    write(key("auth", "type"), type);
}

void VornServerSettings::applyFolders()
{
    QDomElement folders = m_config.configElementAt({kFolders});
    const QDomNamedNodeMap attributes = folders.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        QDomAttr attr = attributes.item(i).toAttr();
        // This attribute holds a list of folders, not one path; applyIncludeFolders splits it up.
        if (attr.name() == QLatin1String("inc"))
            continue;
        const QString path = VornEnvironment::absolutePath(attr.value());
        // A folder that is not found keeps its text as written, so only existing ones become
        // absolute.
        if (path.isEmpty() || !QFileInfo(path).isDir())
            continue;
        // QDomAttr is a handle to the node, so this changes the document itself. Only values
        // change, which keeps the count and the indexes of the loop valid.
        attr.setValue(path);
        VLOG_INIT(QStringLiteral("folders: '%1' = '%2'").arg(attr.name(), path), kDetailsLevel);
    }
    applyDefaultFolder("data", "../data/", tr("папка data по умолчанию %1"), false);
    applyDefaultFolder("stuff", "../stuff/", tr("папка stuff по умолчанию %1"), false);
    applyDefaultFolder("stat", "../stat/", tr("папка stat по умолчанию %1"), true);
    // Must follow the default for stat, because the include list ends with that folder.
    applyIncludeFolders();
}

void VornServerSettings::applyDefaultFolder(const char* name, const char* defaultPath, const QString& message,
                                            bool showRelative)
{
    if (!read(key("folders", name)).isEmpty())
        return;
    const QString path = absoluteForm(QLatin1String(defaultPath));
    // The flag affects the message alone; the document gets the absolute path in both cases.
    VLOG_INIT(message.arg(showRelative ? QLatin1String(defaultPath) : path), kDefaultsLevel);
    write(key("folders", name), path);
}

void VornServerSettings::applyIncludeFolders()
{
    QString text = read(key("folders", "inc"));
    if (text.isEmpty()) {
        text = kDefaultInc;
        VLOG_INIT(tr("каталоги inc по умолчанию %1").arg(text), kDefaultsLevel);
    }
    // Empty parts would name the working directory as an include folder.
    QStringList entries = VornText::splitAtWhiteSpace(text, Qt::SkipEmptyParts);
    // Duplicates are found by their text, before the paths are made absolute, so two spellings of
    // one folder both stay.
    entries.removeDuplicates();
    QDomElement folders = m_config.configElementAt({kFolders});
    for (int i = 0; i < entries.size(); ++i)
        folders.setAttribute(QStringLiteral("inc%1").arg(i), absoluteForm(entries.at(i)));
    QString stat = read(key("folders", "stat"));
    if (stat.isEmpty())
        stat = QStringLiteral("../stat/");
    // The stat folder takes the number after the last entry. For an inc of a/ b/ a/ the entries
    // are a/ and b/, so they become inc0 and inc1, stat becomes inc2, and inc_counts is 3.
    folders.setAttribute(QStringLiteral("inc%1").arg(entries.size()), absoluteForm(stat));
    folders.setAttribute(QStringLiteral("inc_counts"), QString::number(entries.size() + 1));
}

void VornServerSettings::applySslFlags()
{
    // A missing flag reads as off and is written back as false, so both SSL keys are present
    // afterwards.
    sslEnabled = isOn(read(key("ssl", "enabled")));
    write(key("ssl", "enabled"), sslEnabled ? QStringLiteral("true") : QStringLiteral("false"));
    ignoreSelfSignSsl = isOn(read(key("ssl", "ignoreSelfSignSsl")));
    write(key("ssl", "ignoreSelfSignSsl"), ignoreSelfSignSsl ? QStringLiteral("true") : QStringLiteral("false"));
}

// The update hosts in the order they are asked, the port of their UDP and
// HTTPS answers, and how long one search waits for them.
void VornServerSettings::applyUpdateHosts()
{
    const QStringList hosts = VornText::splitAtWhiteSpace(read(key("update", "hosts")), Qt::SkipEmptyParts);
    updateHosts.hosts = hosts.isEmpty() ? VornUpdateHosts::defaultHosts() : hosts;
    write(key("update", "hosts"), updateHosts.hosts.join(QLatin1Char(' ')));
    bool ok = false;
    const uint port = read(key("update", "port")).toUInt(&ok);
    // Ports 1 to 65535 pass; 0, 70000 and abc all give the default.
    updateHosts.port = ok && port > 0 && port < 65536 ? quint16(port) : VornUpdateHosts::kDefaultPort;
    write(key("update", "port"), QString::number(updateHosts.port));
    // The call sets ok afresh, so the result of the port does not carry over to the search time.
    const int searchMs = read(key("update", "searchMs")).toInt(&ok);
    updateHosts.searchMs = ok && searchMs > 0 ? searchMs : VornUpdateHosts::kDefaultSearchMs;
    write(key("update", "searchMs"), QString::number(updateHosts.searchMs));
}
