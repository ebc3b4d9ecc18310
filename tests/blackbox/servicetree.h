#ifndef SERVICETREE_H
#define SERVICETREE_H

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "scratchinstall.h"

// A scratch installation of the staged service edition with posts whose
// handler scripts lie in stuff/<post name>/.
class ServiceTree
{
public:
    ServiceTree();

    ScratchInstall& install() { return m_install; }
    bool isReady() const { return m_ready; }

    // A post element with its own folder and the handler names given.
    static QByteArray postElement(const QString& name, const QString& extra = QString());
    static QByteArray config(const QList<QByteArray>& posts);
    bool writeConfig(const QList<QByteArray>& posts) { return m_install.writeConfig(config(posts)); }
    bool writeScript(const QString& post, const QString& file, const QString& text);

    // Runs in the foreground on an automatically chosen port, so tests may
    // run side by side.
    bool start(const QStringList& extraArgs = QStringList());
    bool waitFor(const QString& pattern, int timeoutMs = 15000);
    bool stop(int signal);
    QString output() { return m_install.output(); }
    QString tempFile(const QString& name) const;

private:
    ScratchInstall m_install;
    bool m_ready = false;
};

#endif
