/*
 * Starts a browser process on a profile directory of its own, collects what it prints and ends it
 * with the object.
 */
#include "headlesschromium.h"

#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int kStopMs = 5000;

} // namespace

// VORN_CHROMIUM wins and is not checked here, so a wrong path shows up only when open fails to
// start it. An empty result means that no browser was found.
QString HeadlessChromium::program()
{
    const QString given = qEnvironmentVariable("VORN_CHROMIUM");
    if (!given.isEmpty())
        return given;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

HeadlessChromium::~HeadlessChromium()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The browser is asked to end and gets 5 seconds before it is killed. This happens before the
    // members go, so it no longer uses the profile directory when that is removed.
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
}

bool HeadlessChromium::open(const QString& url, const QStringList& extraArguments)
{
    const QString browser = program();
    if (browser.isEmpty() || !m_profile.isValid())
        return false;
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                     QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                     QStringLiteral("--user-data-dir=") + m_profile.path()};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << extraArguments << url;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(browser, args);
    // True means that the process runs, not that the page has loaded.
    return m_process.waitForStarted();
}

QString HeadlessChromium::output()
{
    // Reading drains the buffer: each call returns only what was printed since the last one.
    return QString::fromLocal8Bit(m_process.readAll());
}
