/*
 * Starts a service with two posts, alpha and beta, and reads from its output which of them got a
 * message that beta sent. Each data row supplies the sending line, the texts that must show up and
 * the texts that must not. Both posts log what they receive, so delivery is judged from the log
 * alone, after the service has reported ready.
 */
#include <QtTest>

#include <csignal>

#include "servicetree.h"

// Messages that posts send each other through the server.
class tst_PostMessages : public QObject
{
    Q_OBJECT
private slots:
    void delivers_data();
    void delivers();
};

namespace {


// Each post logs what reaches it, so the output shows who got what.
QString receiver(const QString& name)
{
    // The post's name is put in place of %1, so a log line tells its receiver apart from the
    // sender, which comes as the second signal argument.
    return QStringLiteral("post.message.connect(function (data, sender) {\n"
                          "    post.log('i', '%1 got ' + JSON.stringify(data) + ' from ' + sender);\n"
                          "});\n")
        .arg(name);
}

} // namespace

void tst_PostMessages::delivers_data()
{
    QTest::addColumn<QString>("send");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    // The object arrives as an object: JSON.stringify turns it back into {"n":1}. Beta must stay
    // silent, as the message names alpha only.
    QTest::newRow("to one post") << QStringLiteral("post.send_toPost({n: 1}, 'alpha');")
                                 << QStringList{QStringLiteral("alpha got {\"n\":1} from beta")}
                                 << QStringList{QStringLiteral("beta got")};
    // Without a second argument the message goes to both posts, the sender included.
    QTest::newRow("to every post") << QStringLiteral("post.send_toPost('hi');")
                                   << QStringList{QStringLiteral("alpha got \"hi\" from beta"),
                                                  QStringLiteral("beta got \"hi\" from beta")}
                                   << QStringList{};
    // An unknown name is reported in the log, and the message must not fall back to the posts that
    // exist.
    QTest::newRow("to a missing post") << QStringLiteral("post.send_toPost(7, 'gamma');")
                                       << QStringList{QStringLiteral("пост 'gamma' не найден")}
                                       << QStringList{QStringLiteral("alpha got"), QStringLiteral("beta got")};
}

void tst_PostMessages::delivers()
{
    QFETCH(QString, send);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("alpha")), ServiceTree::postElement(QStringLiteral("beta"))}));
    QVERIFY(tree.writeScript(QStringLiteral("alpha"), QStringLiteral("init.js"), receiver(QStringLiteral("alpha"))));
    // Beta connects its own receiver before it sends, otherwise the row for every post could miss
    // beta's copy. The closing log line proves that the script got past the send.
    QVERIFY(tree.writeScript(QStringLiteral("beta"), QStringLiteral("init.js"),
                             receiver(QStringLiteral("beta")) + send + QStringLiteral("\npost.log('i', 'sent');\n")));
    QVERIFY(tree.start());
    QVERIFY2(tree.waitReady(), qPrintable(tree.output()));
    // One snapshot serves all the checks below, so expected and absent texts are judged against
    // the same output.
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("beta: sent")), qPrintable(out));
    for (const QString& text : expected)
        QVERIFY2(out.contains(text), qPrintable(text + QLatin1Char('\n') + out));
    for (const QString& text : absent)
        QVERIFY2(!out.contains(text), qPrintable(text + QLatin1Char('\n') + out));
    QVERIFY(tree.stop(SIGTERM));
}

QTEST_GUILESS_MAIN(tst_PostMessages)
#include "tst_postmessages.moc"
