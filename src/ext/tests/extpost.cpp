/*
 * Runs script code inside a real post for tests. start() brings up a server and the post "main"
 * with its engine, run() and text() evaluate code there, and stop() takes it all down. Both
 * evaluators use the engine unchecked, so they may be called only between a successful start() and
 * stop().
 */
#include "extpost.h"

#include "vornhostconstructors.h"

bool ExtPost::start(const QByteArray& serverElements, const QByteArray& posts)
{
    if (serverElements.isEmpty()) {
        host.startServer(posts);
    } else {
        const QByteArray folders = QStringLiteral("<folders stuff='%1/' stat='%2/' data='%3/'/>")
                                       .arg(PostHost::path(QStringLiteral("stuff")), PostHost::path(QStringLiteral("stat")),
                                            PostHost::path(QStringLiteral("data")))
                                       .toUtf8();
        PostHost::writeFile(QStringLiteral("etc/vorn.xml"),
                            "<Vorn><server>" + folders + serverElements + "</server>" + posts + "</Vorn>");
        host.markLog();
        VornHostConstructors::add();
        host.server = new VornServer(nullptr, true, false, QString());
    }
    if (!host.server)
        return false;
    // The post names init.js as its init handler, so the file is written before the post is made.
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

// The code runs through eval, so it may hold statements; its last value counts.
QString ExtPost::text(const QString& code)
{
    // The code is handed over as a global property, not pasted into the script text, so its quotes
    // and line breaks need no escaping. A thrown error comes back as text such as "TypeError:
    // ...".
    post->scriptEngine()->globalObject().setProperty(QStringLiteral("__extCode"), code);
    return run(QStringLiteral("try { String(eval(__extCode)) } catch (e) { e.name + ': ' + e.message }")).toString();
}
