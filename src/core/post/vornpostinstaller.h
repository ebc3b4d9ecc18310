#ifndef VORNPOSTINSTALLER_H
#define VORNPOSTINSTALLER_H

#include <QCoreApplication>

class QScriptValue;
struct VornPostContext;

// The post's install by name: the value types, QDir and QFileInfo go into
// the engine of the name's value (a script thread's engine included), the
// edition decides about other "Q" names.
class VornPostInstaller
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    // A name outside the host's table is left to the edition.
    enum class Outcome { Refused, Installed, LeftToEdition };

    explicit VornPostInstaller(const VornPostContext& context);

    Outcome install(const QScriptValue& varClassName, bool forse);

private:
    const VornPostContext& m_context;
};

#endif
