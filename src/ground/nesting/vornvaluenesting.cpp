#include "vornvaluenesting.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptValueIterator>
#include <QSet>

#include <memory>
#include <vector>

#include "vornjsonnesting.h"

namespace {

// Up to this length an array is read by index, through its prototype chain,
// as the conversion reads it; a longer one (a script may set `length` to
// 2^32 - 1) only by the indices it holds itself.
constexpr quint32 kDenseArrayLimit = 1u << 20;

bool hasParts(const QScriptValue& value)
{
    if (!value.isObject() || value.isQObject() || value.isVariant() || value.isDate() || value.isRegExp())
        return false;
    return !(value.scriptClass() && value.data().isVariant());
}

// One level on the way down: the value and where its walk stands.
class Level
{
public:
    explicit Level(const QScriptValue& value)
        : m_value(value)
    {
        if (value.isArray())
            m_length = value.property(QStringLiteral("length")).toUInt32();
        if (!value.isArray() || m_length > kDenseArrayLimit)
            m_members.reset(new QScriptValueIterator(value));
    }

    qint64 id() const { return m_value.objectId(); }

    // The next part with parts of its own; false when there is none.
    bool next(QScriptValue* part)
    {
        while (m_members ? m_members->hasNext() : m_index < m_length) {
            if (m_members) {
                m_members->next();
                if (m_members->flags() & QScriptValue::SkipInEnumeration)
                    continue;
                *part = m_members->value();
            } else {
                *part = m_value.property(m_index++);
            }
            if (hasParts(*part))
                return true;
        }
        return false;
    }

private:
    QScriptValue m_value;
    quint32 m_length = 0;
    quint32 m_index = 0;
    std::unique_ptr<QScriptValueIterator> m_members;
};

} // namespace

int VornValueNesting::depth(const QScriptValue& value, int limit)
{
    if (!hasParts(value))
        return 0;
    std::vector<Level> way;
    QSet<qint64> onWay;
    way.emplace_back(value);
    onWay.insert(value.objectId());
    int deepest = 1;
    while (!way.empty()) {
        if (deepest > limit)
            return limit + 1;
        QScriptValue part;
        if (!way.back().next(&part)) {
            onWay.remove(way.back().id());
            way.pop_back();
            continue;
        }
        // The conversion makes an empty list or map of an object it is
        // already inside.
        const bool again = onWay.contains(part.objectId());
        deepest = qMax(deepest, int(way.size()) + 1);
        if (again)
            continue;
        way.emplace_back(part);
        onWay.insert(part.objectId());
    }
    return deepest;
}

bool VornValueNesting::argumentsWithinLimit(const QScriptContext* context, int limit)
{
    for (int i = 0; i < context->argumentCount(); ++i) {
        if (!withinLimit(context->argument(i), limit))
            return false;
    }
    return true;
}

QVariant VornValueNesting::shallowVariant(const QScriptValue& value)
{
    if (!hasParts(value))
        return value.toVariant();
    return value.isArray() ? QVariant(QVariantList()) : QVariant(QVariantMap());
}

bool VornValueNesting::jsonWithinLimit(const QString& json, int limit)
{
    const auto* units = reinterpret_cast<const char16_t*>(json.utf16());
    return VornJsonNesting::depth(units, std::size_t(json.size()), limit) <= limit;
}

QString VornValueNesting::refusalText(int limit)
{
    return QCoreApplication::translate("VornValueNesting", "значение вложено глубже %1 уровней").arg(limit);
}

QScriptValue VornValueNesting::throwRefusal(QScriptContext* context, int limit)
{
    return context->throwError(QScriptContext::RangeError, refusalText(limit));
}

bool VornValueNesting::convertWithin(const QScriptValue& value, QVariant* variant, QScriptContext* context)
{
    if (!withinLimit(value)) {
        throwRefusal(context);
        return false;
    }
    *variant = value.toVariant();
    return true;
}
