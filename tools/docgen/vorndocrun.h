#ifndef VORNDOCRUN_H
#define VORNDOCRUN_H

#include <QList>
#include <QString>
#include <QStringList>

#include "vorndocsurface.h"

class VornDocProseSet;

// What each edition's generator does once its host is surveyed: read the
// prose, write the pages and either put them into docs/ or compare them
// with the checked-in ones; or hand the surfaces to a test.
//
//   GENERATOR write SOURCE PLUGINS          rewrites the edition's pages under SOURCE/docs
//   GENERATOR check SOURCE PLUGINS OUT      writes them into OUT and compares
//                                           them with SOURCE/docs
//   GENERATOR surfaces SOURCE PLUGINS FILE  writes the edition's surfaces into
//                                           FILE as JSON (VornDocSurfaceJson)
class VornDocRun
{
public:
    enum class Command { Invalid, Write, Check, Surfaces };

    VornDocRun(const QStringList& arguments, VornDocEdition edition);

    // False (and the usage printed) when the command line is no form above.
    bool valid() const;
    QString pluginDir() const { return m_arguments.value(3); }

    // The exit code: 0 when nothing was found wrong.
    int finish(QList<VornDocSurface> surfaces, QStringList errors) const;

private:
    static Command commandOf(const QStringList& arguments);
    void markDesktop(QList<VornDocSurface>& surfaces, VornDocProseSet& prose, QStringList& errors) const;
    QStringList writeSurfaces(QList<VornDocSurface> surfaces, VornDocProseSet& prose) const;
    static int report(const QStringList& errors, int fileCount);

    QStringList m_arguments;
    VornDocEdition m_edition;
    Command m_command;
};

#endif
