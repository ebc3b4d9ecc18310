/*
 * Feeds the page writer small prose tables and hand-built surfaces, then checks the Markdown pages
 * and the error list that come back. A test first writes its tables as files into a temporary
 * folder, then loads them for one edition, and only then writes pages, since load() reads what the
 * folder holds at that moment. The folder and the prose set are members shared by the tests:
 * init() replaces the folder, load() the set. The last test stops at the loaded set and needs no
 * writer.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <memory>

#include "vorndocpagewriter.h"
#include "vorndocproseset.h"

// The desktop edition's pages: what they say of members the console table
// covers, of members only the desktop has and of Qt's own classes, and the
// faults the check reports for them.
class tst_VornDocPageWriter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void desktopSideListsItsLinesAndMarksDesktopOnlyMembers();
    void desktopSideWithoutLineFails();
    void qtTableLendsQtsMeaningAndLinksConsoleBases();
    void consoleSkipsDesktopTables();

private:
    // Tables as files of a source tree; the set reads them for an edition.
    void writeTable(const QString& name, const QByteArray& text);
    // The reference is to m_prose itself, so a second call replaces the tables under whoever still
    // holds the first result.
    VornDocProseSet& load(VornDocEdition edition);

    std::unique_ptr<QTemporaryDir> m_source;
    VornDocProseSet m_prose;
};

namespace {

// Has lines for gui and port but none for trayOnly; that gap is what makes the writer mark
// trayOnly as desktop only.
const QByteArray kConsoleServer = "class VornServer server\n"
                                  "about: The server.\n"
                                  ".gui: True in the desktop edition.\n"
                                  ".port: The port.\n"
                                  "example:\n    server.port;\n";

// The "on:" line names the console table that decides which members count as desktop only. The
// example is needed too: a table without one adds an error, and the tests below count errors.
const QByteArray kDesktopServer = "class VornServerDesktop\n"
                                  "edition: desktop\n"
                                  "on: VornServer\n"
                                  "about: What server does in VornGui.\n"
                                  ".gui: True.\n"
                                  ".trayOnly: A balloon.\n"
                                  "example:\n    server.gui;\n";

VornDocMember boolProperty(const QString& name)
{
    // The first form fills the type column of a property row and the detail fills the access
    // column.
    return VornDocMember{VornDocMember::Property, name, {QStringLiteral("bool")}, QStringLiteral("read-only"), {}};
}

// The server as the desktop generator hands it over: the desktop side of
// the console class.
VornDocSurface desktopServer(const QStringList& members)
{
    VornDocSurface surface;
    surface.name = QStringLiteral("server");
    surface.desktop = true;
    // A non-empty console page is what makes the writer choose the desktop side layout instead of
    // a full page.
    surface.consolePage = QStringLiteral("host/server.md");
    VornDocLevel level{QStringLiteral("VornServerDesktop"), {}};
    for (const QString& name : members)
        level.members << boolProperty(name);
    surface.levels << level;
    return surface;
}

}  // namespace

void tst_VornDocPageWriter::init()
{
    // Qt Test calls init() before each test function. The assignment also destroys the previous
    // QTemporaryDir, which deletes its files, so no test sees another's tables.
    m_source = std::make_unique<QTemporaryDir>();
    QVERIFY(m_source->isValid());
}

void tst_VornDocPageWriter::writeTable(const QString& name, const QByteArray& text)
{
    QFile file(m_source->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The local QFile flushes and closes as it goes out of scope, so the text is on disk before
    // load() reads it.
    file.write(text);
}

VornDocProseSet& tst_VornDocPageWriter::load(VornDocEdition edition)
{
    // Starts from an empty set so that neither tables nor used marks of an earlier load remain.
    m_prose = VornDocProseSet();
    m_prose.load(m_source->path(), edition);
    return m_prose;
}

void tst_VornDocPageWriter::desktopSideListsItsLinesAndMarksDesktopOnlyMembers()
{
    writeTable(QStringLiteral("server.prose"), kConsoleServer);
    writeTable(QStringLiteral("server_desktop.prose"), kDesktopServer);
    VornDocPageWriter writer(load(VornDocEdition::Desktop), VornDocEdition::Desktop);
    // The three members cover the three cases: gui has a line in both tables and is listed
    // unmarked, port only in the console table and is left out, trayOnly only in the desktop table
    // and is listed with the mark.
    const QString page = writer.write({desktopServer({"gui", "port", "trayOnly"})}).value(QStringLiteral("desktop/server.md"));

    QVERIFY2(writer.errors().isEmpty(), qPrintable(writer.errors().join('\n')));
    QVERIFY(page.contains(QLatin1String("[`server`](../host/server.md)")));
    QVERIFY(page.contains(QLatin1String("| `gui` | `bool` | read-only | True. |")));
    QVERIFY(page.contains(QLatin1String("| `trayOnly` | `bool` | read-only | Desktop edition only. A balloon. |")));
    // As the console page says: not repeated.
    QVERIFY(!page.contains(QLatin1String("`port`")));
}

void tst_VornDocPageWriter::desktopSideWithoutLineFails()
{
    writeTable(QStringLiteral("server.prose"), kConsoleServer);
    writeTable(QStringLiteral("server_desktop.prose"), kDesktopServer);
    VornDocPageWriter writer(load(VornDocEdition::Desktop), VornDocEdition::Desktop);
    // The page is dropped because only the errors matter here. newOne is in neither table, so it
    // counts as desktop only, gets a row, and its missing text gives the single error.
    writer.write({desktopServer({"gui", "trayOnly", "newOne"})});

    QCOMPARE(writer.errors().size(), 1);
    QVERIFY(writer.errors().first().contains(QLatin1String("member newOne of VornServerDesktop has no line")));
}

void tst_VornDocPageWriter::qtTableLendsQtsMeaningAndLinksConsoleBases()
{
    // The "qt:" line turns a member without a line from an error into "Qt's own."; .stale
    // describes a member that the surface below does not have.
    writeTable(QStringLiteral("qwidget.prose"), "class QWidget\nedition: desktop\nqt: QWidget\nabout: A widget.\n"
                                                ".font: The font as a QFont.\n.stale: Gone.\n");
    writeTable(QStringLiteral("qthread.prose"), "class QThread\nabout: A thread.\n");
    VornDocSurface surface;
    surface.kind = VornDocSurface::Constructor;
    surface.name = QStringLiteral("QWidget");
    surface.desktop = true;
    // The first level is the class itself, the later ones are its bases, which the page links to
    // instead of listing.
    surface.levels << VornDocLevel{QStringLiteral("QWidget"), {boolProperty("font"), boolProperty("visible")}}
                   << VornDocLevel{QStringLiteral("QThread"), {}};
    VornDocPageWriter writer(load(VornDocEdition::Desktop), VornDocEdition::Desktop);
    const QMap<QString, QString> pages = writer.write({surface});
    const QString page = pages.value(QStringLiteral("desktop/QWidget.md"));

    QVERIFY(page.contains(QLatin1String("| `visible` | `bool` | read-only | Qt's own. |")));
    QVERIFY(page.contains(QLatin1String("| `font` | `bool` | read-only | The font as a QFont. |")));
    QVERIFY(page.contains(QLatin1String("https://doc.qt.io/qt-5/qwidget.html")));
    // A console base is the console generator's page.
    QVERIFY(page.contains(QLatin1String("(../bases/QThread.md)")));
    // The QThread table has no "edition: desktop" line, so its path stays outside desktop/ and the
    // writer records a link instead of a page.
    QVERIFY(!pages.contains(QStringLiteral("bases/QThread.md")));
    QCOMPARE(writer.linkedPages(), QStringList{QStringLiteral("bases/QThread.md")});
    // The errors are searched as one text because the missing example is reported as well.
    QVERIFY(writer.errors().join('\n').contains(QLatin1String(".stale names no member")));
    QVERIFY(writer.errors().join('\n').contains(QLatin1String("constructor QWidget has no \"new:\" line")));
}

void tst_VornDocPageWriter::consoleSkipsDesktopTables()
{
    writeTable(QStringLiteral("server.prose"), kConsoleServer);
    writeTable(QStringLiteral("server_desktop.prose"), kDesktopServer);
    // Both files are in the folder, so the desktop table is absent below because of the edition
    // passed here.
    VornDocProseSet& prose = load(VornDocEdition::Console);

    QVERIFY(prose.find(QStringLiteral("VornServer")));
    QVERIFY(!prose.findQuiet(QStringLiteral("VornServerDesktop")));
    QVERIFY(!prose.desktopSideOf(QStringLiteral("VornServer")));
}

// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_VornDocPageWriter)
#include "tst_vorndocpagewriter.moc"
