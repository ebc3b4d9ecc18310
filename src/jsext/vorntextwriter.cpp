/*
 * Renders a QVariant as text by recursion. write() starts value() at depth 0, and value() hands
 * object pointers, maps and lists to a method each, which call value() again for their parts,
 * while values without parts end in leaf(). The form changes two things: the parentheses around
 * the outermost value and the way dates are written. The objects currently being written are kept
 * in m_path, so that a property leading back to one of them ends in a marker instead of endless
 * recursion.
 */
#include "vorntextwriter.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaProperty>
#include <QPoint>
#include <QRect>
#include <QScriptValue>
#include <QSize>
#include <QUrl>

#include <cmath>

#include "vornblobcopy.h"
#include "vornhextext.h"

const char VornTextWriter::kCycleMarker[] = "\"cycle\"";
const char VornTextWriter::kDepthMarker[] = "\"too deep\"";

namespace {

QString quoted(const QString& text)
{
    // Backslashes have to be doubled first: done later, the step would also double those just
    // added before quotes and line ends, and a quote in the text would end the literal early.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool isObjectPointer(const QVariant& value)
{
    return value.userType() == QMetaType::QObjectStar
        || (QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject);
}

// Tells map() which entries to leave out: those whose value is itself a map with a "prototype"
// key.
bool holdsPrototypeMap(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantMap && value.toMap().contains(QStringLiteral("prototype"));
}

// The default port of the scheme is left out; an internationalised host
// stays decoded unless it is already in its ACE form.
QString urlText(QUrl url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    if (!host.startsWith(QLatin1String("xn--")))
        url.setHost(host, QUrl::DecodedMode);
    const bool defaultPort = (url.port() == 80 && url.scheme() == QLatin1String("http"))
        || (url.port() == 443 && url.scheme() == QLatin1String("https"));
    return url.toString(defaultPort ? QUrl::RemovePort : QUrl::None);
}

// QtScript registers the type by name and declares it nowhere public.
int scriptValueType()
{
    // The number is assigned when the type is registered, so it has to be looked up by name at run
    // time.
    static const int type = QMetaType::type("QScriptValue");
    return type;
}

QString doubleText(const QVariant& value)
{
    // JSON has no literal for NaN, so null stands in for it.
    return std::isnan(value.toDouble()) ? QStringLiteral("null") : value.toString();
}

} // namespace

VornTextWriter::VornTextWriter(Form form, uint indentWidth)
    : m_form(form)
    , m_width(indentWidth)
    , m_newLine(indentWidth > 0 ? QStringLiteral("\n") : QString())
    , m_space(indentWidth > 0 ? QStringLiteral(" ") : QString())
{
}

QString VornTextWriter::write(const QVariant& variant)
{
    m_path.clear();
    return value(variant, 0, true);
}

QString VornTextWriter::indent(int depth) const
{
    return QString(int(m_width) * qMax(depth, 0), QLatin1Char(' '));
}

QString VornTextWriter::wrapped(const QString& text, bool top, bool objectForm) const
{
    // A script that starts with "{" is read as a block, not as an object; the parentheses make it
    // an expression. In the compact form a map gives ({"a":1}), and an object gives ({"a":1} )
    // with one more space before the bracket.
    if (!top || m_form != Form::ScriptExpression)
        return text;
    return QLatin1Char('(') + m_space + text + m_space + (objectForm ? QStringLiteral(" )") : QStringLiteral(")"));
}

QString VornTextWriter::value(const QVariant& variant, int depth, bool top)
{
    // Depth grows by one for each map or object entered: depth 128 is still written, 129 gives the
    // marker. The marker carries its own quotes and must not go through quoted().
    if (depth > kMaxDepth)
        return QLatin1String(kDepthMarker);
    const int type = variant.userType();
    if (isObjectPointer(variant)) {
        if (const QObject* target = variant.value<QObject*>())
            return wrapped(object(target, depth), top, true);
        // The pointer is null from here on. A plain QObject pointer is then written as "deleted",
        // one of a derived type as the quoted noSupported() text.
        if (type == QMetaType::QObjectStar)
            return wrapped(quoted(QStringLiteral("deleted")), top);
        return quoted(VornBlobCopy::noSupported(variant));
    }
    // An unregistered name gives UnknownType as its number, so without the first test an empty
    // variant could pass for a script value and be cast to one. What gets written is the data
    // attached to the script value, at the same depth, since the script value adds no level of its
    // own.
    if (type != QMetaType::UnknownType && type == scriptValueType()) {
        const QScriptValue data = static_cast<const QScriptValue*>(variant.constData())->data();
        if (data.isValid())
            return value(data.toVariant(), depth, top);
        return quoted(VornBlobCopy::noSupported(variant));
    }
    switch (type) {
    case QMetaType::UnknownType:
        return wrapped(QStringLiteral("null"), top);
    case QMetaType::QVariantMap:
        return wrapped(map(variant.toMap(), depth), top);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return wrapped(list(variant.toList(), depth), top);
    case QMetaType::QByteArray:
        // With an indent width the bytes 01 FF give [0x01, 0xFF], without one [0x01,0xFF].
        return wrapped(QLatin1Char('[') + VornHexText::of(variant.toByteArray(), false, QLatin1Char(',') + m_space)
                           + QLatin1Char(']'),
                       top);
    default:
        return leaf(variant);
    }
}

QString VornTextWriter::leaf(const QVariant& variant) const
{
    switch (variant.userType()) {
    case QMetaType::QString:
        return quoted(variant.toString());
    case QMetaType::Bool:
        return variant.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QChar:
        return variant.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(variant);
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(variant.toUInt());
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return date(variant.toDateTime());
    case QMetaType::QPoint: {
        const QPoint p = variant.toPoint();
        return quoted(QStringLiteral("QPoint(%1,%2)").arg(p.x()).arg(p.y()));
    }
    case QMetaType::QSize: {
        const QSize s = variant.toSize();
        return quoted(QStringLiteral("QSize(%1,%2)").arg(s.width()).arg(s.height()));
    }
    case QMetaType::QRect: {
        const QRect r = variant.toRect();
        return quoted(QStringLiteral("QRect(%1,%2,%3,%4)").arg(r.top()).arg(r.left()).arg(r.width()).arg(r.height()));
    }
    case QMetaType::QLocale:
        return quoted(QStringLiteral("QLocale('%1')").arg(variant.toLocale().bcp47Name()));
    case QMetaType::QUrl:
        // Like the other Qt values here, a URL becomes a quoted description in both forms, not an
        // expression that rebuilds it.
        return quoted(QStringLiteral("QUrl(%1)").arg(urlText(variant.toUrl())));
    default:
        return quoted(VornBlobCopy::noSupported(variant));
    }
}

QString VornTextWriter::entries(const QStringList& lines, int depth) const
{
    // The lines arrive indented one level deeper, at depth + 1, so the closing brace lines up with
    // the line the opening one stands on. Without lines the compact form gives {}.
    return QLatin1Char('{') + m_newLine + lines.join(QLatin1Char(',') + m_newLine) + m_newLine + indent(depth)
        + QLatin1Char('}');
}

QString VornTextWriter::object(const QObject* target, int depth)
{
    // The path holds the ancestors of the value being written, not everything seen so far. Two
    // properties that point to the same object therefore write it twice; a child's pointer to its
    // parent gives the marker.
    if (m_path.contains(target))
        return QLatin1String(kCycleMarker);
    m_path.insert(target);
    const QMetaObject* meta = target->metaObject();
    // The map sorts the properties by name. Indices run from the base class to the derived one, so
    // a property declared again in a derived class replaces the inherited entry.
    QMap<QString, QMetaProperty> properties;
    for (int i = 0; i < meta->propertyCount(); ++i)
        properties.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i));
    QStringList lines;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        lines << indent(depth + 1) + quoted(it.key()) + QLatin1Char(':') + m_space
                + value(it.value().read(target), depth + 1, false);
    }
    // Has to wait until the properties have been written, as value() above may come back to this
    // object.
    m_path.remove(target);
    return entries(lines, depth);
}

QString VornTextWriter::map(const QVariantMap& map, int depth)
{
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (holdsPrototypeMap(it.value()))
            continue;
        // A key is quoted like a text, so a quote in it cannot end the name
        // early in a text that is meant to be evaluated.
        lines << indent(depth + 1) + quoted(it.key()) + QLatin1Char(':') + m_space + value(it.value(), depth + 1, false);
    }
    return entries(lines, depth);
}

QString VornTextWriter::list(const QVariantList& list, int depth)
{
    QStringList elements;
    // Elements stay on the list's line and keep its depth, so a map inside a list closes its brace
    // at the list's own indentation.
    for (const QVariant& element : list)
        elements << value(element, depth, false);
    return QLatin1Char('[') + elements.join(QLatin1Char(',') + m_space) + QLatin1Char(']');
}

QString VornTextWriter::date(const QDateTime& dateTime) const
{
    if (dateTime.isNull() || !dateTime.isValid())
        return QStringLiteral("null");
    if (m_form == Form::Json)
        return QLatin1Char('"') + dateTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("Z\"");
    // The Date constructor takes its parts in local time and counts months from 0, so March is
    // written as 2. The JSON form above uses UTC with a closing Z instead.
    const QDateTime local = dateTime.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("new Date(%1,%2,%3,%4,%5,%6,%7)")
        .arg(d.year())
        .arg(d.month() - 1)
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second())
        .arg(t.msec());
}
