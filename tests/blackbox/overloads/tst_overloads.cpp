// Every overloaded method a script can reach, called in the staged programs
// by its plain name with arguments of each form's declared types: no call
// may be one the engine cannot resolve ("ambiguous call of overloaded
// function"). The classes are those the reference generator reaches: each
// edition's generator lists them (its "surfaces" command) and walk.js calls
// them in a post of that edition, the service edition for its classes and
// the plug-ins, VornGui on a display of its own for what only it has.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <vector>

#include "guitree.h"
#include "servicetree.h"

namespace {

constexpr int kGeneratorMs = 120000;
constexpr int kWalkMs = 120000;
// How long the desktop walk's log is waited for before new windows are looked for.
constexpr int kWindowPollMs = 300;

const char kWalked[] = "overloads: walked";

// Calls still ambiguous, or forms the walk cannot reach, each named by the
// class as the walk reports it and the member, with why it is still here.
// An entry no longer found fails the test, so that it goes with its mend.
struct KnownAmbiguity
{
    const char* surface;
    const char* member;
    const char* reason;
};

const std::vector<KnownAmbiguity>& knownAmbiguities()
{
    static const std::vector<KnownAmbiguity> list = {
        {"DataQueue", "currentTimeSec",
         "the read-only property currentTimeSec answers the name, so currentTimeSec(QDateTime dt) and "
         "currentTimeSec() are reached only by signature (q['currentTimeSec(QDateTime)'](dt)), as the reference "
         "page says: the class's interface has the property and the methods under one name"},
    };
    return list;
}

QString knownKey(const QString& surface, const QString& member)
{
    return surface + QLatin1Char(' ') + member;
}

QSet<QString> knownKeys()
{
    QSet<QString> keys;
    for (const KnownAmbiguity& known : knownAmbiguities())
        keys << knownKey(QLatin1String(known.surface), QLatin1String(known.member));
    return keys;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The generator of an edition in a folder of its own (it makes its host's
// tree around its program), asked for the surfaces as JSON.
QString surfacesOf(const QString& generatorDir, const QString& generator, QString& error)
{
    QTemporaryDir tree;
    const QString program = tree.filePath(QStringLiteral("bin/") + generator);
    if (!tree.isValid() || !QDir().mkpath(tree.filePath(QStringLiteral("bin")))
        || !QFile::copy(generatorDir + QLatin1Char('/') + generator, program)) {
        error = QStringLiteral("%1 not copied").arg(generator);
        return QString();
    }
    const QString file = tree.filePath(QStringLiteral("surfaces.json"));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, {QStringLiteral("surfaces"), QStringLiteral(VORN_SOURCE_DIR), QStringLiteral(VORN_STAGE_PLUGINS),
                        file});
    if (!run.waitForFinished(kGeneratorMs) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        error = QString::fromLocal8Bit(run.readAll().right(3000));
        return QString();
    }
    return readText(file);
}

// The init or cmd script of the walking post: the walk over the surfaces.
QString walkScript(const QString& surfaces, const QString& scratch, const QString& call)
{
    return readText(QStringLiteral(VORN_WALK_DIR "/walk.js")) + QStringLiteral("\nvar walkSurfaces = ") + surfaces
           + QStringLiteral(";\nvar walkSetting = {scratch: '%1', victimPost: 'victim'};\n").arg(scratch) + call;
}

// What the walk logged: the ambiguous calls and what it could not reach.
QStringList walkFindings(const QString& output)
{
    QStringList findings;
    static const QRegularExpression line(QStringLiteral("overloads: ((ambiguous|unreached) [^\\n]*)"));
    auto it = line.globalMatch(output);
    while (it.hasNext())
        findings << it.next().captured(1);
    return findings;
}

// The findings not in the known list, and the known entries not found.
QStringList unexpected(const QStringList& findings, const QStringList& editionSurfaces)
{
    QStringList wrong;
    QSet<QString> seen;
    static const QRegularExpression named(QStringLiteral("^(?:ambiguous|unreached) (\\S+) \\S+\\.(\\w+)\\("));
    const QSet<QString> known = knownKeys();
    for (const QString& finding : findings) {
        const QRegularExpressionMatch match = named.match(finding);
        const QString key = match.hasMatch() ? knownKey(match.captured(1), match.captured(2)) : QString();
        if (known.contains(key))
            seen << key;
        else
            wrong << finding;
    }
    for (const KnownAmbiguity& entry : knownAmbiguities()) {
        if (!editionSurfaces.contains(QLatin1String(entry.surface)))
            continue;
        const QString key = knownKey(QLatin1String(entry.surface), QLatin1String(entry.member));
        if (!seen.contains(key))
            wrong << QStringLiteral("known %1 is no longer found: remove it from the list").arg(key);
    }
    return wrong;
}

QStringList surfaceNames(const QString& surfaces)
{
    QStringList names;
    for (const QJsonValue& surface : QJsonDocument::fromJson(surfaces.toUtf8()).array())
        names << surface.toObject().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

class tst_Overloads : public QObject
{
    Q_OBJECT
private slots:
    void serviceEdition();
    void desktopEdition();
};

void tst_Overloads::serviceEdition()
{
    QString error;
    const QString surfaces = surfacesOf(QStringLiteral(VORN_DOCGEN_DIR), QStringLiteral("vorndocgen"), error);
    QVERIFY2(!surfaces.isEmpty(), qPrintable(error));
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins());
    // The http object exists while a request is answered: the walk runs there.
    const QString scratch = tree.install().path(QStringLiteral("temp"));
    const QString walk = QStringLiteral("function ans(http) { overloadWalk(walkSurfaces, walkSetting); }\n");
    tree.addPost(QStringLiteral("main"), walkScript(surfaces, scratch, walk));
    tree.addPost(QStringLiteral("victim"), QString(), QStringLiteral("end=\"end.js\""));
    QVERIFY(tree.writeScript(QStringLiteral("victim"), QStringLiteral("end.js"), QStringLiteral("post.finished();\n")));
    // The file of the Thread the generator's sample makes.
    QVERIFY(tree.writeScript(QStringLiteral("main"), QStringLiteral("docgen.js"), QStringLiteral("// idle\n")));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    tree.get(QStringLiteral("/main/"));
    QVERIFY2(tree.waitFor(QLatin1String(kWalked), kWalkMs), qPrintable(tree.output().right(3000)));
    const QStringList wrong = unexpected(walkFindings(tree.output()), surfaceNames(surfaces));
    QVERIFY(tree.stop(SIGTERM));
    for (const QString& line : wrong)
        qWarning().noquote() << line;
    QVERIFY2(wrong.isEmpty(), "calls the engine cannot resolve (above)");
}

void tst_Overloads::desktopEdition()
{
    QString error;
    const QString surfaces =
        surfacesOf(QStringLiteral(VORN_DOCGEN_DESKTOP_DIR), QStringLiteral("vorndocgen_desktop"), error);
    QVERIFY2(!surfaces.isEmpty(), qPrintable(error));
    GuiTree tree;
    QVERIFY(tree.isReady());
    const QString scratch = tree.install().path(QStringLiteral("temp"));
    const QString walk = QStringLiteral("overloadWalk(walkSurfaces, walkSetting);\n");
    tree.addPost(QStringLiteral("main"), walkScript(surfaces, scratch, walk));
    tree.addPost(QStringLiteral("victim"), QStringLiteral("post.log('i', 'up');\n"));
    QVERIFY(tree.writeFile(QStringLiteral("stuff/main/docgen.js"), "// idle\n"));
    QVERIFY(tree.start(0, false));
    // A chooser or a message box (the desktop shows a script error in one)
    // holds the walk until it is closed: each window that comes gets the
    // Escape key a user would press, until the walk is through.
    QElapsedTimer clock;
    clock.start();
    QList<qulonglong> seen;
    while (!tree.waitFor(QLatin1String(kWalked), kWindowPollMs) && clock.elapsed() < kWalkMs
           && tree.install().process().state() == QProcess::Running) {
        for (qulonglong window : tree.display().waitForNewWindows(QStringLiteral("Gui"), seen, 0)) {
            tree.display().typeInto(window, {QStringLiteral("Escape")});
            seen << window;
        }
    }
    QVERIFY2(tree.output().contains(QLatin1String(kWalked)), qPrintable(tree.output().right(3000)));
    const QStringList wrong = unexpected(walkFindings(tree.output()), surfaceNames(surfaces));
    for (const QString& line : wrong)
        qWarning().noquote() << line;
    QVERIFY2(wrong.isEmpty(), "calls the engine cannot resolve (above)");
}

QTEST_GUILESS_MAIN(tst_Overloads)
#include "tst_overloads.moc"
