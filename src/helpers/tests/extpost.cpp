/*
 * Sets up a server and one scripted post through PostHost, then evaluates test code in that post's
 * engine. start() has to return true before run() or text() is used, as both dereference post
 * unchecked.
 */
#include "extpost.h"

bool ExtPost::start(const QByteArray& serverElements, const QByteArray& posts)
{
    host.startServer(posts, serverElements);
    if (!host.server)
        return false;
    // Written before the post that names it as its init handler is made and initialised.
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
    post->scriptEngine()->globalObject().setProperty(QStringLiteral("__extCode"), code);
    return run(QStringLiteral("try { String(eval(__extCode)) } catch (e) { e.name + ': ' + e.message }")).toString();
}
