#include "vorndocsamplefixture.h"

#include <QDirIterator>
#include <QFile>

#include "scratchinstall.h"
#include "vorndocstagedhost.h"

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of a folder into the tree at the same relative places.
bool copyFolder(const QString& from, ScratchInstall& tree, const QString& to = QString())
{
    const QDir base(from);
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    bool copied = files.hasNext();
    while (files.hasNext()) {
        const QString file = files.next();
        copied = tree.writeFile(to + base.relativeFilePath(file), readFile(file)) && copied;
    }
    return copied;
}

}  // namespace

bool VornDocSampleFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    m_port = port;
    ScratchInstall& tree = host.install();
    const QString stage = QStringLiteral(VORN_STAGE_DIR);
    if (!tree.copyPlugins() || !copyFolder(stage + QStringLiteral("/stat"), tree, QStringLiteral("stat/"))
        || !copyFolder(QStringLiteral(VORN_DOCEXAMPLES_TREE), tree)) {
        error = QStringLiteral("the staged sample or the examples' files were not copied into %1").arg(tree.root());
        return false;
    }
    const QByteArray init = readFile(stage + QStringLiteral("/stuff/sample/init.js"));
    const QByteArray cmd = readFile(stage + QStringLiteral("/stuff/sample/cmd.js"));
    host.addPost(QStringLiteral("sample"), QString::fromUtf8(init), QString::fromUtf8(cmd));
    return true;
}

QList<VornDocExampleScript::Substitution> VornDocSampleFixture::substitutions() const
{
    return {{QStringLiteral("127.0.0.1:8080"), QStringLiteral("127.0.0.1:%1").arg(m_port)}};
}
