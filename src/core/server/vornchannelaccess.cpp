/*
 * Builds the path of the command channel's socket and vets the private folder that holds it,
 * creating the folder on request. The checks run after the creation step, so a folder that was
 * already there must pass the same ones as a new one. A refusal returns an empty string and puts
 * the reason in problem if the caller gave one.
 */
#include "vornchannelaccess.h"

#include <QDir>
#include <QFile>

#include "vornpeerowner.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr mode_t kUserOnly = 0700;
constexpr mode_t kOthersBits = 0077;

} // namespace

uint VornChannelAccess::ownUser()
{
    return VornPeerOwner::hostUser();
}

QString VornChannelAccess::folder()
{
    return QDir::tempPath() + QStringLiteral("/vorn-") + QString::number(ownUser());
}

QString VornChannelAccess::socketPath(const QString& user, quint16 id, bool create, QString* problem)
{
    const QString dir = folder();
    const QByteArray native = QFile::encodeName(dir);
    // An existing folder is no failure here, so two processes starting together can both go on to
    // the checks.
    if (create && ::mkdir(native.constData(), kUserOnly) != 0 && errno != EEXIST) {
        if (problem)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    struct stat info;
    // lstat does not follow links, so a link is seen as itself and fails the directory test.
    if (::lstat(native.constData(), &info) == 0) {
        // A folder planted by another user, or a link, could hand the socket
        // to that user.
        if (!S_ISDIR(info.st_mode) || info.st_uid != ownUser()) {
            if (problem)
                *problem = tr("каталог %1 принадлежит другому пользователю").arg(dir);
            return QString();
        }
        // A folder of mode 0755 has 0055 in the bits of others and is narrowed to 0700.
        if ((info.st_mode & kOthersBits) != 0 && ::chmod(native.constData(), kUserOnly) != 0) {
            if (problem)
                *problem = QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }
    } else if (create) {
        if (problem)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    // Without create, a folder that is not there still gives a path, for example
    // vorn-1000/Vorn:op:7 below the temporary directory.
    return dir + QStringLiteral("/Vorn:%1:%2").arg(user).arg(id);
}
