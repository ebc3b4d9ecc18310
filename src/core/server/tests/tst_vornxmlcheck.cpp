/*
 * Checks VornXmlCheck on files written to a temporary folder and on strings, covering the verdict
 * and, for files, whether a syntax error text is handed back.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "vornxmlcheck.h"

// What a script's check of an XML file answers, and when it hands back a
// syntax error for the user to see.
class tst_VornXmlCheck : public QObject
{
    Q_OBJECT
private slots:
    void file_data();
    void file();
    void text_data();
    void text();

private:
    QTemporaryDir m_dir;
};

void tst_VornXmlCheck::file_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("reportSyntax");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("shown");
    QTest::newRow("parsed") << QByteArray("<Vorn><server/></Vorn>") << true << true << false;
    QTest::newRow("syntax error reported") << QByteArray("<Vorn><server></Vorn>") << true << false << true;
    QTest::newRow("syntax error kept quiet") << QByteArray("<Vorn><server></Vorn>") << false << false << false;
    // Empty content means no file is written. The check then fails without a syntax error text,
    // even though reporting is on.
    QTest::newRow("no such file") << QByteArray() << true << false << false;
}

void tst_VornXmlCheck::file()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, reportSyntax);
    QFETCH(bool, shown);
    // The row tag gives each row its own file name, so the 'no such file' row cannot find a file
    // that another row left in the shared folder.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".xml"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const VornXmlCheck::Outcome outcome = VornXmlCheck::file(nullptr, path, reportSyntax);
    QTEST(outcome.valid, "valid");
    QCOMPARE(!outcome.syntaxError.isEmpty(), shown);
    if (shown)
        QVERIFY2(outcome.syntaxError.contains(QFileInfo(path).fileName()), qPrintable(outcome.syntaxError));
}

void tst_VornXmlCheck::text_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("valid");
    QTest::newRow("parsed") << "<a><b/></a>" << true;
    QTest::newRow("unclosed") << "<a><b></a>" << false;
    QTest::newRow("empty") << "" << false;
}

// Each text is checked with the flag on and off, and both calls must give the same verdict.
void tst_VornXmlCheck::text()
{
    QFETCH(QString, xml);
    QTEST(VornXmlCheck::text(xml, true), "valid");
    QTEST(VornXmlCheck::text(xml, false), "valid");
}

QTEST_GUILESS_MAIN(tst_VornXmlCheck)
#include "tst_vornxmlcheck.moc"
