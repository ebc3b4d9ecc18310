/*
 * Matches the code blocks of docs/guide.md to a fixed table, then starts a scratch copy of the
 * staged sample once and checks what the matched rows expect of it. The matching comes first, and
 * its failures are kept even when the sample does not start. The table drives the rest: its
 * requests are sent while the service is up, and its log texts are looked for after the stop, in
 * the whole output. What differs is returned as a list of texts, empty when no check failed, while
 * m_howChecked tells how each matched block was checked.
 */
#include "vorndocguiderun.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <csignal>

#include "freetcpport.h"
#include "rawhttpclient.h"
#include "servicetree.h"
#include "vorndochostoutput.h"
#include "vorndochostsettings.h"

namespace {

// Handed to nextAnswer() for each request of run(), in milliseconds.
constexpr int kAnswerMs = 10000;

// The name is written twice into the scratch tree, as a post of the configuration and as the owner
// of init.js. The row with "сообщение от guide" expects it too, so a new name has to change there
// as well.
const char kGuidePost[] = "guide";
// What the post `guide` sends, and how `sample` logs it.
const char kGuideInit[] = "post.send_toPost({ reading: 42 }, 'sample');\n";

// A file that cannot be opened reads as empty. prepare() relies on this to notice a missing staged
// configuration.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies a folder of the stage with its subfolders to the same relative path, so that
// stuff/modbus/init.js of the stage becomes stuff/modbus/init.js of the tree. A folder without
// files counts as a failure: the stage is then not built as the run needs it.
bool copyStaged(ScratchInstall& tree, const QString& folder)
{
    const QDir stage(QStringLiteral(VORN_STAGE_DIR));
    QDirIterator files(stage.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
    bool copied = files.hasNext();
    while (files.hasNext()) {
        const QString file = files.next();
        // The write stands before "&& copied", so the remaining files are still written after one
        // has failed.
        copied = tree.writeFile(stage.relativeFilePath(file), readFile(file)) && copied;
    }
    return copied;
}

// The element is passed by value, but a QDomElement is a handle to its node, so the document
// itself changes. Where the post has no such child, firstChildElement() gives a null element and
// setting the attribute does nothing.
void setAttribute(QDomElement post, const QString& element, const QString& name, const QString& value)
{
    post.firstChildElement(element).setAttribute(name, value);
}

// The staged configuration with the posts the guide quotes: the modbus
// post's WebSocket on a free port, its time-out mistyped; the coldroom
// post's controller on a port held and never listened on.
QByteArray sampleConfig(const QByteArray& staged, quint16 controllerPort)
{
    QDomDocument document;
    document.setContent(staged);
    const QDomNodeList posts = document.documentElement().elementsByTagName(QStringLiteral("post"));
    // elementsByTagName() gives a live list: removing a post inside the loop would shift the later
    // ones and skip some. The posts to drop are gathered here and removed after the loop.
    QList<QDomElement> others;
    for (int i = 0; i < posts.size(); ++i) {
        QDomElement post = posts.at(i).toElement();
        const QString name = post.attribute(QStringLiteral("objectName"));
        if (name == QLatin1String("modbus")) {
            setAttribute(post, QStringLiteral("push"), QStringLiteral("port"), QStringLiteral("0"));
            // This is no number on purpose: the row of helpers.js expects the modbus post to log
            // that "soon" is outside 50..15000 and that 500 is taken.
            setAttribute(post, QStringLiteral("device"), QStringLiteral("timeoutMs"), QStringLiteral("soon"));
        } else if (name == QLatin1String("coldroom")) {
            setAttribute(post, QStringLiteral("controller"), QStringLiteral("port"), QString::number(controllerPort));
        } else if (name != QLatin1String("sample")) {
            others << post;
        }
    }
    for (QDomElement& post : others)
        document.documentElement().removeChild(post);
    // Level 2 lets information lines into the log; the texts that the rows wait for come from
    // there.
    document.documentElement().firstChildElement(QStringLiteral("server")).setAttribute(QStringLiteral("logTrsh"), 2);
    QDomDocument guide;
    guide.setContent(ServiceTree::postElement(QLatin1String(kGuidePost)));
    // A node belongs to the document that made it, so the post is imported, with its children,
    // before it is appended.
    document.documentElement().appendChild(document.importNode(guide.documentElement(), true));
    return document.toByteArray();
}

// The status code of an HTTP/1.0 or 1.1 answer, or 0 when the text does not begin with a status
// line, as with an empty answer. "HTTP/1.1 404 Not Found" gives 404. checkRow() counts 0 as a
// failure.
int statusOf(const QByteArray& answer)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.[01] (\\d{3})"));
    // Sixteen bytes are enough: "HTTP/1.1 404" takes twelve. Without a match the capture is empty
    // and toInt() gives 0.
    return statusLine.match(QString::fromLatin1(answer.left(16))).captured(1).toInt();
}

// A plain, case-sensitive search in the block's whole text, so a row may give just a part of a
// line. The text is read as UTF-8, because some rows hold Cyrillic.
bool holds(const VornDocGuideCheck::Block& block, const char* line)
{
    return block.lines.join(QLatin1Char('\n')).contains(QString::fromUtf8(line));
}

}  // namespace

// The posts' texts are the sample's own; the checks take a text's start
// where the rest is this machine's (a path, a port).
const std::vector<VornDocGuideRun::Row>& VornDocGuideRun::rows()
{
    // Built once, so the rows keep their addresses: blockRows() hands out pointers to them and
    // run() compares these. A row with a logStart must name a post too, since the text is looked
    // for among the entries of that sender. Rows with neither log text nor request still have the
    // post's script errors checked if they name a post.
    static const std::vector<Row> table = {
        {"sample/etc/vorn.xml", "<post objectName=\"sample\"", "sample", "пост sample запущен", nullptr, nullptr},
        {"sample/etc/vorn.xml", "<device port=", "modbus", "опрос /dev/ttyUSB0 (адрес 1, регистры 0..3) каждые 1000 мс",
         nullptr, "tst_modbussample::readingsFollowTheSlave"},
        {"sample/stuff/common/helpers.js", "integer: function", "modbus",
         "настройка device.timeoutMs=\"soon\" вне пределов 50..15000, взято 500", nullptr, nullptr},
        {"sample/stuff/sample/init.js", "' запущен'", "sample", "пост sample запущен", nullptr, nullptr},
        {"sample/stuff/modbus/end.js", "post.finished();", "modbus", "пост modbus завершает работу", nullptr,
         "tst_modbussample::stopStoresThePendingReadings"},
        {"sample/stuff/modbus/cmd.js", "function ans(http)", "modbus", nullptr, "GET /modbus/",
         "tst_modbussample::historyAnswers"},
        {"sample/stuff/modbus/cmd.js", "function historyCount(text)", nullptr, nullptr, nullptr,
         "tst_modbussample::historyAnswers"},
        {"sample/stuff/modbus/init.js", "post.loadPlugin('PluginSQL');", "modbus", "показания хранятся в ", nullptr,
         "tst_modbussample::readingsFollowTheSlave"},
        {"sample/stuff/modbus/init.js", "new SerialTaskWrap('modbus_poll')", "modbus", "устройство /dev/ttyUSB0: ",
         nullptr, "tst_modbussample::readingsFollowTheSlave"},
        {"sample/stuff/modbus/init.js", "readRequest: function", nullptr, nullptr, nullptr,
         "tst_modbussample::corruptReplyIsNotStored"},
        {"sample/stuff/modbus/init.js", "performed: function", "modbus", "устройство /dev/ttyUSB0: ", nullptr,
         "tst_modbussample::slaveStoppedAndRestarted"},
        {"sample/stuff/modbus/init.js", "store.db.exec('SELECT", nullptr, nullptr, nullptr,
         "tst_modbussample::historyAnswers"},
        {"sample/stuff/modbus/init.js", "store.db.exec_thread(", nullptr, nullptr, nullptr,
         "tst_modbussample::lockedDatabaseDelaysButLosesNothing"},
        {"sample/stuff/modbus/init.js", "new VORNWebSocketServer('modbus_push')", "modbus",
         "показания отправляются по WebSocket на порт ", nullptr, "tst_modbussample::pageShowsPushedReadings"},
        {"sample/stuff/modbus/init.js", "send: function", nullptr, nullptr, nullptr,
         "tst_modbussample::pageShowsPushedReadings"},
        {"sample/stuff/sample/init.js", "post.message.connect(", "sample", "сообщение от guide: {\"reading\":42}",
         nullptr, nullptr},
        {"sample/stuff/sample/init.js", "post.menu_add(", nullptr, nullptr, nullptr,
         "tst_desktopsample::trayMenuClosesThePopup"},
        {"sample/stuff/sample/init.js", "var label = new QLabel(popup);", nullptr, nullptr, nullptr,
         "tst_guisamplepost::trayItemOpensItsWindow"},
        {"sample/stuff/coldroom/init.js", "// The statistics run on a thread of their own", "coldroom", nullptr,
         "GET /coldroom/stats", "tst_coldroomsample::readingsReachEveryAnswer"},
        {"sample/stuff/coldroom/init.js", "var link = new VORNTcpClient('coldroom_controller');", "coldroom",
         "контроллер 127.0.0.1:", nullptr, "tst_coldroomsample::controllerRestarts"},
        {"sample/stuff/coldroom/init.js", "tick: function", "coldroom", "контроллер 127.0.0.1:", nullptr,
         "tst_coldroomsample::silentControllerIsLeft"},
        // The log's two blocks are parts of the connect block: their rows
        // come first, so that the block of connect takes the row after.
        {"sample/stuff/coldroom/init.js", "// The same text each time", "coldroom", "контроллер 127.0.0.1:", nullptr,
         "tst_coldroomsample::controllerRestarts"},
        {"sample/stuff/coldroom/init.js", "var away = controller.lostAt", "coldroom", nullptr, nullptr,
         "tst_coldroomsample::controllerRestarts"},
        {"sample/stuff/coldroom/init.js", "connect: function", "coldroom", "контроллер 127.0.0.1:", nullptr,
         "tst_coldroomsample::controllerRestarts"},
        {"sample/stuff/coldroom/init.js", "lost: function", nullptr, nullptr, nullptr,
         "tst_coldroomsample::controllerRestarts"},
        {"sample/stuff/coldroom/init.js", "if (postgres) {", "coldroom", "показания хранятся в QSQLITE ", nullptr,
         "tst_coldroomsample::readingsInPostgres"},
        {"sample/stuff/coldroom/init.js", "// Columns come by name", "coldroom", nullptr, "GET /coldroom/history?n=2",
         "tst_coldroomsample::readingsInPostgres"},
        {"sample/stuff/coldroom/init.js", "new VORNWebSocketServer('coldroom_feed')", "coldroom",
         "лента показаний: ws, порт ", nullptr, "tst_coldroomsample::pageShowsTheFeedOverWss"},
        {"sample/stat/coldroom.html", "function listen(feed) {", nullptr, nullptr, nullptr,
         "tst_coldroomsample::pageShowsTheFeedOverWss"},
        {"sample/stuff/coldroom/init.js", "var later = {", "coldroom", nullptr, nullptr,
         "tst_coldroomsample::readingsReachEveryAnswer"},
        {"sample/stuff/coldroom/cmd.js", "function now(http)", nullptr, nullptr, nullptr,
         "tst_coldroomsample::readingsReachEveryAnswer"},
        {"sample/stuff/coldroom/cmd.js", "function history(http)", "coldroom", nullptr, "GET /coldroom/history?n=2",
         "tst_coldroomsample::readingsReachEveryAnswer"},
        {"sample/stuff/coldroom/cmd.js", "function statistics(http)", "coldroom", nullptr, "GET /coldroom/stats",
         "tst_coldroomsample::readingsReachEveryAnswer"},
        {"sample/stuff/runners/cmd.js", "function phpPage(http)", nullptr, nullptr, nullptr, "tst_pluginsamples::answers"},
        {"sample/stuff/coldroom/end.js", "post.finished();", "coldroom", "пост coldroom завершает работу", nullptr,
         "tst_coldroomsample::stopWritesQueuedReadings"},
        {"sample/stuff/desktop/init.js", "// A fixed size: setWindowToCenter", nullptr, nullptr, nullptr,
         "tst_desktopsample::popupKeepsItsSize"},
        {"sample/stuff/forms/init.js", "heard: function", nullptr, nullptr, nullptr,
         "tst_desktopsample::formReportsItsButton"},
        {"sample/stat/browser.html", "var wait = setInterval(", nullptr, nullptr, nullptr,
         "tst_desktopsample::pageGetsWhatPostEvalGives"},
        {"sample/stuff/browser/init.js", "function note(text)", nullptr, nullptr, nullptr,
         "tst_desktopsample::pageGetsWhatPostEvalGives"},
    };
    return table;
}

VornDocGuideRun::VornDocGuideRun(QList<VornDocGuideCheck::Block> blocks)
    : m_blocks(std::move(blocks))
{
}

// The result runs parallel to m_blocks: a block without a row keeps its place as a null, and run()
// uses one index for both lists.
QList<const VornDocGuideRun::Row*> VornDocGuideRun::blockRows() const
{
    QList<const Row*> found;
    for (const VornDocGuideCheck::Block& block : m_blocks) {
        // The search does not stop at the first match, so the last matching row wins. A block with
        // both "// The same text each time" and "connect: function" gets the row of connect, which
        // stands later in the table.
        const Row* match = nullptr;
        for (const Row& row : rows()) {
            if (block.from == QLatin1String(row.file) && holds(block, row.holds))
                match = &row;
        }
        found << match;
    }
    return found;
}

// Fills the scratch tree before the start. The steps are joined by ||, so the first one that fails
// ends the work, and the same error text stands for whichever it was.
bool VornDocGuideRun::prepare(ServiceTree& tree, quint16 controllerPort, QString& error) const
{
    ScratchInstall& install = tree.install();
    const QByteArray staged = readFile(QStringLiteral(VORN_STAGE_DIR "/etc/vorn.xml"));
    // The emptiness check comes first, so that sampleConfig() is not given a configuration that
    // could not be read.
    if (staged.isEmpty() || !install.copyPlugins() || !copyStaged(install, QStringLiteral("stuff"))
        || !copyStaged(install, QStringLiteral("stat")) || !install.writeConfig(sampleConfig(staged, controllerPort))
        || !tree.writeScript(QLatin1String(kGuidePost), QStringLiteral("init.js"), QLatin1String(kGuideInit))) {
        error = QStringLiteral("the staged sample was not copied into %1").arg(install.root());
        return false;
    }
    return true;
}

// Checks one block against its row and returns what failed. It also adds a line to m_howChecked,
// whether the checks pass or not. It needs the output of a stopped service and the statuses of the
// requests already sent.
QStringList VornDocGuideRun::checkRow(const VornDocGuideCheck::Block& block, const Row& row,
                                      const VornDocHostOutput& output, const QMap<QString, int>& answers)
{
    const QString where = QStringLiteral("docs/guide.md:%1 (%2)").arg(block.line).arg(QLatin1String(row.file));
    QStringList how;
    QStringList failures;
    if (row.post) {
        const QString post = QLatin1String(row.post);
        // The errors are those of the whole post, not of this block: one script error in coldroom
        // is reported again for each block whose row names coldroom.
        for (const QString& error : output.sender(post).errors)
            failures << QStringLiteral("%1: the post %2 reported a script error: %3").arg(where, post, error);
    }
    if (row.logStart) {
        const QString text = QString::fromUtf8(row.logStart);
        bool logged = false;
        for (const QString& line : output.sender(QLatin1String(row.post)).texts)
            logged = logged || line.startsWith(text);
        how << QStringLiteral("its post %1 logs \"%2\"").arg(QLatin1String(row.post), text);
        if (!logged)
            failures << QStringLiteral("%1: the post %2 did not log \"%3\"").arg(where, QLatin1String(row.post), text);
    }
    if (row.request) {
        // A request that is not in the map gives 0 as well, the same as one without a readable
        // status.
        const int status = answers.value(QLatin1String(row.request));
        how << QStringLiteral("%1 is answered").arg(QLatin1String(row.request));
        // Any status from 1 to 499 passes, so a 404 counts as answered while a 500 does not. What
        // the answer says is left to the test in checkedBy.
        if (status == 0 || status >= 500)
            failures << QStringLiteral("%1: %2 got %3").arg(where, QLatin1String(row.request)).arg(status);
    }
    if (row.checkedBy)
        how << QStringLiteral("%1 checks what it does").arg(QLatin1String(row.checkedBy));
    m_howChecked << QStringLiteral("%1: %2").arg(where, how.join(QStringLiteral("; ")));
    return failures;
}

// Meant to be called once for an object, as m_howChecked is added to and not cleared.
QStringList VornDocGuideRun::run()
{
    QStringList failures;
    const QList<const Row*> found = blockRows();
    // Rows are told apart by address. A null from a block without a row may get in too, but it
    // equals no row of the table.
    QSet<const Row*> used;
    for (int i = 0; i < m_blocks.size(); ++i) {
        if (!found.at(i))
            failures << QStringLiteral("docs/guide.md:%1: the block of %2 has no row in VornDocGuideRun::rows()")
                            .arg(m_blocks.at(i).line)
                            .arg(m_blocks.at(i).from);
        used << found.at(i);
    }
    // The opposite check: a row that no block took is reported, also when a later row won all the
    // blocks it matches.
    for (const Row& row : rows()) {
        if (!used.contains(&row))
            failures << QStringLiteral("the guide's row %1 \"%2\" names no block of the guide any more")
                            .arg(QLatin1String(row.file), QString::fromUtf8(row.holds));
    }
    ServiceTree tree;
    const FreeTcpPort port;
    const FreeTcpPort controllerPort;
    QString error;
    // prepare() comes last because it needs a ready tree and a valid controller port. The first
    // three conditions leave error empty, and the general text is used for them.
    if (!tree.isReady() || port.port() == 0 || controllerPort.port() == 0 || !prepare(tree, controllerPort.port(), error))
        return failures << (error.isEmpty() ? QStringLiteral("no scratch tree or port for the sample") : error);
    if (!tree.startWithArgs({QStringLiteral("-e"), QStringLiteral("-p"), QString::number(port.port())})
        || !tree.waitReady(VornDocHostSettings::kStartMs))
        return failures << QStringLiteral("the sample did not start:\n") + tree.output().right(4000);
    // Keyed by the request text. Two rows may share a request, as with GET /coldroom/stats: it is
    // then sent for each, and the later status replaces the earlier one.
    QMap<QString, int> answers;
    for (const Row& row : rows()) {
        if (!row.request)
            continue;
        const QString request = QLatin1String(row.request);
        RawHttpClient client(port.port());
        // The rows give only the method and path; the version, the headers and the empty line that
        // ends them are added here. Each request has a client of its own, since "Connection:
        // close" ends the connection after the answer.
        client.send(request.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        answers.insert(request, statusOf(client.nextAnswer(kAnswerMs)));
    }
    // The stop runs the end scripts.
    if (!tree.stop(SIGTERM))
        failures << QStringLiteral("the sample did not stop on SIGTERM");
    // Parsed only after the stop, because texts such as "пост modbus завершает работу" are not in
    // the output before it.
    const VornDocHostOutput output = VornDocHostOutput::parse(tree.output());
    for (int i = 0; i < m_blocks.size(); ++i) {
        if (found.at(i))
            failures << checkRow(m_blocks.at(i), *found.at(i), output, answers);
    }
    return failures;
}
