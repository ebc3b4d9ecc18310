#ifndef VORNDOCSTAGEDHOST_H
#define VORNDOCSTAGEDHOST_H

#include <QString>
#include <QStringList>

class ScratchInstall;

// A staged host program in a scratch tree of its own, running the posts
// given to it: VornService (VornDocServiceHost) or VornGui on an X display
// of its own (VornDocGuiHost).
class VornDocStagedHost
{
public:
    virtual ~VornDocStagedHost() = default;

    virtual bool isReady() const = 0;
    virtual ScratchInstall& install() = 0;
    // A post over stuff/NAME/ with init.js and, unless cmdScript is null,
    // cmd.js.
    void addPost(const QString& name, const QString& initScript, const QString& cmdScript = QString())
    {
        m_postNames << name;
        writePost(name, initScript, cmdScript);
    }
    QStringList postNames() const { return m_postNames; }
    // Starts the program on the HTTP port with the posts added, logging at
    // the information level; true once every post has started.
    virtual bool start(quint16 port) = 0;
    // What a user does while the examples run; called between looks at
    // the output.
    virtual void attend() {}

protected:
    virtual void writePost(const QString& name, const QString& initScript, const QString& cmdScript) = 0;

private:
    QStringList m_postNames;
};

// A host over one of the black-box tests' trees (ServiceTree, GuiTree).
template <class Tree>
class VornDocTreeHost : public VornDocStagedHost
{
public:
    bool isReady() const override { return m_tree.isReady(); }
    ScratchInstall& install() override { return m_tree.install(); }

protected:
    Tree m_tree;
};

#endif
