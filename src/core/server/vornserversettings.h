#ifndef VORNSERVERSETTINGS_H
#define VORNSERVERSETTINGS_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "vornupdatehosts.h"

class QObject;
class VornConfigDom;
class VornXmlFile;
class VornCommandLine;

// Loads the configuration file into the document, reads the server settings
// of the document, applies those of the logger, the process, the locale and
// the translations, and completes the document in memory with the value in
// effect of every key it knows.
class VornServerSettings
{
public:
    // Which logging options the command line gave: those win over the file.
    struct Given
    {
        bool threshold = false;
        bool size = false;
        bool dir = false;
    };

    // How clients prove who they are: the Basic user and password of the
    // configuration, or the accounts of the operating system.
    enum class AuthType { Vorn, Os };

    VornServerSettings(VornConfigDom& config, QObject* logSender);

    // The options of the command line that name the configuration file and
    // set the logger; given tells which of those the file must not change.
    static void applyCommandLine(const VornCommandLine& line, Given& given, QString& cfgFile);

    void setGivenByCommandLine(const Given& given) { m_given = given; }

    // The file that cfgFile names (a bare name in ../etc, the default file
    // when none or a missing one is named), read into the document unless
    // it cannot be opened; cfgFile becomes the name in effect.
    VornXmlFile readFile(QString& cfgFile);
    void locateServerElement();
    void applyLoggingSettings();
    // The locale text for the process-wide default locale.
    QString localeName() const;
    void applyLocale();
    // Loads the translations of the language; returns the language in
    // effect, its first two letters.
    QString installTranslations();
    // Up to and including the HTTP port text; the listener is set up next.
    void applyMainSettingsHead(const QString& languageInEffect);
    void applyMainSettingsTail(quint16 httpPortInEffect);

    // The whole document and, one level further, the MIME types, when the
    // log threshold asks for them.
    void logConfigDump() const;

    // The prefix of the cookie files' passwords: a setting, so that an
    // installation can make its files its own.
    static QString cookiePasswordPrefix(const VornConfigDom& config);

    // Loads name_locale.qm from the framework's translations directory and
    // installs it, loaded or not; an empty locale means the system locale.
    // Public: the desktop's debugger window loads its own.
    static void installTranslator(QObject* parent, const QString& name, const QString& locale);
    static bool isOn(const QString& text);
    // The path as found by VornEnvironment::absolutePath, or made absolute
    // against the working directory when it exists nowhere yet.
    static QString absoluteForm(const QString& path);

    QString language;
    QString portText;
    QStringList defFiles;
    QMap<quint16, QString> forwarding;
    bool compressor = true;
    QString authName;
    QString authPass;
    QString authToken;
    AuthType authType = AuthType::Vorn;
    bool sslEnabled = false;
    bool ignoreSelfSignSsl = false;
    VornUpdateHosts updateHosts;

private:
    QString locateFile(QString& cfgFile);
    QString read(const QStringList& path) const;
    void write(const QStringList& path, const QString& value);

    void applyThreshold();
    void applyTermCodec();
    void applyLocaleText();
    void applyLanguageText(const QString& languageInEffect);
    void applyLogFilter();
    void applyLogQueue();
    void applyDefFiles();
    void applyForwarding(quint16 httpPortInEffect);
    void applyCompressor();
    void applyAuth();
    void applyFolders();
    void applyDefaultFolder(const char* name, const char* defaultPath, const QString& message, bool showRelative);
    void applyIncludeFolders();
    void applySslFlags();
    void applyUpdateHosts();

    VornConfigDom& m_config;
    QObject* m_sender;
    Given m_given;
};

#endif
