#include "extpost.h"

#include "vornhostconstructors.h"

bool ExtPost::start(const QByteArray& serverElements)
{
    if (serverElements.isEmpty()) {
        host.startServer();
    } else {
        const QByteArray folders = QStringLiteral("<folders stuff='%1/' stat='%2/' data='%3/'/>")
                                       .arg(PostHost::path(QStringLiteral("stuff")), PostHost::path(QStringLiteral("stat")),
                                            PostHost::path(QStringLiteral("data")))
                                       .toUtf8();
        PostHost::writeFile(QStringLiteral("etc/vorn.xml"), "<Vorn><server>" + folders + serverElements + "</server></Vorn>");
        host.markLog();
        VornHostConstructors::add();
        host.server = new VornServer(nullptr, true, false, QString());
    }
    if (!host.server)
        return false;
    PostHost::writeFile(QStringLiteral("stuff/main/init.js"), "var started = true;\n");
    post = host.makePost("<post objectName='main' defDirs='stuff@main'><handlers init='init.js'/></post>");
    post->init();
    host.markLog();
    return post->scriptEngine() != nullptr;
}

void ExtPost::stop()
{
    host.stop();
    post = nullptr;
}

QScriptValue ExtPost::run(const QString& code)
{
    return post->scriptEngine()->evaluate(code);
}

QString ExtPost::text(const QString& code)
{
    return run(QStringLiteral("try { String(%1) } catch (e) { e.name + ': ' + e.message }").arg(code)).toString();
}
