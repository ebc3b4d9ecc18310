/*
 * Checks what VornXmlFile makes of XML read from a file and of XML passed as a string: the
 * outcome, the root tag and the wording of the error text. The table-driven test writes its row's
 * bytes to a file in a temporary folder and reads that path back, while the last test calls parse
 * with no file at all. The two entries treat a NUL differently: read accepts the text before it,
 * parse reports a syntax error.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "vornxmlfile.h"

class tst_VornXmlFile : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void syntaxErrorNamesThePlace();
    void textIsAFileWithoutName();

private:
    QString write(const QString& name, const QByteArray& content);

    QTemporaryDir m_dir;
};

QString tst_VornXmlFile::write(const QString& name, const QByteArray& content)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    // The QFile is flushed and closed by its destructor on return, so the reader finds the whole
    // content on disk.
    return file.fileName();
}

void tst_VornXmlFile::outcomes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("root");
    QTest::newRow("parsed") << QByteArray("<Vorn><server/></Vorn>") << int(VornXmlFile::Outcome::Parsed) << "Vorn";
    // The size is given because a QByteArray made from the literal alone would stop at the NUL: 7
    // bytes of document, the NUL and 7 bytes of broken markup make 15.
    QTest::newRow("text ends at NUL") << QByteArray("<Vorn/>\0<broken", 15) << int(VornXmlFile::Outcome::Parsed)
                                      << "Vorn";
    QTest::newRow("syntax error") << QByteArray("<Vorn><server></Vorn>") << int(VornXmlFile::Outcome::SyntaxError)
                                  << "";
}

void tst_VornXmlFile::outcomes()
{
    QFETCH(QByteArray, content);
    const VornXmlFile file = VornXmlFile::read(write(QStringLiteral("a.xml"), content));
    QTEST(int(file.outcome()), "outcome");
    QTEST(file.document().documentElement().tagName(), "root");
}

void tst_VornXmlFile::syntaxErrorNamesThePlace()
{
    // Nothing writes none.xml, so the open itself must fail, with both a text and a code.
    const VornXmlFile missing = VornXmlFile::read(m_dir.filePath(QStringLiteral("none.xml")));
    QCOMPARE(missing.outcome(), VornXmlFile::Outcome::NotOpened);
    QVERIFY(!missing.openError().isEmpty());
    QCOMPARE(missing.openErrorCode(), int(QFileDevice::OpenError));

    // The server element is still open when the closing Vorn tag comes on the third line, which is
    // the line the text must name.
    const VornXmlFile broken = VornXmlFile::read(write(QStringLiteral("b.xml"), "<Vorn>\n<server>\n</Vorn>"));
    const QString text = broken.syntaxErrorText(QStringLiteral("пропуск"));
    QVERIFY2(text.contains(QStringLiteral("b.xml")) && text.contains(QStringLiteral("строка-3")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("пропуск")), qPrintable(text));
}

// A script's text is read whole: a NUL in it is a syntax error, not its end.
void tst_VornXmlFile::textIsAFileWithoutName()
{
    QCOMPARE(VornXmlFile::parse(QStringLiteral("<Vorn><server/></Vorn>")).document().documentElement().tagName(),
             QStringLiteral("Vorn"));
    const VornXmlFile nul = VornXmlFile::parse(QStringLiteral("<Vorn/>") + QChar(0) + QStringLiteral("<broken"));
    QCOMPARE(nul.outcome(), VornXmlFile::Outcome::SyntaxError);

    const VornXmlFile broken = VornXmlFile::parse(QStringLiteral("<Vorn>\n<server>\n</Vorn>"));
    QCOMPARE(broken.outcome(), VornXmlFile::Outcome::SyntaxError);
    const QString text = broken.syntaxErrorText(QStringLiteral("выход"));
    // With no file name to give, the line number follows the heading directly.
    QVERIFY2(text.startsWith(QStringLiteral("ошибка синтаксиса \nстрока-3")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("выход")), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_VornXmlFile)
#include "tst_vornxmlfile.moc"
