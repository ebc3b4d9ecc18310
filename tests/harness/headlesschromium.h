#ifndef HEADLESSCHROMIUM_H
#define HEADLESSCHROMIUM_H

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A headless Chromium that opens one page and keeps running until the
// test is done with it. The browser is the one on PATH, or the one the
// environment variable VORN_CHROMIUM names; it talks to nothing but the
// page's own hosts.
class HeadlessChromium
{
public:
    ~HeadlessChromium();

    static QString program();
    // extraArguments go before the URL (a test's own certificate rule).
    bool open(const QString& url, const QStringList& extraArguments = QStringList());
    QString output();

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

#endif
