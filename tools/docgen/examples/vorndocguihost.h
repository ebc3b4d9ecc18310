#ifndef VORNDOCGUIHOST_H
#define VORNDOCGUIHOST_H

#include <QList>

#include "guitree.h"
#include "vorndocstagedhost.h"

// The desktop edition, VornGui on an Xvfb display of its own. The boxes
// and choosers its posts open are closed as a user would close them.
class VornDocGuiHost : public VornDocTreeHost<GuiTree>
{
public:
    bool start(quint16 port) override;
    void attend() override;

protected:
    void writePost(const QString& name, const QString& initScript, const QString& cmdScript) override;

private:
    // The windows found to be no box, looked at no more.
    QList<qulonglong> m_plainWindows;
};

#endif
