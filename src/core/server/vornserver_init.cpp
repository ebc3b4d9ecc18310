/*
 * Takes the server from stopped to running. init() finds and parses the configuration, then sets
 * up logging, locale and translations, opens the listeners, creates the posts and starts them. The
 * order matters, because later steps read members that earlier ones filled, such as m_cfgFile,
 * m_config and m_language. A configuration that cannot be read or a failed HTTP listener puts the
 * status back to Stopped, from where init() can be tried again.
 */
#include "vornserver.h"

#include "vornprocess.h"
#include "vorntext.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSysInfo>
#include <QTimer>

#include "vornlog.h"
#include "vornstatus.h"
#include "vornserversettings.h"
#include "vornversion.h"

namespace {

// Relative to the current directory, against which locateConfigFile() resolves it.
const QString kDefaultConfig = QStringLiteral("../etc/vorn.xml");
constexpr int kLabelColumn = 26;

// The label points to a string literal, so nothing has to be freed.
struct CpuFeature
{
    const char* label;
    bool present;
};

// Tested on the running CPU, so the start-up log tells what this machine has.
QList<CpuFeature> cpuFeatures()
{
    // Fills the data that the feature tests below read; calling it again does no harm.
    __builtin_cpu_init();
    return {
        {"SSE2", bool(__builtin_cpu_supports("sse2"))},
        {"SSE3", bool(__builtin_cpu_supports("sse3"))},
        {"SSSE3", bool(__builtin_cpu_supports("ssse3"))},
        {"SSE4.1", bool(__builtin_cpu_supports("sse4.1"))},
        {"SSE4.2", bool(__builtin_cpu_supports("sse4.2"))},
        {"AVX", bool(__builtin_cpu_supports("avx"))},
        {"AVX2", bool(__builtin_cpu_supports("avx2"))},
        {"AVX512F", bool(__builtin_cpu_supports("avx512f"))},
        {"AVX512BW", bool(__builtin_cpu_supports("avx512bw"))},
        {"AVX512CD", bool(__builtin_cpu_supports("avx512cd"))},
        {"AVX512DQ", bool(__builtin_cpu_supports("avx512dq"))},
        {"AVX512ER", bool(__builtin_cpu_supports("avx512er"))},
        {"AVX512IFMA", bool(__builtin_cpu_supports("avx512ifma"))},
        {"AVX512PF", bool(__builtin_cpu_supports("avx512pf"))},
        {"AVX512VBMI", bool(__builtin_cpu_supports("avx512vbmi"))},
        {"AVX512VL", bool(__builtin_cpu_supports("avx512vl"))},
    };
}

QString systemLine(const QString& label, const QString& value)
{
    // A label of 10 characters gets 16 spaces. One longer than 26 gets none, since a negative
    // count is raised to 0.
    const int pad = qMax(0, kLabelColumn - label.size());
    return QStringLiteral("%1:%2%3").arg(label, QString(pad, QLatin1Char(' ')), value);
}

} // namespace

// Initialisation may begin from Stopped or PostsStopped. The name passed in serves just the log
// line.
bool VornServer::initGuard(const char* call)
{
    if (m_status == VornStatus::Initializing) {
        VLOG(tr("повторный вызов %1: %2").arg(QLatin1String(call), tr("отмена")), 0);
        return false;
    }
    if (m_status != VornStatus::Stopped && m_status != VornStatus::PostsStopped) {
        VLOG(tr("вызов %1 на рабочем сервере: %2").arg(QLatin1String(call), tr("отмена")), 0);
        return false;
    }
    return true;
}

bool VornServer::init()
{
    if (!initGuard("init()"))
        return false;
    // Set before any work, so that an init() called from within this one is refused by
    // initGuard().
    setStatus(VornStatus::Initializing, false);
    if (isListening()) {
        close();
        VLOG(tr("закрыл прослушивающий порт"), 1);
    } else if (!m_dirGiven) {
        // The default log directory is set before the configuration is read, so that messages from
        // the reading already have a place. A directory from the command line is left alone.
        setLogDir(VornServerSettings::absoluteForm(QStringLiteral("../logs")));
    }
    // The failing method has already logged the reason and set Stopped.
    if (!readConfigFile(locateConfigFile()))
        return false;

    VornServerSettings settings(m_config, this);
    // The settings object is told what came from the command line before any setting is applied.
    settings.setGivenByCommandLine(m_thresholdGiven, m_sizeGiven, m_dirGiven);
    settings.locateServerElement();
    settings.applyLoggingSettings();
    // Must come before the banner, which prints the default locale.
    setLocale(settings.localeName());
    installTranslations(settings);
    logBanner();
    VLOG(tr("имя компьютера '%1'").arg(QSysInfo::machineHostName()), 1);
    VLOG(tr("главный конфиг '%1'").arg(QDir::current().relativeFilePath(QDir::current().absoluteFilePath(m_cfgFile))),
         1);
    // Uses the two-letter language that installTranslations() has just stored.
    settings.applyMainSettingsHead(m_language);
    setUpHttpPort(settings.portText);
    if (!setUpHttpListener()) {
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    settings.applyMainSettingsTail(m_httpPort);
    // Copies the forwarding rules that listen() hands to the listeners, so it has to run first.
    takeSettings(settings);
    applyForwardingRules();
    setUpHttps(settings.sslEnabled);
    listen();
    logConfigDump();
    logSeparator(QLatin1Char('*'));

    if (!createPosts())
        return false;
    initPosts();
    if (isListening())
        writePidFile();
    m_wakeUpper->start();
    // From here on formResponse() serves requests; a request handled earlier is answered 503.
    setStatus(VornStatus::Initialized, true);
    VLOG(tr("инициализация завершена"), 1);
    logSeparator();
    // Emitted from the event loop, so that init() has returned before the receivers run.
    QTimer::singleShot(25, this, &VornServer::initialized);
    return true;
}

// An empty name means the default; a bare "my.xml" becomes "../etc/my.xml"; a name with a slash is
// kept. If a given file is missing, the default takes its place. A missing default is not noticed
// here but when readConfigFile() opens it.
QString VornServer::locateConfigFile()
{
    // Worked out before m_cfgFile is rewritten below, while the name is still as it was given.
    const bool given = !m_cfgFile.isEmpty() && m_cfgFile != kDefaultConfig;
    if (m_cfgFile.isEmpty())
        m_cfgFile = kDefaultConfig;
    else if (!m_cfgFile.contains(QLatin1Char('/')))
        m_cfgFile = QStringLiteral("../etc/") + m_cfgFile;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(m_cfgFile));
    if (!given || QFileInfo::exists(path))
        return path;
    logSeparator();
    VLOG(tr("не найден файл '%1', будет использоваться дефолтный '%2'")
             .arg(QDir::current().relativeFilePath(path), kDefaultConfig),
         -1);
    m_cfgFile = kDefaultConfig;
    return QDir::cleanPath(QDir::current().absoluteFilePath(m_cfgFile));
}

bool VornServer::readConfigFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString name = m_cfgFile.isEmpty() ? QStringLiteral("vorn.xml") : m_cfgFile;
        VLOG(tr("невозможно открыть файл '%1': %2 (код %3) - выход").arg(name, file.errorString()).arg(file.error()),
             -1);
        setStatus(VornStatus::Stopped, false);
        return false;
    }
    const QString text = VornText::utf8UpToZero(file.readAll());
    file.close();
    QString error;
    int line = 0;
    int column = 0;
    if (!m_config.setContent(text, &error, &line, &column))
        return failSyntax(path, error, line, column);
    return true;
}

// Returns false in every case, so that a caller can log, reset the status and leave in one
// statement.
bool VornServer::failSyntax(const QString& filePath, const QString& error, int line, int column)
{
    const QString text = VornText::syntaxErrorText(VornText::shortFileName(filePath), error, line, column, tr("выход"));
    VLOG(text, -1);
    if (isGuiApp())
        dialogCritical(text, QStringLiteral("Vorn"));
    setStatus(VornStatus::Stopped, false);
    return false;
}

void VornServer::installTranslations(VornServerSettings& settings)
{
    logSeparator();
    QString language = settings.language;
    installTranslator(QCoreApplication::instance(), QStringLiteral("qt"), language);
    installTranslator(QCoreApplication::instance(), QStringLiteral("qtbase"), language);
    // Qt's own catalogues are asked for with the full name, the server's with the first two
    // letters: "de_DE" becomes "de". The source texts are Russian, so "ru" needs no catalogue for
    // them.
    language = language.left(2);
    if (language.compare(QLatin1String("ru"), Qt::CaseInsensitive) != 0)
        installTranslator(QCoreApplication::instance(), QStringLiteral("Vorn"), language);
    m_language = language;
}

void VornServer::logBanner()
{
    const auto line = [this](const QString& text) { logMsg(this, __FILE__, __LINE__, "init", text, 1, false); };
    if (logThreshold() > 4)
        logSeparator();
    // The seven texts are inserted in one pass, so a percent sign inside one of them is not taken
    // for a marker.
    line(tr("%1 | Версия ПО: %2 v.%3 (сборка от %4) | Revision SVN %5 | Powered by Qt%6-%7")
             .arg(QStringLiteral("VornGui"), QStringLiteral(VORN_PRODUCT), QStringLiteral(VORN_VERSION),
                  VornProcess::buildDateTime(), QStringLiteral(VORN_REVISION), QStringLiteral(VORN_QT_TAG),
                  QStringLiteral(VORN_COMPILER_TAG))
         + QStringLiteral(".%1").arg(QStringLiteral("x86_64")));
    logSeparator();
    // Up to threshold 3 the product line is the whole banner.
    if (logThreshold() <= 3)
        return;
    const QLocale locale;
    line(systemLine(tr("Версия фреймворка Qt"), QStringLiteral(VORN_QT_VERSION)));
    line(systemLine(tr("Тип лицензирования Qt"), QStringLiteral("Open Source")));
    logSeparator();
    line(systemLine(tr("Версия %1").arg(QStringLiteral("VornGui")), QStringLiteral(VORN_VERSION)));
    line(systemLine(tr("Ревизия %1").arg(QStringLiteral("SVN")), QStringLiteral(VORN_REVISION_STAMP)));
    line(systemLine(tr("Компилятор"), QStringLiteral(VORN_COMPILER)));
    line(systemLine(tr("Скомпилировано для"), QStringLiteral("x64")));
    line(systemLine(tr("Время сборки"), VornProcess::buildDateTime()));
    line(systemLine(tr("Установленная локаль"), QStringLiteral("%1 (%2-%3)").arg(locale.bcp47Name(),
                                                                                 locale.nativeLanguageName(),
                                                                                 locale.nativeCountryName())));
    logSeparator();
    for (const CpuFeature& feature : cpuFeatures())
        line(systemLine(tr("Поддержка %1").arg(QLatin1String(feature.label)), feature.present ? tr("Да") : tr("Нет")));
    logSeparator();
}

// A port set earlier wins over the configuration. The text is cut to 16 bits, so "70000" gives
// 4464, and text that is not a number gives 0.
void VornServer::setUpHttpPort(const QString& portText)
{
    if (m_httpPort == 0)
        m_httpPort = quint16(portText.toUInt() & 0xFFFF);
    // 0, 1 and 65535 ask for a port that the listener chooses.
    if (m_httpPort <= 1 || m_httpPort == 65535)
        m_httpPort = 0;
}

void VornServer::takeSettings(const VornServerSettings& settings)
{
    m_defFiles = settings.defFiles;
    m_forwarding = settings.forwarding;
    m_compressor = settings.compressor;
    m_authName = settings.authName;
    m_authPass = settings.authPass;
    m_authToken = settings.authToken;
    m_authType = settings.authType;
    m_ignoreSelfSignSsl = settings.ignoreSelfSignSsl;
}

// Needs a threshold of 7 or more, although the dump itself is written at level 6.
void VornServer::logConfigDump()
{
    if (logThreshold() <= 6)
        return;
    logSeparator(QLatin1Char('*'));
    VLOG(tr("конфигурационный файл:") + QLatin1Char('\n') + m_config.dump(), 6);
    logSeparator(QLatin1Char('*'));
}
