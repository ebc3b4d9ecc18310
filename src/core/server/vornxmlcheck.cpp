/*
 * Parses a script's XML through VornXmlFile and returns whether that worked. A file passes three
 * stages, finding the path, opening and parsing, and the first that fails ends the check.
 */
#include "vornxmlcheck.h"

#include "vornenvironment.h"
#include "vornserverlog.h"
#include "vornxmlfile.h"

VornXmlCheck::Outcome VornXmlCheck::file(QObject* owner, const QString& fileName, bool reportSyntax)
{
    // Starts as not valid and without error text, so the early returns below report a failure with
    // syntaxError empty.
    Outcome outcome;
    const QString path = VornEnvironment::absolutePath(fileName, QString());
    if (path.isEmpty()) {
        VLOG_FROM(owner, __FILE__, __FUNCTION__, tr("не найден файл '%1'").arg(fileName), LogFailure);
        return outcome;
    }
    const VornXmlFile file = VornXmlFile::read(path);
    if (file.outcome() == VornXmlFile::Outcome::NotOpened) {
        VLOG_FROM(owner, __FILE__, __FUNCTION__, tr("невозможно открыть файл '%1' - выход").arg(fileName), LogFailure);
        return outcome;
    }
    outcome.valid = file.parsed();
    if (!outcome.valid && reportSyntax) {
        outcome.syntaxError = file.syntaxErrorText(tr("выход"));
        VLOG_FROM(owner, __FILE__, __FUNCTION__, outcome.syntaxError, LogFailure);
    }
    return outcome;
}

bool VornXmlCheck::text(const QString& xml, bool logSyntax)
{
    const VornXmlFile parsed = VornXmlFile::parse(xml);
    if (parsed.parsed())
        return true;
    // A syntax error makes the result false whether or not it is logged.
    if (logSyntax && logPasses(LogFailure))
        logMsg(nullptr, __FILE__, __LINE__, "validateXMLString", parsed.syntaxErrorText(tr("выход")), LogFailure);
    return false;
}
