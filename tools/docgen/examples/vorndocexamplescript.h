#ifndef VORNDOCEXAMPLESCRIPT_H
#define VORNDOCEXAMPLESCRIPT_H

#include <QList>
#include <QPair>
#include <QString>

#include "vorndocexample.h"

// The script a post runs for an example: its lines as they stand, and on
// each line that shows a value or an error a probe after the statement
// that logs what the line gave. Probes go on the same line, so that the
// engine's line numbers (in errors, __LINE__, positions) are the
// example's.
class VornDocExampleScript
{
public:
    // A text as the page shows it and as this machine has it (a device's
    // path, a peer's port).
    using Substitution = QPair<QString, QString>;

    VornDocExampleScript() = delete;

    static QString probed(const VornDocExample& example, const QList<Substitution>& substitutions);

    // The probes' log texts: "docexample LINE value JSON", "docexample LINE
    // threw JSON", "docexample LINE returned".
    static const char kProbeTag[];

private:
    static QString probedLine(const QString& code, const VornDocShown& shown);
};

#endif
