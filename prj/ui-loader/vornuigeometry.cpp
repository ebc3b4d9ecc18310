/*
 * Saves and restores the geometry of the form's root window in a file below the home folder.
 * setFolder and setSuffix put the parts of the file's path into the shared state, and save and
 * restore build the name from it, so both reach the same file as long as those parts stay
 * unchanged. Until the root, the form name and the folder are all set, save and restore do
 * nothing.
 */
#include "vornuigeometry.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>

#include "vornuistate.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Loader_ui", text);
}

} // namespace

bool VornUiGeometry::isSingleName(const QString& name)
{
    // Keeps a name to one path component, so it cannot lead to another folder. An empty name
    // passes.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..")
        && name != QLatin1String(".");
}

bool VornUiGeometry::ready() const
{
    return m_state.formRoot && !m_state.formName.isEmpty() && !m_state.geometryFolder.isEmpty();
}

QString VornUiGeometry::fileName() const
{
    // Folder /home/user/Brand/Post/ui, form "main" and suffix "left" give
    // /home/user/Brand/Post/ui/main-left.geometry; without a suffix the file is main.geometry.
    QString name = m_state.geometryFolder + QLatin1Char('/') + m_state.formName;
    if (!m_state.geometrySuffix.isEmpty())
        name += QLatin1Char('-') + m_state.geometrySuffix;
    return name + QLatin1String(".geometry");
}

bool VornUiGeometry::setFolder(const QString& brand, const QString& postName) const
{
    for (const QString& name : {brand, postName}) {
        if (!isSingleName(name)) {
            m_state.send(tr("недопустимое имя папки геометрии: %1").arg(name));
            return false;
        }
    }
    const QString folder = QDir::homePath() + QLatin1Char('/') + brand + QLatin1Char('/') + postName
        + QLatin1String("/ui");
    // Stored before the folder is created, so after a failure here save can try to create it
    // again.
    m_state.geometryFolder = folder;
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        m_state.send(QStringLiteral("no mkpath: ") + folder);
        return false;
    }
    return true;
}

bool VornUiGeometry::setSuffix(const QString& suffix) const
{
    if (!isSingleName(suffix)) {
        m_state.send(tr("недопустимый суффикс файла геометрии: %1").arg(suffix));
        return false;
    }
    // Lower case makes "Left" and "left" the same file on every file system.
    m_state.geometrySuffix = suffix.toLower();
    return true;
}

void VornUiGeometry::save() const
{
    if (!ready())
        return;
    if (!QDir(m_state.geometryFolder).exists() && !QDir().mkpath(m_state.geometryFolder)) {
        m_state.send(QStringLiteral("no mkpath: ") + m_state.geometryFolder);
        return;
    }
    QFile file(fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_state.send(QStringLiteral("no open: ") + file.fileName());
        return;
    }
    QDataStream out(&file);
    // Has to be the same version as in restore, or the byte array might be read differently from
    // how it was written.
    out.setVersion(QDataStream::Qt_4_0);
    out << m_state.formRoot->saveGeometry();
    file.flush();
    file.close();
}

void VornUiGeometry::restore() const
{
    if (!ready())
        return;
    QFile file(fileName());
    // A missing file is normal before the first save, so nothing is reported.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    QByteArray geometry;
    in >> geometry;
    // A truncated or foreign file gives data that restoreGeometry rejects; that is reported.
    if (!m_state.formRoot->restoreGeometry(geometry))
        m_state.send(QStringLiteral("restoreGeometry: false"));
}
