/*
 * Looks for a key and certificate in a folder and tells the outcome through the callbacks given at
 * construction. seek resets the last result, asks VornKeyPairFinder for a pair, stores the paths
 * and then, if the pair loaded, the key and certificate, and ends with reportOutcome. That step
 * reads the fresh ssl flag, so it has to come last.
 */
#include "vornserverkeypair.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "vorn_sslutils.h"
#include "vornkeypairfinder.h"

namespace {

const QChar kWipe(0x00AA);

QString tr(const char* text)
{
    return QCoreApplication::translate("VornServerKeyPair", text);
}

} // namespace

VornServerKeyPair::VornServerKeyPair(Report report, std::function<bool()> trace, int pathLevel)
    : m_report(std::move(report)), m_trace(std::move(trace)), m_pathLevel(pathLevel)
{
}

VornServerKeyPair::~VornServerKeyPair()
{
    m_passPhrase.fill(kWipe);
}

void VornServerKeyPair::setPassPhrase(const QString& pass)
{
    m_passPhrase.fill(kWipe);
    m_passPhrase = pass;
}

bool VornServerKeyPair::seek(QString folder)
{
    if (!QFileInfo::exists(folder)) {
        m_report("sslDir", tr("не найден каталог!!! %1").arg(tr("Поддержки SSL не будет!")), 0);
        return false;
    }
    // Stored before the search, so that notFoundText names this folder when nothing is found.
    m_soughtFolder = folder;
    ssl = false;
    m_found = false;
    foundName.clear();
    const VornKeyPairFinder::Pair pair = VornKeyPairFinder::find(
        {folder, name, m_passPhrase.toUtf8(), VornKeyPairFinder::NameMatch::Filter},
        [this](VornKeyPairFinder::Failure failure, const QString& path) {
            m_report("sslDir", VornKeyPairFinder::failureText(failure, path), -1);
        });
    // Paths are taken even if the pair did not load; keyPath, certPath and dir can then name newer
    // files than key and certificate came from.
    if (!pair.keyPath.isEmpty()) {
        keyPath = pair.keyPath;
        certPath = pair.certificatePath;
        dir = folder;
    }
    if (pair.loaded()) {
        key = pair.key;
        certificate = pair.certificate;
        // baseName stops at the first dot: "site.main.key" gives "site".
        foundName = QFileInfo(keyPath).baseName();
        if (m_trace())
            m_report("sslDir", QStringLiteral("certInfo:\n") + VORN_SSLUtils::certInfo(certificate, keyPath, certPath), 1);
        ssl = true;
        m_found = true;
    }
    reportOutcome();
    return ssl;
}

void VornServerKeyPair::reportOutcome()
{
    if (ssl) {
        // Only an unset protocol is replaced; a choice made earlier stays.
        if (protocol == QSsl::UnknownProtocol)
            protocol = QSsl::TlsV1_2OrLater;
        if (m_trace()) {
            m_report("sslDir", tr("сервер в режиме SSL шифрования"), 1);
            m_report("sslDir", tr("приватный ключ:  %1").arg(keyPath), m_pathLevel);
            m_report("sslDir", tr("сертификат: %1").arg(certPath), m_pathLevel);
        }
        return;
    }
    // required changes just the wording here; refusing to start is left to the owner.
    m_report("sslDir",
             required ? tr("не найдены файлы!!! Сервер не будет запущен без ключа и сертификата!")
                      : tr("не найдены файлы!!! Сервер будет работать в незащищенном режиме!"),
             0);
    m_report("sslDir", tr("проверьте наличие необходимых файлов для SSL шифрования"), -1);
    m_report("sslDir", tr("не найдены файлы %1 !!! %2").arg(QStringLiteral("*.key *.crt"), tr("Поддержки SSL не будет!")), 0);
    m_report("sslDir", notFoundText(), 0);
}

QString VornServerKeyPair::notFoundText() const
{
    // An empty array takes the pass phrase's place, so the phrase is not handed to the code that
    // builds the message.
    return VornKeyPairFinder::notFoundText({m_soughtFolder, name, QByteArray(), VornKeyPairFinder::NameMatch::Filter});
}
