#ifndef VORNSERVERSETTINGS_H
#define VORNSERVERSETTINGS_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "vornupdatehosts.h"

class QObject;
class VornConfigDom;

// Reads the server settings of the configuration document, applies those of
// the logger and the process, and completes the document in memory with the
// value in effect of every key it knows.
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

    void setGivenByCommandLine(const Given& given) { m_given = given; }

    void locateServerElement();
    void applyLoggingSettings();
    // The locale text for the process-wide default locale.
    QString localeName() const;
    // Up to and including the HTTP port text; the listener is set up next.
    void applyMainSettingsHead(const QString& languageInEffect);
    void applyMainSettingsTail(quint16 httpPortInEffect);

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
