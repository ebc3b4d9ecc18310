#ifndef VORNDOCGUIHOST_H
#define VORNDOCGUIHOST_H

#include "guitree.h"
#include "vorndocstagedhost.h"

// The desktop edition, VornGui on an Xvfb display of its own.
class VornDocGuiHost : public VornDocTreeHost<GuiTree>
{
public:
    bool start(quint16 port) override;

protected:
    void writePost(const QString& name, const QString& initScript, const QString& cmdScript) override;

private:
    void closeErrorBoxes(QList<qulonglong>& seen);
};

#endif
