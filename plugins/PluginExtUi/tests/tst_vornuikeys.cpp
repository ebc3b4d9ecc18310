/*
 * Checks the key tables and the window-flag parser through data-driven slots: a slot ending in
 * _data fills rows, and the slot of the same name runs once per row and compares the result with
 * the expected column. The two key directions have separate rows because they do not mirror each
 * other, and two further slots walk all letters and all of Qt's key enumerators.
 */
#include <QtTest>

#include "vornuikeys.h"
#include "vornuiwindowflags.h"

// Key names and codes both ways, and window-flag texts.
class tst_VornUiKeys : public QObject
{
    Q_OBJECT
private slots:
    void nameToCode_data();
    void nameToCode();
    void codeToName_data();
    void codeToName();
    void everyLetterBothWays();
    void codeTableSize();
    void flags_data();
    void flags();
};

void tst_VornUiKeys::nameToCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("letter") << "X" << 88;
    QTest::newRow("digit") << "7" << 55;
    QTest::newRow("sign has no name") << "!" << VornUiKeys::kUnknown;
    QTest::newRow("empty") << "" << VornUiKeys::kUnknown;
    QTest::newRow("lower case") << "escape" << VornUiKeys::kUnknown;
    QTest::newRow("escape") << "Escape" << int(Qt::Key_Escape);
    // Qt gives Key_Any the value of Key_Space, 32, so this name shares its code with "Space".
    QTest::newRow("any") << "Any" << 32;
    QTest::newRow("F35") << "F35" << int(Qt::Key_F35);
    QTest::newRow("F36") << "F36" << VornUiKeys::kUnknown;
    // Qt has Key_VolumeUp, but only the code-to-name direction lists it.
    QTest::newRow("name of the code table only") << "VolumeUp" << VornUiKeys::kUnknown;
}

void tst_VornUiKeys::nameToCode()
{
    QFETCH(QString, name);
    QTEST(VornUiKeys::code(name), "code");
}

void tst_VornUiKeys::codeToName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("space, never any") << 32 << "Space";
    QTest::newRow("letter") << 88 << "X";
    // Qt has several enumerators with this value, and the table must pick the listed one.
    QTest::newRow("codeinput, not its aliases") << 0x1001137 << "Codeinput";
    QTest::newRow("single candidate") << int(Qt::Key_SingleCandidate) << "SingleCandidate";
    QTest::newRow("mode switch") << int(Qt::Key_Mode_switch) << "Mode_switch";
    QTest::newRow("touchpad toggle") << int(Qt::Key_TouchpadToggle) << "unknown";
    QTest::newRow("camera focus") << int(Qt::Key_CameraFocus) << "CameraFocus";
    QTest::newRow("no key") << 1 << "unknown";
    QTest::newRow("unknown") << VornUiKeys::kUnknown << "unknown";
}

void tst_VornUiKeys::codeToName()
{
    QFETCH(int, code);
    QTEST(VornUiKeys::name(code), "name");
}

void tst_VornUiKeys::everyLetterBothWays()
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString name = QString(QLatin1Char(letter));
        QCOMPARE(VornUiKeys::name(VornUiKeys::code(name)), name);
    }
}

void tst_VornUiKeys::codeTableSize()
{
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    // A set of codes, not of names: enumerators that share a value are visited separately but
    // count once.
    QSet<int> named;
    for (int i = 0; i < keys.keyCount(); ++i) {
        if (VornUiKeys::name(keys.value(i)) != QLatin1String("unknown"))
            named.insert(keys.value(i));
    }
    QCOMPARE(named.size(), 434);
}

void tst_VornUiKeys::flags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    // Qt::Tool is 0xb and the hint is 0x40000, so joined they make 0x4000b.
    QTest::newRow("tool on top") << "Tool | WindowStaysOnTopHint" << 0x4000b;
    QTest::newRow("comma") << "Dialog,WindowStaysOnTopHint" << 0x40003;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("lower case") << "dialog" << 0;
    QTest::newRow("type not in the table") << "ForeignWindow" << 0;
    QTest::newRow("bypass") << "BypassGraphicsProxyWidget" << 0x20000000;
}

void tst_VornUiKeys::flags()
{
    QFETCH(QString, text);
    QTEST(VornUiWindowFlags::parse(text), "flags");
}

QTEST_APPLESS_MAIN(tst_VornUiKeys)
#include "tst_vornuikeys.moc"
