/*
 * Fills a host's tree with the staged plug-ins, the stat folder and the examples' files, then adds
 * the post `sample` from its staged scripts. The port given to prepare() is kept for
 * substitutions(), so prepare() has to come first.
 */
#include "vorndocsamplefixture.h"

#include "scratchinstall.h"
#include "vorndocstagedhost.h"
#include "vorndoctreefiles.h"

bool VornDocSampleFixture::prepare(VornDocStagedHost& host, quint16 port, QString& error)
{
    m_port = port;
    ScratchInstall& tree = host.install();
    const QString stage = QStringLiteral(VORN_STAGE_DIR);
    // The first copy that fails skips the rest, and an empty source folder counts as a failure
    // too.
    if (!tree.copyPlugins() || !VornDocTreeFiles::copyFolder(stage + QStringLiteral("/stat"), tree, QStringLiteral("stat/"))
        || !VornDocTreeFiles::copyFolder(QStringLiteral(VORN_DOCEXAMPLES_TREE), tree)) {
        error = QStringLiteral("the staged sample or the examples' files were not copied into %1").arg(tree.root());
        return false;
    }
    const QByteArray init = VornDocTreeFiles::read(stage + QStringLiteral("/stuff/sample/init.js"));
    const QByteArray cmd = VornDocTreeFiles::read(stage + QStringLiteral("/stuff/sample/cmd.js"));
    host.addPost(QStringLiteral("sample"), QString::fromUtf8(init), QString::fromUtf8(cmd));
    return true;
}

QList<VornDocExampleScript::Substitution> VornDocSampleFixture::substitutions() const
{
    return {{QStringLiteral("127.0.0.1:8080"), QStringLiteral("127.0.0.1:%1").arg(m_port)}};
}
