#ifndef VORNXMLCHECK_H
#define VORNXMLCHECK_H

#include <QCoreApplication>
#include <QString>

class QObject;

// A script's check of an XML file or text: whether it parses, its faults
// logged in the owner's name as the script asked.
class VornXmlCheck
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    struct Outcome
    {
        bool valid = false;
        // The logged text of a syntax error the user is to see; empty when
        // none was asked for.
        QString syntaxError;
    };

    VornXmlCheck() = delete;

    // A file found as getAbsPath finds it. A missing or unreadable file is
    // always logged; a syntax error only when reportSyntax is set.
    static Outcome file(QObject* owner, const QString& fileName, bool reportSyntax);
    // A text a script gives; a syntax error logged in no one's name.
    static bool text(const QString& xml, bool logSyntax);
};

#endif
