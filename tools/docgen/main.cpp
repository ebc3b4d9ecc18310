#include <QCoreApplication>
#include <QFile>
#include <QScriptEngine>
#include <QTextStream>

#include "vornconstructortable.h"
#include "vorndocfiles.h"
#include "vorndocguidecheck.h"
#include "vorndochost.h"
#include "vorndoclogtexts.h"
#include "vorndocpagewriter.h"
#include "vorndocproseset.h"
#include "vorndocsurvey.h"
#include "vornhttpconnection.h"
#include "vornnamedconstructors.h"

// vorndocgen write SOURCE PLUGINS        rewrites SOURCE/docs/reference and logs.md
// vorndocgen check SOURCE PLUGINS OUT    writes them into OUT and compares
//                                        with SOURCE/docs, checks the guide
namespace {

QStringList threadGlobals()
{
    QScriptEngine engine;
    VornConstructorTable::installAll(&engine, VornConstructorTable::Engines::Thread);
    return VornDocSurvey::globalNames(&engine);
}

QByteArray readFile(const QString& path, QStringList& errors)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        errors << QStringLiteral("%1: cannot be read").arg(path);
    return in.readAll();
}

int usage()
{
    QTextStream(stderr) << "usage: vorndocgen write SOURCE PLUGINS | vorndocgen check SOURCE PLUGINS OUT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString source = args.value(2);
    if (!(mode == QLatin1String("write") && args.size() == 4) && !(mode == QLatin1String("check") && args.size() == 5))
        return usage();
    QStringList errors;
    VornDocHost host(args.value(3));
    if (!host.start()) {
        QTextStream(stderr) << host.error() << '\n';
        return 2;
    }
    VornDocSurvey survey(host.postEngine());
    survey.surveyHost(threadGlobals());
    survey.surveyClass(QStringLiteral("http"), &VornHttpConnection::staticMetaObject);
    survey.surveyNamed(VornNamedConstructors::names());
    for (const QString& plugin : host.stagedPlugins())
        survey.surveyPlugin(plugin);
    errors << survey.errors();

    VornDocProseSet prose;
    prose.load(source);
    errors << prose.errors();
    VornDocPageWriter writer(prose);
    QMap<QString, QString> files;
    const QMap<QString, QString> pages = writer.write(survey.surfaces());
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it)
        files.insert(QStringLiteral("reference/") + it.key(), it.value());
    errors << writer.errors();
    files.insert(QStringLiteral("logs.md"),
                 VornDocLogTexts::write(readFile(source + QStringLiteral("/tools/docgen/logs.txt"), errors), source, errors));
    errors << VornDocGuideCheck::check(readFile(source + QStringLiteral("/docs/guide.md"), errors), source);

    const QString docs = source + QStringLiteral("/docs");
    if (mode == QLatin1String("write")) {
        errors << VornDocFiles::write(docs, files);
    } else {
        QMap<QString, QString> out = files;
        const QMap<QString, QString>& skeletons = writer.skeletons();
        for (auto it = skeletons.constBegin(); it != skeletons.constEnd(); ++it)
            out.insert(QStringLiteral("skeletons/%1.prose").arg(it.key()), it.value());
        errors << VornDocFiles::write(args.value(4), out);
        errors << VornDocFiles::compare(docs, files);
    }
    QTextStream err(stderr);
    for (const QString& error : qAsConst(errors))
        err << error << '\n';
    err << files.size() << " files, " << errors.size() << " problems\n";
    return errors.isEmpty() ? 0 : 1;
}
