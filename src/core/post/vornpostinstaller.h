#ifndef VORNPOSTINSTALLER_H
#define VORNPOSTINSTALLER_H

#include <QCoreApplication>

class QScriptValue;
class VornPost;

// The post's install by name: the value types, QDir and QFileInfo go into
// the engine of the name's value (a script thread's engine included), the
// edition decides about other "Q" names.
class VornPostInstaller
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    explicit VornPostInstaller(VornPost& post);

    bool install(const QScriptValue& varClassName, bool forse);

private:
    VornPost& m_post;
};

#endif
