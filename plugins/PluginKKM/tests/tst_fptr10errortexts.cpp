/*
 * Checks the text that Fptr10ErrorTexts::text() gives for a driver error code. One data-driven
 * test compares it with rows read from a tab-separated file, another with codes at the edges of
 * the ranges that have a rule instead of a row. The last one installs a small translator to see
 * which part of the load failure text can be translated.
 */
#include <QtTest>

#include "fptr10errortexts.h"

// The plug-in's own texts for driver error codes: every row of the table as
// users know it, character for character, and the rules for codes without
// a row.
class tst_Fptr10ErrorTexts : public QObject
{
    Q_OBJECT
private slots:
    void tableRows_data();
    void tableRows();
    void codesWithoutRow_data();
    void codesWithoutRow();
    void loadFailureKeepsTheFileNameUnderATranslation();
};

namespace {

// Translates the load failure text only, the way an installed .qm would.
class EnglishLoadFailure : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "PluginKKM" && QString::fromUtf8(source) == QStringLiteral("Не удалось загрузить библиотеку"))
            return QStringLiteral("Could not load the library");
        // A null string means that there is no translation here, so Qt falls back to the source
        // text.
        return QString();
    }
    // A QTranslator without a loaded file counts as empty, and installTranslator() returns false
    // for an empty one.
    bool isEmpty() const override { return false; }
};

} // namespace

void tst_Fptr10ErrorTexts::tableRows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QFile rows(QStringLiteral(KKM_TEST_DATA "/fptr10errortexts.tsv"));
    QVERIFY(rows.open(QIODevice::ReadOnly | QIODevice::Text));
    int count = 0;
    while (!rows.atEnd()) {
        // chopped(1) removes the line break, so the last row needs one too or it would lose a
        // character of its text.
        const QList<QByteArray> fields = rows.readLine().chopped(1).split('\t');
        QCOMPARE(fields.size(), 2);
        QTest::addRow("%s", fields[0].constData()) << fields[0].toInt() << QString::fromUtf8(fields[1]);
        ++count;
    }
    // Catches rows lost from or added to the file, which comparing the rows one by one would not
    // show. The number has to change together with the file.
    QCOMPARE(count, 296);
}

void tst_Fptr10ErrorTexts::tableRows()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(Fptr10ErrorTexts::text(code), text);
}

void tst_Fptr10ErrorTexts::codesWithoutRow_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("library missing") << -65535 << QStringLiteral("Не удалось загрузить библиотеку: libfptr10.so");
    QTest::newRow("type unsupported") << -65534 << QStringLiteral("Тип данных не поддерживается");
    // The range is tested at both ends and just outside: 1000 and 1999 get the script text, 999
    // and 2000 the unknown one.
    QTest::newRow("user scripts, first") << 1000 << QStringLiteral("Пользовательская ошибка скриптов ККТ 1000");
    QTest::newRow("user scripts, last") << 1999 << QStringLiteral("Пользовательская ошибка скриптов ККТ 1999");
    QTest::newRow("below user scripts") << 999 << QStringLiteral("Неизвестная ошибка 999");
    QTest::newRow("above user scripts") << 2000 << QStringLiteral("Неизвестная ошибка 2000");
    QTest::newRow("RPC without row, first") << 600 << QStringLiteral("Ошибка RPC 600");
    QTest::newRow("RPC without row, inside") << 650 << QStringLiteral("Ошибка RPC 650");
    QTest::newRow("RPC without row, last") << 699 << QStringLiteral("Ошибка RPC 699");
    // A row of the table wins over the general RPC text for 600 to 699.
    QTest::newRow("RPC with row") << 601 << QStringLiteral("RCP сервер: занят");
    QTest::newRow("gap between tables") << 300 << QStringLiteral("Неизвестная ошибка 300");
    QTest::newRow("gap in a table") << 84 << QStringLiteral("Неизвестная ошибка 84");
    QTest::newRow("after marking") << 450 << QStringLiteral("Неизвестная ошибка 450");
    QTest::newRow("negative") << -2 << QStringLiteral("Неизвестная ошибка -2");
}

void tst_Fptr10ErrorTexts::codesWithoutRow()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(Fptr10ErrorTexts::text(code), text);
}

void tst_Fptr10ErrorTexts::loadFailureKeepsTheFileNameUnderATranslation()
{
    EnglishLoadFailure english;
    QVERIFY(QCoreApplication::installTranslator(&english));
    // The translator knows the sentence without the file name, so this passes only if the name is
    // added after translation.
    QCOMPARE(Fptr10ErrorTexts::text(-65535), QStringLiteral("Could not load the library: libfptr10.so"));
    // Code 0 has no translation in this translator and keeps its Russian text.
    QCOMPARE(Fptr10ErrorTexts::text(0), QStringLiteral("Ошибок нет"));
    QCoreApplication::removeTranslator(&english);
}

// No GUI is needed, but translators need the application object that this main creates.
QTEST_GUILESS_MAIN(tst_Fptr10ErrorTexts)
#include "tst_fptr10errortexts.moc"
