/*
 * Ranks headers by the folder they lie in and fails a core source file that includes a header of
 * higher rank. Qt Test runs initTestCase first, which fills the two tables from the source tree;
 * includesPointDown_data then makes one row per core file, and includesPointDown looks up that
 * file's includes in the tables. checkSeesTheAreas tests the tables themselves.
 */
#include <QtTest>

#include <QDirIterator>
#include <QHash>
#include <QRegularExpression>

// The host core's areas include downwards only: a file of one area never
// includes a header of an area above it, nor of the folders that build on
// the core. This reads the source tree, so a wrong include fails here even
// when it happens to compile.
class tst_CoreLayering : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void includesPointDown_data();
    void includesPointDown();
    void checkSeesTheAreas();

private:
    static QString root() { return QStringLiteral(VORN_SOURCE_DIR); }
    static QStringList filesUnder(const QString& dir, const QStringList& patterns);

    // The key is the bare file name: headers of the same name share one entry, and the last one
    // inserted wins.
    QHash<QString, int> m_headerRank;  // header name -> rank of its area
    // Names the area in failure messages; for a folder outside the core areas it is the folder's
    // path, such as src/jsext.
    QHash<QString, QString> m_headerArea;
};

namespace {

// Lower first. The folders of script classes rank above every area but the
// constructor table, which registers their classes; the programs rank above
// everything.
const char* const kAreas[] = {"common", "logger", "script", "profiler", "debugger", "http",
                              "post", "server"};
struct AboveFolder
{
    const char* dir;
    int rank;
};
// The core areas take ranks 0 to 7 by their place in kAreas, so these start at 8. An area added
// there means raising them all, or server would share rank 8 with src/edition and its includes
// from that folder would pass.
constexpr int kEditionRank = 8;
constexpr int kScriptClassRank = 9;
constexpr int kConstructorsRank = 10;
constexpr int kProgramRank = 11;
const AboveFolder kAbove[] = {{"src/jsext", kScriptClassRank},
                              {"src/helpers", kScriptClassRank},
                              {"src/threads", kScriptClassRank},
                              {"src/wraper", kScriptClassRank},
                              {"src/serial", kScriptClassRank},
                              {"src/ext_gui", kScriptClassRank},
                              {"src/edition", kEditionRank},
                              {"src/constructors", kConstructorsRank},
                              {"prj", kProgramRank}};
// The blob copy is the plug-in base's, whatever folder builds it.
const char* const kBaseHeaders[] = {"vornblobcopy.h"};

int rankOf(int index)
{
    return index;
}

bool inTests(const QString& path)
{
    return path.contains(QLatin1String("/tests/"));
}

} // namespace

QStringList tst_CoreLayering::filesUnder(const QString& dir, const QStringList& patterns)
{
    QStringList files;
    QDirIterator it(dir, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Directory order varies between file systems; sorting keeps the rows, and the winner among
    // equal names within a folder, the same everywhere.
    files.sort();
    return files;
}

void tst_CoreLayering::initTestCase()
{
    // The order of the loops matters: the core areas come after the outer folders and so replace
    // entries of the same name.
    for (const AboveFolder& folder : kAbove) {
        const QString dir = QLatin1String(folder.dir);
        for (const QString& file : filesUnder(root() + QLatin1Char('/') + dir, {QStringLiteral("*.h")})) {
            m_headerRank.insert(QFileInfo(file).fileName(), folder.rank);
            m_headerArea.insert(QFileInfo(file).fileName(), dir);
        }
    }
    for (int i = 0; i < int(std::size(kAreas)); ++i) {
        const QString area = QLatin1String(kAreas[i]);
        for (const QString& file : filesUnder(root() + QStringLiteral("/src/core/") + area,
                                              {QStringLiteral("*.h"), QStringLiteral("*.h.in")})) {
            if (inTests(file))
                continue;
            // A template name.h.in is entered as name.h, the form that include lines use.
            const QString name = QFileInfo(file).fileName().remove(QRegularExpression(QStringLiteral("\\.in$")));
            m_headerRank.insert(name, rankOf(i));
            m_headerArea.insert(name, area);
        }
    }
    // Entered last to override a rank found above; at -1 a file of any area may include it.
    for (const char* header : kBaseHeaders)
        m_headerRank.insert(QLatin1String(header), -1);
}

void tst_CoreLayering::includesPointDown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rank");
    for (int i = 0; i < int(std::size(kAreas)); ++i) {
        const QString area = QLatin1String(kAreas[i]);
        for (const QString& file : filesUnder(root() + QStringLiteral("/src/core/") + area,
                                              {QStringLiteral("*.h"), QStringLiteral("*.cpp")})) {
            // Test sources get no row, so they may include from any area.
            if (!inTests(file))
                QTest::newRow(qPrintable(QDir(root()).relativeFilePath(file))) << file << rankOf(i);
        }
    }
}

void tst_CoreLayering::includesPointDown()
{
    QFETCH(QString, file);
    QFETCH(int, rank);
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Text));
    // Matches only quoted includes at the start of a line, so angle brackets and lines commented
    // out with // are passed over.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList upward;
    auto it = include.globalMatch(QString::fromUtf8(source.readAll()));
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next().captured(1)).fileName();
        // A header not in the table counts as -1 and passes, and so does one of equal rank. A file
        // in http (5) that includes a header of post (6) is reported.
        if (m_headerRank.value(name, -1) > rank)
            upward << QStringLiteral("%1 (%2)").arg(name, m_headerArea.value(name));
    }
    QVERIFY2(upward.isEmpty(), qPrintable(QStringLiteral("includes from above: ") + upward.join(QStringLiteral(", "))));
}

// A check that finds no areas would pass for ever.
void tst_CoreLayering::checkSeesTheAreas()
{
    QCOMPARE(m_headerArea.value(QStringLiteral("vornserver.h")), QStringLiteral("server"));
    QCOMPARE(m_headerArea.value(QStringLiteral("vornversion.h")), QStringLiteral("common"));
    // A missing header reads as rank 0 here, so with empty tables each of these comparisons would
    // be 0 > 0 and fail.
    QVERIFY(m_headerRank.value(QStringLiteral("vornpost.h")) > m_headerRank.value(QStringLiteral("vornhttpconnection.h")));
    QVERIFY(m_headerRank.value(QStringLiteral("vornpost.h")) > m_headerRank.value(QStringLiteral("scriptprofileragent.h")));
    QVERIFY(m_headerRank.value(QStringLiteral("scriptprofileragent.h")) > m_headerRank.value(QStringLiteral("vornthreadengine.h")));
    QVERIFY(m_headerRank.value(QStringLiteral("vornhostconstructors.h"))
            > m_headerRank.value(QStringLiteral("vornextention.h")));
    QVERIFY(m_headerRank.value(QStringLiteral("vornextention.h")) > m_headerRank.value(QStringLiteral("vornserver.h")));
}

QTEST_GUILESS_MAIN(tst_CoreLayering)
#include "tst_corelayering.moc"
