/*
 * Answers information keys made of several words, and gives the final reply for a key that is not
 * recognised. answer() splits the key at "|" or, when it has none, at white space, chooses a query
 * by the first word, and after that tries names containing "@". The log update, and a listing
 * asked for without an engine, come back as JavaScript source for the caller to evaluate, so text
 * put into them must be escaped for single-quoted strings. With an engine the listing returns a
 * list of maps instead.
 */
#include "vorncompositequeries.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QScriptEngine>

#include "vornlog.h"
#include "vornpost.h"
#include "vornpostregistry.h"
#include "vornscripttext.h"
#include "vornspecialfiles.h"

namespace {

// Also the highest sort number accepted: profiler() replaces anything outside 1 to 3 with this.
constexpr int kDefaultSort = 3;

// The logger quotes backslashes and single quotes; a line break left inside
// a line would end the script's string before its closing quote.
QString lineBreaksEscaped(QString text)
{
    // Line feeds are left out because logUpdate() has already split the text at them. U+2028 and
    // U+2029 count as line ends in JavaScript source too.
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QChar(0x2028), QLatin1String("\\u2028"))
        .replace(QChar(0x2029), QLatin1String("\\u2029"));
}

// The tag changes when the path or the modification time, down to the millisecond, changes. Size
// and content do not enter it, so a file rewritten with its old time keeps its tag.
QString entryTag(const QFileInfo& entry)
{
    const QString text = QStringLiteral("%1:%2").arg(entry.absoluteFilePath(),
                                                     entry.lastModified().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    return QString::fromLatin1(QCryptographicHash::hash(text.toLocal8Bit(), QCryptographicHash::Md4).toHex());
}

QString entryText(const QFileInfo& entry)
{
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The arg() call with several strings fills its places in one pass, so a "%2" inside a file
    // name is not taken for a place. Only the name needs escaping: the other values are fixed
    // letters, digits, a hex tag and a formatted date.
    return QStringLiteral("{'fileName': '%1',\n 'type': '%2',\n 'isDir': '%3',\n 'isFile': '%4',\n"
                          " 'isSymLink': '%5',\n 'isReadable': '%6',\n 'isWritable': '%7',\n 'isExecutable': '%8',\n")
               .arg(VornScriptText::singleQuotedContent(entry.fileName()),
                    entry.isFile() ? QStringLiteral("f") : QStringLiteral("d"),
                    bit(entry.isDir()), bit(entry.isFile()), bit(entry.isSymLink()), bit(entry.isReadable()),
                    bit(entry.isWritable()), bit(entry.isExecutable()))
        + QStringLiteral(" 'size':  %1,\n 'eTag': '%2',\n 'date': '%3'}")
              .arg(entry.isFile() ? entry.size() : 0)
              .arg(entryTag(entry), entry.lastModified().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz")));
}

// The engine must not be null, since the date is made through it. Flags are the numbers 1 and 0
// here, but the strings '1' and '0' in entryText(), where a script has to compare them because the
// string '0' counts as true.
QVariantMap entryMap(const QFileInfo& entry, QScriptEngine* engine)
{
    QString type = entry.isFile() ? QStringLiteral("f") : entry.isDir() ? QStringLiteral("d") : QStringLiteral("x");
    return QVariantMap{
        {QStringLiteral("isDir"), entry.isDir() ? 1 : 0},
        {QStringLiteral("isFile"), entry.isFile() ? 1 : 0},
        {QStringLiteral("isSymLink"), entry.isSymLink() ? 1 : 0},
        {QStringLiteral("isReadable"), entry.isReadable() ? 1 : 0},
        {QStringLiteral("isWritable"), entry.isWritable() ? 1 : 0},
        {QStringLiteral("isExecutable"), entry.isExecutable() ? 1 : 0},
        {QStringLiteral("fileName"), entry.fileName()},
        {QStringLiteral("suffix"), entry.suffix()},
        {QStringLiteral("type"), type},
        {QStringLiteral("size"), entry.isFile() ? entry.size() : 0},
        {QStringLiteral("date"), engine->newDate(entry.lastModified()).toVariant()},
        {QStringLiteral("eTag"), entryTag(entry)},
    };
}

} // namespace

VornCompositeQueries::VornCompositeQueries(QObject* owner, VornPostRegistry& posts, VornSpecialFiles& specialFiles)
    : m_owner(owner), m_posts(posts), m_specialFiles(specialFiles)
{
}

QString VornCompositeQueries::unknownKeyText(const QString& ask)
{
    return tr("запрос '%1' не распознан. Команда server.info('ask') выведет все поддерживаемые запросы").arg(ask);
}

QVariant VornCompositeQueries::answer(const QString& ask, QScriptEngine* engine)
{
    QRegularExpression separator(QStringLiteral("\\|"));
    QStringList parts = ask.split(separator);
    // White space is tried only when there is no "|", so "ls|/my files|*.txt" keeps the blank in
    // its folder name. The separator that was used last is handed on to listing(), which cuts the
    // folder at it.
    if (parts.size() < 2) {
        separator.setPattern(QStringLiteral("\\s+"));
        parts = ask.split(separator);
    }
    if (parts.size() >= 2) {
        if (parts.at(0).trimmed() == QLatin1String("funcUpdateLog"))
            return logUpdate(parts.at(1));
        // Not trimmed, unlike the other two words: listing() takes the folder from the fourth
        // character on, which is right only when the key begins with exactly "ls" and one
        // separator character.
        if (parts.at(0) == QLatin1String("ls"))
            return listing(parts, ask, separator, engine);
        if (parts.at(0).trimmed() == QLatin1String("profiler"))
            return profiler(parts);
    }
    // An "@" in the very first position does not count.
    if (ask.indexOf(QLatin1Char('@'), 1) > 0)
        return m_specialFiles.parse(ask);
    VLOG_FROM(m_owner, __FILE__, "info", tr("запрос '%1' не распознан").arg(ask), LogFailure);
    return unknownKeyText(ask);
}

// The lines reach here escaped for single-quoted strings by the logger.
QVariant VornCompositeQueries::logUpdate(const QString& idText) const
{
    // The id is the a.id that the previous script left in the caller's array. Text that is not a
    // number becomes -1, as for a caller that has no lines yet.
    bool isNumber = false;
    int id = idText.trimmed().toInt(&isNumber);
    if (!isNumber)
        id = -1;
    // The result is a function that takes the array from the last update and returns it extended.
    // Anything that is not an array is replaced by an empty one, and when the id equals the count
    // the array comes back unchanged.
    QString text = QStringLiteral("(function update(a){\tif(!(typeof(a)=='object'&&(a instanceof Array)))a = [];");
    int count = 0;
    const QStringList all = logLinesSince(-1, &count);
    if (id != count) {
        // With 100 lines kept, a count of 250 and an id of 240, the start is 100 + 240 - 250 = 90,
        // which gives the last ten lines. An id too old for the kept lines gives a negative
        // number, raised to 0, so all of them are sent.
        const int start = qMax(0, all.size() + id - count);
        QStringList lines;
        for (int i = start; i < all.size(); ++i) {
            QStringList pieces;
            // A log line "a\nb" becomes two entries, ['a'],['b']. HTML escaping leaves backslashes
            // and single quotes alone, so the logger's quoting stays intact.
            for (const QString& piece : all.at(i).split(QLatin1Char('\n')))
                pieces << QStringLiteral("['%1']").arg(lineBreaksEscaped(piece.trimmed().toHtmlEscaped()));
            lines << pieces.join(QLatin1Char(','));
        }
        // arg() applies only to the literal on the next line, so a "%1" inside a log line is left
        // as it is. The script then drops the oldest entries until the array fits the log's
        // capacity.
        text += QStringLiteral("a = a.concat([") + lines.join(QLatin1Char(',')) + QStringLiteral("]);")
            + QStringLiteral("while(a.length > %1) a.shift();a.id = %2;").arg(logQueueCapacity()).arg(count);
    }
    return text + QStringLiteral("return a;})");
}

QVariant VornCompositeQueries::listing(const QStringList& parts, const QString& ask, const QRegularExpression& separator,
                                       QScriptEngine* engine)
{
    // Failures return an empty result of the same kind as a good one: a list with an engine,
    // source text without.
    const QVariant empty = engine ? QVariant(QVariantList()) : QVariant(QStringLiteral("[]"));
    const QString folderText = parts.at(1).contains(QLatin1Char('@')) ? m_specialFiles.parse(parts.at(1))
                                                                      : ask.mid(3).trimmed();
    if (folderText.isEmpty()) {
        VLOG_FROM(m_owner, __FILE__, "info", tr("нельзя вызвать без аргумента"), LogError);
        return empty;
    }
    // The key's separator may stand in the folder's name, and filters follow
    // it: the folder is the longest leading part that is one.
    QString path = folderText.trimmed();
    // For "ls /data/my files *.txt" the first try is "/data/my files *.txt" and the second
    // "/data/my files", which is a folder. Each cut shortens the path, so the loop ends.
    while (!QFileInfo(path).isDir() && path.contains(separator))
        path = path.left(path.lastIndexOf(separator));
    if (!QFileInfo(path).isDir()) {
        VLOG_FROM(m_owner, __FILE__, "info", tr("не найден каталог!!! %1").arg(folderText), LogError);
        return empty;
    }
    QStringList filters;
    // Only words with a "*" are filters, and they are looked for from the third word on:
    // "ls|/data|*.txt|*.log" lists both kinds. A key without any "*" lists everything.
    if (ask.contains(QLatin1Char('*'))) {
        for (int i = 2; i < parts.size(); ++i) {
            if (parts.at(i).contains(QLatin1Char('*')))
                filters << parts.at(i).trimmed();
        }
    } else {
        filters << QStringLiteral("*");
    }
    // Only "." is left out; ".." stays in the listing when a filter matches it.
    QFileInfoList entries = QDir(path).entryInfoList(filters, QDir::AllEntries | QDir::NoDot, QDir::Name | QDir::IgnoreCase);
    if (engine) {
        QVariantList list;
        for (const QFileInfo& entry : entries)
            list << entryMap(entry, engine);
        return list;
    }
    QStringList texts;
    for (const QFileInfo& entry : entries)
        texts << entryText(entry);
    return QStringLiteral("(function(){var a = [];\na = a.concat([\n") + texts.join(QStringLiteral(",\n"))
        + QStringLiteral("\n]);\nreturn a;\n})");
}

QVariant VornCompositeQueries::profiler(const QStringList& parts)
{
    const QString name = parts.at(1).trimmed();
    VornPost* found = nullptr;
    // Names are compared without regard to case. Returning true goes on to the next post, and
    // false stops at the first match.
    m_posts.forEachLive(VornPostRegistry::Order::Forward, [&](VornPost* post) {
        if (post->objectName().compare(name, Qt::CaseInsensitive) != 0)
            return true;
        found = post;
        return false;
    });
    if (!found)
        return tr("пост '%1' %2").arg(name, tr("не найден"));
    if (!found->isProfiling() || !found->scriptEngine())
        return tr("Профилировщик не включен в настройках поста");
    // A missing third word gives 3, and so does one that is not a number, because toInt() makes it
    // 0 and the range check replaces that.
    int sortBy = parts.size() > 2 ? parts.at(2).trimmed().toInt() : kDefaultSort;
    if (sortBy < 1 || sortBy > kDefaultSort)
        sortBy = kDefaultSort;
    // The fourth word must be a number other than 0: "profiler|main|2|1" asks for sort 2 and the
    // full report, while "yes" reads as 0.
    const bool full = parts.size() > 3 && parts.at(3).trimmed().toInt() != 0;
    QScriptEngine* engine = found->scriptEngine();
    // Runs in the post's own engine, where the name post is looked up. Only two integers are put
    // into the script, so no part of the key is evaluated as code.
    const QScriptValue result =
        engine->evaluate(QStringLiteral("post.profilingResultsGetStrn(%1,%2)").arg(sortBy).arg(full ? 1 : 0),
                         QStringLiteral("?profiler"), 1);
    if (engine->hasUncaughtException()) {
        const QString text = result.toString();
        // The exception is cleared so that it does not remain in the engine that the post goes on
        // using; its text, taken before, becomes the answer.
        engine->clearExceptions();
        return text;
    }
    return result.toString();
}
