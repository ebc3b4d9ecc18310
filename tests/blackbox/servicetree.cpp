#include "servicetree.h"

namespace {

const char* const kProgram = "VornService";

} // namespace

ServiceTree::ServiceTree()
{
    m_ready = m_install.isValid() && m_install.copyProgram(QLatin1String(kProgram));
}

QByteArray ServiceTree::postElement(const QString& name, const QString& extra)
{
    return QStringLiteral("  <post objectName=\"%1\" defDirs=\"stuff@%1\" %2>\n"
                          "    <handlers init=\"init.js\"/>\n"
                          "  </post>\n")
        .arg(name, extra)
        .toUtf8();
}

QByteArray ServiceTree::config(const QList<QByteArray>& posts)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorn>\n  <server/>\n";
    for (const QByteArray& post : posts)
        text += post;
    return text + "</Vorn>\n";
}

bool ServiceTree::writeScript(const QString& post, const QString& file, const QString& text)
{
    return m_install.writeFile(QStringLiteral("stuff/%1/%2").arg(post, file), text.toUtf8());
}

bool ServiceTree::start(const QStringList& extraArgs)
{
    return m_install.start(QLatin1String(kProgram), QStringList{QStringLiteral("-e"), QStringLiteral("-p"),
                                                                QStringLiteral("0")} + extraArgs);
}

bool ServiceTree::waitFor(const QString& pattern, int timeoutMs)
{
    return m_install.waitForOutput(QRegularExpression(pattern), timeoutMs);
}

bool ServiceTree::stop(int signal)
{
    return m_install.stop(signal);
}

QString ServiceTree::tempFile(const QString& name) const
{
    return m_install.path(QStringLiteral("temp/") + name);
}
