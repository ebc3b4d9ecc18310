/*
 * Gives the host a sound device made of files in its own tree. unavailable() rules out a run
 * without root; prepare() makes the folder, sets the shim's two paths and the launcher, and then
 * lets the base class copy the sample.
 */
#include "vorndocsoundfixture.h"

#include <QDir>

#include <unistd.h>

#include "scratchinstall.h"
#include "vorndocstagedhost.h"

QString VornDocSoundFixture::unavailable() const
{
    // The effective user counts, and an empty string means the fixture can be used.
    return ::geteuid() == 0 ? QString() : QStringLiteral("no mount namespace for a sound device here (it needs root)");
}

bool VornDocSoundFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    ScratchInstall& tree = host.install();
    const QString room = tree.path(QStringLiteral("temp/room"));
    if (!QDir().mkpath(room)) {
        error = QStringLiteral("no folder %1 for the sound device").arg(room);
        return false;
    }
    tree.setEnv(QStringLiteral("OSS_SHIM_JOURNAL"), tree.path(QStringLiteral("temp/oss-journal")));
    tree.setEnv(QStringLiteral("OSS_SHIM_PCM"), tree.path(QStringLiteral("temp/oss.pcm")));
    tree.setLauncher({QStringLiteral("sh"), QStringLiteral(VORN_OSS_ROOM), QStringLiteral(VORN_OSS_SHIM), room});
    return VornDocSampleFixture::prepare(host, port, error);
}
