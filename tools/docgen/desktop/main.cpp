#include <QApplication>
#include <QTextStream>

#include "vorndesktopconstructors.h"
#include "vorndochost.h"
#include "vorndocrun.h"
#include "vorndocsurvey.h"
#include "vornguiconstructors.h"
#include "vornnamedconstructors.h"
#include "vornwebenginesandbox.h"

// The desktop edition's generator: VornGui's host, its GUI value types and
// the GUI classes a post installs by name; the plug-ins are the same
// libraries in both editions and have their pages from the console's.
int main(int argc, char** argv)
{
    // As VornGui starts: no sandbox as root, and web views share one GL
    // context with the widgets.
    VornWebEngineSandbox::offForRoot();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const VornDocRun run(app.arguments(), VornDocEdition::Desktop);
    if (!run.valid())
        return 2;
    VornDocHost host(run.pluginDir(), VornDesktopConstructors::add);
    if (!host.start()) {
        QTextStream(stderr) << host.error() << '\n';
        return 2;
    }
    VornDocSurvey survey(host.postEngine());
    survey.surveyHost(VornDocHost::threadGlobals());
    survey.surveyNamed(VornNamedConstructors::names());
    survey.surveyNamed(VornGuiConstructors::names());
    return run.finish(survey.surfaces(), survey.errors());
}
