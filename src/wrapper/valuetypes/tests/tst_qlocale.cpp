/*
 * Checks locale scripts in two tables, one for results and one for the exact error texts, and
 * compares the default locale with the one Qt reports. Most rows begin with the same German
 * locale, so names, separators and patterns have known values. The error rows pass a function to a
 * script-side error helper and compare the message it gives back. No host methods are involved, so
 * init starts the post directly and installs the one type itself.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// QLocale: the language and country rule with its errors, the format
// arguments, the formatting toString and the constructor's enumerations.
class tst_QLocale : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts() { m_post.compareRow(); }
    void errors_data();
    void errors() { m_post.compareRow(); }
    void theDefaultLocale();

private:
    PostHost m_post;
};

namespace {

// Setup script that gives a row its own de; rows may rename it freely, since the next row builds
// it again.
const char kGerman[] = "var de = new QLocale('German', 'Germany'); ";
// The placeholders take the function's signature, the argument's name and the accepted types, in
// that order.
const char kError[] = "TypeError: %s: не верный аргумент %s. Ожидается (%s)";

// Returns the message as UTF-8 bytes the caller owns; it must outlive every use of its
// constData().
QByteArray error(const char* function, const char* argument, const char* expected)
{
    return QString::asprintf(kError, function, argument, expected).toUtf8();
}

} // namespace

void tst_QLocale::init()
{
    setLogThreshold(0);
    // A failed check here ends init, and Qt Test then skips the row instead of running it without
    // a post.
    QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    QCOMPARE(m_post.text(QStringLiteral("post.install('QLocale')")), QStringLiteral("true"));
}

void tst_QLocale::scripts_data()
{
    PostHost::addColumns();
    PostHost::addRow("a Language key", "new QLocale('German').name", "de");
    // A territory inside the only argument is dropped; it survives only when a country is given as
    // the second argument, as in the next row.
    PostHost::addRow("a locale name drops its territory", "new QLocale('de_AT').name", "de");
    PostHost::addRow("a country keeps it", "new QLocale('de_AT', 'Austria').name", "de-AT");
    PostHost::addRow("numbers", "new QLocale(QLocale.Language.German, QLocale.Country.Austria).name", "de-AT");
    // Qt reports the C locale under the BCP 47 name en.
    PostHost::addRow("the C locale", "String(new QLocale('C'))", "QLocale('en')");
    // 370 is the upper bound: the error table shows 371 being refused. Only the type of the name
    // is compared, since acceptance is what matters.
    PostHost::addRow("the last language", "typeof new QLocale(370).name", "string");
    PostHost::addRow("the last country", "typeof new QLocale('German', 261).name", "string");
    // The text is no enumeration key, but it is accepted as a locale name. 'german' is neither and
    // raises an error.
    PostHost::addRow("a lower-case name passes as a locale name", "new QLocale('de').name", "de");
    PostHost::addRow("a copy", "var a = new QLocale('fr'); var b = new QLocale(a); (a === b) + b.name", "falsefr");
    PostHost::addRow("a plain call", "QLocale('fr').name", "fr");
    // Format 1 and 'ShortFormat' mean the same. Months 0 and 13 are out of range and give empty
    // texts, hence the two bars at the end.
    PostHost::addRow(kGerman, "months", "[de.monthName(1), de.monthName(1, 'ShortFormat'), de.monthName(1, 1), "
                       "de.standaloneMonthName(3), de.monthName(0), de.monthName(13)].join('|')", "Januar|Jan.|Jan.|März||");
    // Days count from Monday as 1 to Sunday as 7; 8 gives an empty text.
    PostHost::addRow(kGerman, "days", "[de.dayName(1), de.standaloneDayName(7, 'NarrowFormat'), de.dayName(8)].join('|')",
                       "Montag|S|");
    PostHost::addRow(kGerman, "a format text that is no key is no error",
                       "typeof de.timeFormat('Nope') + (de.timeFormat('ShortFormat') == de.timeFormat(1))", "stringtrue");
    PostHost::addRow(kGerman, "format patterns", "[de.dateFormat(), de.timeFormat('ShortFormat')].join('|')",
                       "dddd, d. MMMM yyyy|HH:mm");
    // Without an argument the symbol is returned; the display name is reached through the number
    // 2.
    PostHost::addRow(kGerman, "the display name has no key", "[de.currencySymbol(), de.currencySymbol('CurrencyIsoCode'), "
                       "de.currencySymbol(2)].join('|')", "€|EUR|Euro");
    // The bytes c2 a0 are a no-break space in UTF-8. The literal is split before EUR because E is
    // a hex digit and would extend the escape.
    PostHost::addRow(kGerman, "currency texts", "de.toCurrencyString(5) + '|' + de.toCurrencyString(5, 'EUR')",
                       "5,00\xc2\xa0€|5,00\xc2\xa0" "EUR");
    // The middle one of the three commas is the decimal point itself; the outer two are separators
    // of the script.
    PostHost::addRow(kGerman, "symbols", "var s = de.localeSymbols(); var n = []; for (var k in s) n.push(k); "
                       "s.mapName + ',' + s.decimalPoint + ',' + s.groupSeparator + ',' + n.length", "localeSymbols,,,.,8");
    PostHost::addRow(kGerman, "week and system", "de.firstDayOfWeek() + de.measurementSystem() + ',' + "
                       "new QLocale('English', 'UnitedStates').measurementSystem()", "1MetricSystem,ImperialUSSystem");
    PostHost::addRow(kGerman, "native names", "de.nativeLanguageName() + ',' + de.nativeCountryName() + ',' + de.amText()",
                       "Deutsch,Deutschland,AM");
    PostHost::addRow(kGerman, "toString names the locale", "[String(de), de.toString(), de.toString({})].join()",
                       "QLocale('de'),QLocale('de'),QLocale('de')");
    // Integers take the grouped form, so neither the exponent format nor the precision has an
    // effect.
    PostHost::addRow(kGerman, "an integer ignores the format", "de.toString(1234567, 'e', 1)", "1.234.567");
    // 1.255 has no exact binary form and is stored slightly below, so two decimals give 1,25 and
    // not 1,26.
    PostHost::addRow(kGerman, "a fraction", "de.toString(1.5) + '|' + de.toString(1.255, 'f', 2)", "1,5|1,25");
    PostHost::addRow(kGerman, "any letter", "de.toString(1.5, 7)", "1,500000");
    PostHost::addRow(kGerman, "a date and a pattern", "de.toString(new Date(2020, 0, 2), 'yyyy-MM-dd')", "2020-01-02");
    // A number selects a format type, here the short one with date and time.
    PostHost::addRow(kGerman, "a date and a format type", "de.toString(new Date(2020, 0, 2), 1)", "02.01.20 00:00");
    // For dates a text is taken as a pattern even when it spells a key, so it must differ from
    // format 1. timeFormat, by contrast, reads the same text as the key.
    PostHost::addRow(kGerman, "a format text is a pattern for dates",
                       "de.toString(new Date(2020, 0, 2), 'ShortFormat') != de.toString(new Date(2020, 0, 2), 1)", "true");
    // Position 0 means the text starts with the date; the time part after it is left uncompared.
    PostHost::addRow(kGerman, "a long date", "de.toString(new Date(2020, 0, 2)).indexOf('Donnerstag, 2. Januar 2020')", "0");
    PostHost::addRow(kGerman, "name written", "de.name = 'fr'; de.name", "fr");
    PostHost::addRow(kGerman, "setName answers the instance", "(de.setName('English', 'Canada') === de) + de.name",
                       "trueen-CA");
    // The arguments are checked before the locale is replaced, so a caught error leaves de as it
    // was.
    PostHost::addRow(kGerman, "a failing member changes nothing", "try { de.setName('xx') } catch (e) {} de.name", "de");
    PostHost::addRow(kGerman, "toString prints its arguments", "String(de.toString)", "function toString(val, format)");
    PostHost::addRow(kGerman, "members", "var n = []; for (var k in de) n.push(k); n.length + ',' + n[0] + ',' + n[n.length - 1]",
                       "19,setName,toVariant");
    // The enumerations are not enumerable, so the loop finds nothing and the text starts with the
    // bar. The capital-letter filter drops built-in names such as length and prototype.
    PostHost::addRow("the enumerations", "var n = []; for (var k in QLocale) if (QLocale.hasOwnProperty(k)) n.push(k); n.join() + '|' + "
                       "Object.getOwnPropertyNames(QLocale).filter(function (k) { return /^[A-Z]/.test(k) }).join()",
                       "|Language,Country,FormatType,CurrencySymbolFormat,Script,MeasurementSystem");
    PostHost::addRow("enumeration values", "[QLocale.Language.German, QLocale.FormatType.ShortFormat, "
                       "QLocale.CurrencySymbolFormat.CurrencySymbol, QLocale.Language.mapName, "
                       "QLocale.FormatType.mapName].join()", "42,1,1,QLocale::Language,JSEnumsLocale::FormatType");
}

void tst_QLocale::errors_data()
{
    PostHost::addColumns();
    // Wraps the code in a function for the error helper, behind the German setup. The joined
    // temporary lives until addRow returns, which is as long as its pointer is used here.
    const auto row = [](const char* tag, const char* code, const QByteArray& text) {
        PostHost::addRow(tag, (QByteArray(kGerman) + "error(function () { " + code + " })").constData(), text.constData());
    };
    // The signature in the message depends on the failing argument: country is shown as optional
    // when the language is wrong and as required when the country is.
    const QByteArray language = error("QLocal(language[,country])", "language", "string or QLocale.Language");
    row("no locale name", "new QLocale('xx-nonsense')", language);
    row("a lower-case key", "new QLocale('german')", language);
    row("above the last language", "new QLocale(371)", language);
    // A boolean is not converted to the number 1.
    row("a boolean", "new QLocale(true)", language);
    row("a variant", "new QLocale(de.toVariant())", language);
    const QByteArray country = error("QLocal(language,country)", "country", "string or QLocale.Country");
    row("above the last country", "new QLocale('German', 262)", country);
    row("a lower-case country", "new QLocale('German', 'germany')", country);
    // The constructor copies a locale instance, but setName accepts only a language and a country.
    row("setName copies no locale", "de.setName(new QLocale())",
        error("setName(language,country)", "language", "string or QLocale.Language"));
    row("setName country", "de.setName('German', {})", error("setName(language,country)", "country", "string or QLocale.Country"));
    row("currency format", "de.currencySymbol(true)",
        error("currencySymbol(format)", "format", "number or QLocale.CurrencySymbolFormat"));
    row("no amount", "de.toCurrencyString()", error("toCurrencyString(val, symbol)", "val", "number"));
    row("a text amount", "de.toCurrencyString('5')", error("toCurrencyString(val, symbol)", "val", "number"));
    // Leaving the symbol out is allowed, as the currency row above shows; an empty one is an
    // error.
    row("an empty symbol", "de.toCurrencyString(5, '')", error("toCurrencyString(val, symbol)", "symbol", "string"));
    row("a month in digits", "de.monthName('3')", error("monthName(int, format)", "int", "number"));
    // null is not the same as a missing format and is refused.
    row("a month format", "de.monthName(3, null)", error("monthName(int, format)", "format", "string or QLocale.FormatType"));
    row("a day", "de.standaloneDayName()", error("standaloneDayName(int, format)", "int", "number"));
    row("a date format", "de.dateTimeFormat([])", error("dateTimeFormat(format)", "format", "string or QLocale.FormatType"));
    // The format is checked here because 1.5 is a fraction; the integer row above ignores its
    // format.
    row("an empty number format", "de.toString(1.5, '')", error("toString(number, format, prec=6)", "format", "e,E,f,g,G"));
    row("a precision", "de.toString(1.5, 'f', '2')", error("toString(number, format, prec=6)", "prec", "number"));
    row("a date's format", "de.toString(new Date(), true)", error("toString(dt, format)", "format", "string or QLocale.FormatType"));
    // Texts and booleans are refused, whereas no argument or a plain object gives the locale's
    // name.
    row("a text value", "de.toString('5')", error("toString(var, format)", "var", "number, Date"));
    row("a boolean value", "de.toString(false)", error("toString(var, format)", "var", "number, Date"));
}

void tst_QLocale::theDefaultLocale()
{
    // The expectation is read from Qt at run time because the default locale depends on the
    // machine.
    QCOMPARE(m_post.text(QStringLiteral("new QLocale().name")), QLocale().bcp47Name());
    // Called on an object that is no locale, toString answers for the default locale.
    QCOMPARE(m_post.text(QStringLiteral("new QLocale().toString.call({})")), QStringLiteral("QLocale('%1')").arg(QLocale().bcp47Name()));
}

VORN_POST_TEST_MAIN(tst_QLocale)
#include "tst_qlocale.moc"
