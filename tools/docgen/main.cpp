/*
 * Starts a host, surveys what its script engine offers and hands the result to the run. The survey
 * works on the running host's engine, so the host starts first; its globals, the http class, the
 * named constructors and the staged plug-ins follow. Bad arguments or a failed start end with exit
 * code 2.
 */
#include <QCoreApplication>
#include <QTextStream>

#include "vorndochost.h"
#include "vorndocrun.h"
#include "vorndocsurvey.h"
#include "vornhostconstructors.h"
#include "vornhttpconnection.h"
#include "vornnamedconstructors.h"

// The console edition's generator: the host and every staged plug-in.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const VornDocRun run(app.arguments(), VornDocEdition::Console);
    if (!run.valid())
        return 2;
    VornDocHost host(run.pluginDir(), VornHostConstructors::add);
    if (!host.start()) {
        QTextStream(stderr) << host.error() << '\n';
        return 2;
    }
    VornDocSurvey survey(host.postEngine());
    survey.surveyHost(VornDocHost::threadGlobals());
    survey.surveyClass(QStringLiteral("http"), &VornHttpConnection::staticMetaObject);
    survey.surveyNamed(VornNamedConstructors::names());
    for (const QString& plugin : host.stagedPlugins())
        survey.surveyPlugin(plugin);
    // Surfaces and errors are read only after the last plug-in, so that they cover the whole
    // survey.
    return run.finish(survey.surfaces(), survey.errors());
}
