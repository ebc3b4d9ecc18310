#include <QtTest>

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <memory>

#include "exifjpegbuilder.h"
#include "kepframemaker.h"
#include "pageprobe.h"
#include "relaytree.h"
#include "sampletree.h"

// The sample installation's plug-in posts as a user asks them, over HTTP
// from the real service: with the stand-ins of the plug-ins' own tests where
// this machine has no device or driver (a fiscal register driver that
// journals its calls, a fake hidapi with one device, a DAQ library), pings
// of 127.0.0.1 inside a network namespace of the test's own, Debian's
// php-cgi; the relay's page in headless Chromium beside the relay playing a
// recording; and once without any stand-in, when every post must say what
// is missing and the host serve on.
class tst_PluginSamples : public QObject
{
    Q_OBJECT
private slots:
    // Settings, libraries and files all go into the tree before serve(), and the tests start only
    // once the awaited init scripts have run.
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void relayPageShowsFrames();
    void withoutStandIns_data();
    void withoutStandIns();

private:
    // A status of 0 means the answer did not begin with an HTTP/1.1 status line; no row expects 0,
    // so such an answer fails the check.
    struct Answer
    {
        int status = 0;
        QString body;
    };
    // Takes the tree as an argument because both the equipped and the bare installation are asked
    // this way.
    static Answer ask(SampleTree& sample, const QString& method, const QString& target);
    // New lines of the register stand-in's journal since the last call.
    QStringList newJournal();
    // Must run before serve(): the environment variables and libraries are meant for the service
    // that is started afterwards.
    bool placeStandIns();
    bool writePhoto();
    // The log lines at the error level that name none of the things
    // expected to be missing.
    static QStringList unexpectedErrors(const QString& output, const QStringList& missing);

    std::unique_ptr<SampleTree> m_sample;
    // Null until the first row of withoutStandIns() that is not skipped, so cleanupTestCase has to
    // test it.
    std::unique_ptr<SampleTree> m_bare;
    // How many non-empty journal lines newJournal() has already handed out; it only grows.
    int m_journalSeen = 0;
};

namespace {

// The limit for repeating a GET and for the relay page to show a frame. A GET row with a wrong
// expectation therefore fails only after these 20 seconds.
constexpr int kWaitMs = 20000;

// The fake hidapi's one device, and the report it delivers: zero bytes in it.
const char kHidDevice[] = "device|0x4444|0x0001|0|/dev/hidraw-e|SN-E|Keys|Pad|1|free\n"
                          "input|/dev/hidraw-e|0100FF0002\n";

// QFile::copy does not overwrite, so an existing target makes this return false. A directory that
// could not be created also shows as a failed copy.
bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

} // namespace

void tst_PluginSamples::initTestCase()
{
    m_sample = std::make_unique<SampleTree>();
    // The HID ids must name the device described in kHidDevice: 0x4444 and 1 here, 0x4444 and
    // 0x0001 there. Push port 0 avoids a fixed number, since this tree is still running when the
    // bare one starts. The short ping period lets a first result arrive well within kWaitMs.
    QVERIFY(m_sample->prepare(
        {{QStringLiteral("modbus"), {{QStringLiteral("push/port"), QStringLiteral("0")}}},
         {QStringLiteral("ping"),
          {{QStringLiteral("targets/addresses"), QStringLiteral("127.0.0.1")},
           {QStringLiteral("targets/periodMs"), QStringLiteral("200")}}},
         {QStringLiteral("devices"),
          {{QStringLiteral("hid/vendor"), QStringLiteral("0x4444")},
           {QStringLiteral("hid/product"), QStringLiteral("1")},
           {QStringLiteral("daq/library"), QStringLiteral(VORN_DAQ_STANDIN)},
           {QStringLiteral("daq/device"), QStringLiteral("USB-4750,BID#1")}}}}));
    QVERIFY(placeStandIns());
    QVERIFY(writePhoto());
    QVERIFY(m_sample->tree().install().writeFile(QStringLiteral("stat/probe.html"), PageProbe::probePage()));
    QVERIFY2(m_sample->serve(), qPrintable(m_sample->tree().output()));
    // A POST row gets no second try, so a post has to be ready before its first row is asked. The
    // text is the service's own log line and must match it literally.
    QVERIFY2(m_sample->tree().waitFor(QStringLiteral("runners: выполнен скрипт init")), qPrintable(m_sample->tree().output()));
    QVERIFY2(m_sample->tree().waitFor(QStringLiteral("forms: выполнен скрипт init")), qPrintable(m_sample->tree().output()));
}

void tst_PluginSamples::cleanupTestCase()
{
    // Either pointer may be null: the bare tree when its test did not run, the other when
    // initTestCase never created it.
    for (SampleTree* sample : {m_sample.get(), m_bare.get()}) {
        if (sample)
            QVERIFY(sample->tree().stop(SIGTERM));
    }
    // Read only after the stop above, because the close is expected during shutdown. newJournal()
    // leaves out lines already taken by earlier rows, so an older close would not satisfy this.
    if (m_sample) {
        // The register left open is closed when the host stops.
        QVERIFY(newJournal().contains(QStringLiteral("libfptr_close")));
    }
}

bool tst_PluginSamples::placeStandIns()
{
    ScratchInstall& install = m_sample->tree().install();
    // newJournal() reads this file by the same name; change both together.
    install.setEnv(QStringLiteral("FPTR10_STANDIN_JOURNAL"), install.path(QStringLiteral("kkm-journal.txt")));
    install.setEnv(QStringLiteral("FAKE_HIDAPI_SCRIPT"), install.path(QStringLiteral("hid-devices.txt")));
    install.setEnv(QStringLiteral("FAKE_HIDAPI_JOURNAL"), install.path(QStringLiteral("hid-journal.txt")));
    // The two drivers are placed under lib64 by library name, whereas the DAQ library is given by
    // path in the settings. The chain stops at the first step that fails.
    return install.writeFile(QStringLiteral("hid-devices.txt"), kHidDevice)
           && copyFile(QStringLiteral(VORN_KKM_STANDIN), install.path(QStringLiteral("lib64/libfptr10.so")))
           && copyFile(QStringLiteral(VORN_FAKE_HIDAPI), install.path(QStringLiteral("lib64/libhidapi.so")));
}

bool tst_PluginSamples::writePhoto()
{
    using B = ExifJpegBuilder;
    // The "media: EXIF" row expects these four values back as make, model, width 640 and height
    // 480, so a change here needs one there. The directory is the one from which that row's
    // file=photo.jpg is found.
    return m_sample->tree().install().writeFile(QStringLiteral("stuff/media/files/photo.jpg"),
                                                B()
                                                    .text(B::Image, 0x010F, "Vorn Cam")
                                                    .text(B::Image, 0x0110, "S1")
                                                    .longs(B::Exif, 0xA002, {640})
                                                    .longs(B::Exif, 0xA003, {480})
                                                    .jpeg());
}

tst_PluginSamples::Answer tst_PluginSamples::ask(SampleTree& sample, const QString& method, const QString& target)
{
    // The scheme and host are added only so that QUrl parses the target as path and query, then
    // removed again. What remains is percent-encoded UTF-8: name=Хлеб becomes
    // name=%D0%A5%D0%BB%D0%B5%D0%B1, and <Vorn> becomes %3CVorn%3E.
    const QByteArray encoded = QUrl(QStringLiteral("http://127.0.0.1") + target).toEncoded(QUrl::RemoveScheme
                                                                                          | QUrl::RemoveAuthority);
    // Parameters travel in the query even for a POST, so the body is empty and its length is 0.
    const QByteArray answer = sample.tree().request(method.toLatin1() + ' ' + encoded
                                                    + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                                      "Content-Length: 0\r\n\r\n");
    // The status line's start, such as "HTTP/1.1 200 ", takes 13 characters, so the first 32 bytes
    // are enough. Without a match captured(1) is empty and toInt() gives 0.
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.1 (\\d{3}) "));
    return {statusLine.match(QString::fromLatin1(answer.left(32))).captured(1).toInt(),
            QString::fromUtf8(ServiceTree::bodyOf(answer))};
}

QStringList tst_PluginSamples::newJournal()
{
    // Reads the whole file each time and skips what was seen before: with 5 lines seen and 8 in
    // the file, the last 3 are returned. This relies on the journal only being appended to.
    const QStringList lines = QString::fromUtf8(m_sample->tree().install().readFile(QStringLiteral("kkm-journal.txt")))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList fresh = lines.mid(m_journalSeen);
    m_journalSeen = lines.size();
    return fresh;
}

// Rows run in order: the counter rows count on the ones before them. A GET
// is asked again until its answer matches (a ping or a report arrives a
// while after the start); a POST changes something and is asked once.
void tst_PluginSamples::answers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    // A regular expression searched for anywhere in the body, so literal dots, braces and brackets
    // need escaping and an exact body needs ^ and $.
    QTest::addColumn<QString>("body");
    // Complete journal lines, compared as plain text. An empty list checks nothing, but answers()
    // still reads the journal and moves past that row's lines.
    QTest::addColumn<QStringList>("journal");
    const QStringList none;

    QTest::newRow("kassa: state") << "GET" << "/kassa/" << 200 << R"("version":"10\.99\.0-standin","opened":true)"
                                  << none;
    // The sum is 45.5 × 2 = 91, expected both in the answer and in the journal. The \b keeps a
    // longer number such as 910 from matching.
    QTest::newRow("kassa: sale receipt")
        << "POST" << "/kassa/sale?name=Хлеб&price=45.5&quantity=2" << 200 << R"("receipt":"closed".*"sum":91\b)"
        << QStringList{"libfptr_operator_login", "libfptr_set_param_int 65545 1", "libfptr_open_receipt",
                       "libfptr_set_param_str 65571 [4] \"Хлеб\"", "libfptr_set_param_double 65572 45.5",
                       "libfptr_registration", "libfptr_set_param_double 65565 91", "libfptr_payment",
                       "libfptr_close_receipt"};
    QTest::newRow("kassa: X report") << "POST" << "/kassa/xreport" << 200 << R"("report":"X")"
                                     << QStringList{"libfptr_set_param_int 65546 2", "libfptr_report"};
    QTest::newRow("kassa: sale by GET") << "GET" << "/kassa/sale?name=x&price=1" << 400 << "нужен запрос POST" << none;
    QTest::newRow("kassa: no price") << "POST" << "/kassa/sale?name=x" << 400 << "price: цена" << none;

    // The class [1-9] demands at least one counted reply, so an answer given before the first ping
    // returned is asked again.
    QTest::newRow("ping: 127.0.0.1 answers") << "GET" << "/ping/" << 200
                                             << R"("address":"127\.0\.0\.1","status":0,.*"ok":[1-9])" << none;

    QTest::newRow("system: program") << "GET" << "/system/run" << 200
                                     << R"("arguments":\["-s","-r","-m"\],"exitCode":0,.*"stdout":"Linux )" << none;
    QTest::newRow("system: memory") << "GET" << "/system/memory" << 200 << R"("VmRSS":"\d+ kB")" << none;
    // Needs a freshly started service, and the next two rows need this one: the POSTs give 1 and
    // 2, and the GET must still read 2, which shows that reading does not count. Run alone,
    // "counter twice" would get 1.
    QTest::newRow("system: counter once") << "POST" << "/system/counter" << 200 << R"(^\{"count":1\}$)" << none;
    QTest::newRow("system: counter twice") << "POST" << "/system/counter" << 200 << R"(^\{"count":2\}$)" << none;
    QTest::newRow("system: counter read") << "GET" << "/system/counter" << 200 << R"(^\{"count":2\}$)" << none;
    QTest::newRow("system: LDAP off") << "POST" << "/system/login" << 503 << "LDAP выключена" << none;

    QTest::newRow("devices: HID list") << "GET" << "/devices/hid" << 200
                                       << R"("product":"Pad",.*"vid_hex":"0x4444")" << none;
    // All five bytes of 0100FF0002 must arrive. The second is already zero, so a report treated as
    // a zero-terminated string would end after 0x01.
    QTest::newRow("devices: HID report") << "GET" << "/devices/reports" << 200
                                         << R"("bytes":"0x01 0x00 0xFF 0x00 0x02")" << none;
    // Leaves 90 on port 1, which the next row expects to find in second place in [0,90,0,0].
    QTest::newRow("devices: DAQ write") << "POST" << "/devices/daq?port=1&value=90" << 200
                                        << R"(^\{"port":1,"written":90,"read":90\}$)" << none;
    QTest::newRow("devices: DAQ ports") << "GET" << "/devices/daq" << 200 << R"("portCount":4,"ports":\[0,90,0,0\])"
                                        << none;
    // With four ports numbered from 0, 4 is the first number out of range.
    QTest::newRow("devices: DAQ port beyond") << "POST" << "/devices/daq?port=4&value=1" << 400 << "port: 0\\.\\.3"
                                              << none;
    QTest::newRow("devices: UNO201E word") << "GET" << "/devices/uno?word=F87B" << 200 << R"("value":"1\.23e\+01")"
                                           << none;
    QTest::newRow("devices: UNO201E value") << "GET" << "/devices/uno?value=-5.5" << 200 << R"("word":"F5DA")" << none;

    // A four-letter text fits the smallest QR code, 21 modules wide. With a margin of 4 on each
    // side that makes 21 + 8 = 29, and the first dark module, the corner of a finder pattern, lies
    // at 4,4.
    QTest::newRow("media: QR code") << "GET" << "/media/qr?text=Vorn" << 200
                                    << R"(<svg [^>]*viewBox="0 0 29 29".*<path d="M4,4h1v1h-1z)" << none;
    QTest::newRow("media: EXIF") << "GET" << "/media/exif?file=photo.jpg" << 200
                                 << R"("camera":\{"make":"Vorn Cam","model":"S1".*"image":\{"width":640,"height":480)"
                                 << none;
    // The 400 differs from the 404 of the next row: this file is found but has the wrong type.
    QTest::newRow("media: EXIF of a WAV file") << "GET" << "/media/exif?file=beep.wav" << 400 << "ожидается jpg"
                                               << none;
    QTest::newRow("media: file outside files/") << "GET" << "/media/exif?file=../init.js" << 404 << "нет файла"
                                                << none;

    // ask() sends the angle brackets percent-encoded; the page must return them as HTML entities,
    // not as markup.
    QTest::newRow("runners: PHP page") << "GET" << "/runners/php/hello.php?name=<Vorn>" << 200
                                       << R"(^Привет, &lt;Vorn&gt;! PHP \d+\.\d+)" << none;
    QTest::newRow("runners: no such page") << "GET" << "/runners/php/none.php" << 404 << "нет страницы" << none;
    // Two lines: 2 × 45.5 + 1 × 89.9 = 180.9.
    QTest::newRow("runners: QML basket") << "GET" << "/runners/total?items=2x45.5,1x89.9" << 200
                                         << R"("post":"runners","lines":2,"total":180\.9)" << none;
    // A quantity with no price after the x is refused as a whole.
    QTest::newRow("runners: QML refusal") << "GET" << "/runners/total?items=2x" << 400 << "items: количество" << none;

    // None of the forms rows opens the form: the only request to open it is a GET, which is
    // refused. So "loaded" stays false and the text row gets its 503.
    QTest::newRow("forms: state") << "GET" << "/forms/" << 200 << R"("form":"form\.ui","loaded":false)" << none;
    QTest::newRow("forms: text before open") << "POST" << "/forms/text?value=x" << 503 << "форма не открыта" << none;
    QTest::newRow("forms: open by GET") << "GET" << "/forms/open" << 400 << "нужен запрос POST" << none;
    // The service edition has no windows: the post says why.
    QTest::newRow("browser: service edition") << "GET" << "/browser/" << 503
                                              << "окна браузера есть только в настольной редакции VornGui" << none;

    // Checks only the page's source text; relayPageShowsFrames() runs its script in a browser.
    QTest::newRow("relay page") << "GET" << "/relay.html" << 200 << R"(new WebSocket\('ws://')" << none;
}

void tst_PluginSamples::answers()
{
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QStringList, journal);
    // The prefix tests skip only the rows that need the namespaces or php-cgi; the remaining rows
    // run on any machine.
    if (target.startsWith(QLatin1String("/ping/")) && !RelayTree::unavailable().isEmpty())
        QSKIP(qPrintable(RelayTree::unavailable()));
    if (target.startsWith(QLatin1String("/runners/php/")) && !QFile::exists(QStringLiteral("/usr/bin/php-cgi")))
        QSKIP("no /usr/bin/php-cgi (scripts/deps.sh installs php-cgi)");
    // Lets .* run across line breaks, so a pattern also fits a body spread over several lines.
    const QRegularExpression expected(body, QRegularExpression::DotMatchesEverythingOption);
    Answer got = ask(*m_sample, method, target);
    // Captures got by reference, so it judges the latest answer each time it is called.
    const auto matches = [&] { return got.status == status && expected.match(got.body).hasMatch(); };
    if (method == QLatin1String("GET")) {
        // Asks again only while the last answer does not match, so a row that is right at once
        // costs one request. The result is ignored because the check below repeats the test and
        // prints the last answer received.
        const bool matched = QTest::qWaitFor([&] {
            if (!matches())
                got = ask(*m_sample, method, target);
            return matches();
        }, kWaitMs);
        Q_UNUSED(matched);
    }
    QVERIFY2(matches(),
             qPrintable(QStringLiteral("%1 %2").arg(got.status).arg(got.body)));
    // Looks only for presence, not order or number, and extra calls are allowed. A row that was
    // skipped or failed earlier has not read its lines, so they turn up in the next row that gets
    // here.
    const QStringList calls = newJournal();
    for (const QString& call : journal)
        QVERIFY2(calls.contains(call), qPrintable(call + QStringLiteral(" not in ") + calls.join(QLatin1Char('|'))));
}

// The page decodes the relay's binary messages: one kind-2 record of three
// samples per frame of the recording, as the relay hands it on.
void tst_PluginSamples::relayPageShowsFrames()
{
    if (!RelayTree::unavailable().isEmpty())
        QSKIP(qPrintable(RelayTree::unavailable()));
    if (HeadlessChromium::program().isEmpty())
        QSKIP("no Chromium on PATH (scripts/deps.sh installs Debian's chromium)");
    RelayTree relay;
    KepFrameMaker frame;
    frame.count = 3;
    // The recording holds two frames of three samples each; one shown record that fits is enough
    // for the check below.
    QVERIFY(relay.install().writeFile(QStringLiteral("data/run.kep"), frame.make() + frame.after(10).make()));
    QVERIFY(relay.start({QStringLiteral("-p"), QString::number(RelayTree::port),
                         QStringLiteral("-file=") + relay.install().path(QStringLiteral("data/run.kep"))}));
    // The page connects to the relay's WebSocket, so the relay must be listening before the
    // browser opens it.
    QVERIFY2(relay.waitForOutput(QStringLiteral("listen ws port %1").arg(RelayTree::port)), qPrintable(relay.output()));
    PageProbe page;
    QVERIFY(page.watch(m_sample->tree().httpPort(), QStringLiteral("/relay.html?port=%1").arg(RelayTree::port),
                       QStringLiteral("records")));
    // Kind, channel, seconds, nanoseconds, count and the samples as pairs.
    const QRegularExpression shown(QStringLiteral("^2—1700000000\\d+3\\(1, 2\\) \\(3, 4\\) \\(5, 6\\)$"));
    QTRY_VERIFY2_WITH_TIMEOUT(!page.shown().filter(shown).isEmpty(),
                              qPrintable(page.shown().join(QLatin1Char('\n')) + page.browserOutput()), kWaitMs);
    QVERIFY(relay.stop());
}

// The installation as staged on a machine with none of the devices, the
// drivers or the libraries: each post answers why it cannot work.
void tst_PluginSamples::withoutStandIns_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    // The beginning of the expected error text, compared literally; whatever follows it may differ
    // between machines.
    QTest::addColumn<QString>("error");
    QTest::newRow("register") << "GET" << "/kassa/" << "драйвер ККТ недоступен здесь: Не удалось загрузить библиотеку";
    QTest::newRow("receipt") << "POST" << "/kassa/sale?name=x&price=1" << "драйвер ККТ недоступен здесь";
    QTest::newRow("DAQ") << "GET" << "/devices/daq" << "плата DAQ недоступна здесь: нет библиотеки libbiodaq.so";
    // The bare tree is given only a push port, so no HID vendor or product is configured and the
    // post has nothing to open.
    QTest::newRow("HID reports") << "GET" << "/devices/reports" << "устройство не задано";
    QTest::newRow("siren") << "POST" << "/media/sound" << "звук недоступен здесь: нет устройства /dev/dsp";
    QTest::newRow("desktop windows") << "GET" << "/desktop/canvas" << "окна есть только в настольной редакции VornGui";
}

void tst_PluginSamples::withoutStandIns()
{
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, error);
    if (target == QLatin1String("/media/sound") && QFile::exists(QStringLiteral("/dev/dsp")))
        QSKIP("this machine has a sound device");
    // The first row that gets here starts the tree and the later rows reuse it; cleanupTestCase
    // stops it.
    if (!m_bare) {
        m_bare = std::make_unique<SampleTree>();
        QVERIFY(m_bare->prepare({{QStringLiteral("modbus"), {{QStringLiteral("push/port"), QStringLiteral("0")}}}}));
        QVERIFY2(m_bare->serve(), qPrintable(m_bare->tree().output()));
        // Marks the point at which the log is judged: the check below covers start-up only, before
        // this test has asked anything.
        QVERIFY(m_bare->tree().waitFor(QStringLiteral("runners: выполнен скрипт init")));
        // The service's lines at the error level are the ones for what is
        // missing: the register's driver and the modbus post's serial port.
        const QStringList unexpected = unexpectedErrors(
            m_bare->tree().output(), {QStringLiteral("libfptr10.so"), QStringLiteral("ttyUSB0")});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    }
    // Asked once, even for a GET, because the reason for the refusal must be known from the first
    // request on.
    const Answer got = ask(*m_bare, method, target);
    QCOMPARE(got.status, 503);
    // A body that is not a JSON object gives an empty object here, so the error text is empty and
    // the comparison fails.
    const QJsonObject answer = QJsonDocument::fromJson(got.body.toUtf8()).object();
    QVERIFY2(answer.value(QStringLiteral("error")).toString().startsWith(error), qPrintable(got.body));
}

QStringList tst_PluginSamples::unexpectedErrors(const QString& output, const QStringList& missing)
{
    // An error line has one field without spaces, then -1 as the level. A -1 later in the message
    // does not count.
    static const QRegularExpression errorLevel(QStringLiteral("^\\S+ -1 "));
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!errorLevel.match(line).hasMatch())
            continue;
        // One matching name excuses a line: "t -1 no libfptr10.so" is dropped, "t -1 disk full" is
        // kept. With an empty list all error lines are returned.
        if (std::none_of(missing.cbegin(), missing.cend(), [&](const QString& what) { return line.contains(what); }))
            lines << line;
    }
    return lines;
}

// Written out by hand so that enterNamespaces() can come before the application object. If the
// namespaces cannot be had, the ping row and the relay test skip through RelayTree::unavailable()
// and the rest still runs.
int main(int argc, char** argv)
{
    // Before any thread: the service, its pings and the relay stay in the
    // namespaces, the relay's port and control socket the test's own.
    RelayTree::enterNamespaces();
    QCoreApplication app(argc, argv);
    tst_PluginSamples test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pluginsamples.moc"
