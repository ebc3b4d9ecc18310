/*
 * Checks how C++ enums are shown to scripts and turned into text. For each test init() builds a
 * fresh engine in which FuncWrapper::setFlags() has hung enum objects on the script objects
 * QLocale and H. The tests then read those objects through eval(), which returns results as text,
 * so a script's undefined is compared as the word "undefined". getEnumString() is tested apart
 * from the engine, with and without a meta-object.
 */
#include <QtTest>
#include <QLocale>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "hoststandins.h"
#include "vornenumstring.h"

// A class with an enum whose two keys share a value, and a flag type.
class EnumHolder : public QObject
{
    Q_OBJECT
public:
    // First and Second share 1 on purpose: a lookup from value to key then has two candidates and
    // must settle on one.
    enum Twin { First = 1, Second = 1, Third = 3 };
    Q_ENUM(Twin)
    enum Bit { A = 1, B = 2 };
    // Registering the flag type rather than the enum lets a value such as 3, A and B together, be
    // tested although no single key has it.
    Q_DECLARE_FLAGS(Bits, Bit)
    Q_FLAG(Bits)
};

class tst_ScriptEnums : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void enumObjectShape();
    void lookups_data();
    void lookups();
    void missingEnumLeavesMarker();
    void enumString_data();
    void enumString();

private:
    QScriptEngine* m_engine = nullptr;
    QString eval(const QString& code) { return m_engine->evaluate(code).toString(); }
};

void tst_ScriptEnums::init()
{
    // Tests try to overwrite and delete properties, so an engine carried over could hide or cause
    // failures in the next one. Deleting null before the first test is harmless.
    delete m_engine;
    m_engine = new QScriptEngine(this);
    QScriptValue locale = m_engine->newObject();
    // A script value refers to its object, so what setFlags() adds afterwards is visible through
    // the global property too.
    m_engine->globalObject().setProperty(QStringLiteral("QLocale"), locale);
    FuncWrapper::setFlags(m_engine, locale, QLocale::staticMetaObject, "Language");
    QScriptValue holder = m_engine->newObject();
    m_engine->globalObject().setProperty(QStringLiteral("H"), holder);
    FuncWrapper::setFlags(m_engine, holder, EnumHolder::staticMetaObject, "Twin");
    FuncWrapper::setFlags(m_engine, holder, EnumHolder::staticMetaObject, "Bits");
}

void tst_ScriptEnums::enumObjectShape()
{
    QCOMPARE(eval(QStringLiteral("QLocale.Language.mapName")), QStringLiteral("QLocale::Language"));
    // Looping over the enum object meets the keys and getFlag, while mapName is left out. Scripts
    // that list keys this way have to expect the function among them.
    QCOMPARE(eval(QStringLiteral("var k=[]; for (var p in QLocale.Language) k.push(p); "
                                 "(k.indexOf('Russian') >= 0) + ' ' + (k.indexOf('mapName') >= 0) + ' ' + (k.indexOf('getFlag') >= 0)")),
             QStringLiteral("true false true"));
    // Outside strict mode a refused delete or assignment raises no error, so the property is read
    // back to prove that it held.
    QCOMPARE(eval(QStringLiteral("delete QLocale.Language.getFlag; typeof QLocale.Language.getFlag")), QStringLiteral("function"));
    QCOMPARE(eval(QStringLiteral("QLocale.Language.Russian = 1; QLocale.Language.Russian")),
             QString::number(QLocale::Russian));
    // The enum objects themselves are hidden from a loop over their holder, which therefore counts
    // 0 names.
    QCOMPARE(eval(QStringLiteral("var k=[]; for (var p in QLocale) k.push(p); k.length")), QStringLiteral("0"));
}

void tst_ScriptEnums::lookups_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    const QString russian = QString::number(QLocale::Russian);
    // Text is looked up as a key and gives its number; a number is looked up as a value and gives
    // its key. The rows below cover both directions.
    QTest::newRow("key any case") << "QLocale.Language.getFlag('russian')" << russian;
    QTest::newRow("qualified key") << "QLocale.Language.getFlag('QLocale::Russian')" << russian;
    QTest::newRow("enum-qualified key") << "QLocale.Language.getFlag('Language::Russian')" << russian;
    QTest::newRow("unknown key") << "QLocale.Language.getFlag('Klingon')" << "undefined";
    // Zero is a real value here and must not be mistaken for a missing argument.
    QTest::newRow("value zero") << "QLocale.Language.getFlag(0)" << "AnyLanguage";
    QTest::newRow("unknown value") << "QLocale.Language.getFlag(99999)" << "undefined";
    // 3.9 is cut to 3, which is Third; rounding would give 4 and no key.
    QTest::newRow("fraction truncates") << "H.Twin.getFlag(3.9)" << "Third";
    // A boolean is not taken as the number 1, which would have named a language.
    QTest::newRow("boolean") << "QLocale.Language.getFlag(true)" << "undefined";
    QTest::newRow("no argument") << "QLocale.Language.getFlag()" << "undefined";
    QTest::newRow("non-object this") << "QLocale.Language.getFlag.call(5, 'Russian')" << "undefined";
    QTest::newRow("shared value gives first key") << "H.Twin.getFlag(1)" << "First";
    // 3 is A and B together. The lookup wants one key with exactly that value and does not join
    // names.
    QTest::newRow("combined flags match no key") << "H.Bits.getFlag(3)" << "undefined";
}

void tst_ScriptEnums::lookups()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(eval(code), expected);
}

void tst_ScriptEnums::missingEnumLeavesMarker()
{
    TraceCapture capture;
    QScriptValue target = m_engine->newObject();
    // A name the meta-object does not know leaves a readable text in place of the enum object,
    // plus one trace line.
    FuncWrapper::setFlags(m_engine, target, QLocale::staticMetaObject, "Nope");
    QCOMPARE(target.property(QStringLiteral("Nope")).toString(), QStringLiteral("enum QLocale::Nope no found"));
    QCOMPARE(TraceCapture::lines.size(), 1);
    QVERIFY(TraceCapture::lines.first().contains(QStringLiteral("vorn_static_enums:")));
    QVERIFY(TraceCapture::lines.first().contains(QStringLiteral("setFlags")));
}

void tst_ScriptEnums::enumString_data()
{
    QTest::addColumn<bool>("withMeta");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("enumName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known key") << true << int(EnumHolder::Third) << "Twin" << "Third";
    // EnumHolder has no enum of this name, so the lookup fails before the value matters. The
    // fallback joins "Unknown", the given name and the number, giving "UnknownSocketError (99)".
    QTest::newRow("no key") << true << 99 << "SocketError" << "UnknownSocketError (99)";
    QTest::newRow("no meta") << false << 99 << "SocketError" << "UnknownSocketError (99)";
    // Here the type is found but 3 matches no single key, which ends in the same fallback.
    QTest::newRow("combined flag") << true << 3 << "Bits" << "UnknownBits (3)";
}

void tst_ScriptEnums::enumString()
{
    QFETCH(bool, withMeta);
    QFETCH(int, value);
    QFETCH(QString, enumName);
    QFETCH(QString, expected);
    // Held in a local so that the pointer from constData() stays valid during the call.
    const QByteArray name = enumName.toLatin1();
    QCOMPARE(getEnumString(withMeta ? &EnumHolder::staticMetaObject : nullptr, value, name.constData()), expected);
}

QTEST_GUILESS_MAIN(tst_ScriptEnums)
#include "tst_scriptenums.moc"
