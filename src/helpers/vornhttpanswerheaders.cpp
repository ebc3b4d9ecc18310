/*
 * Builds the header text and the name map from a reply's raw header pairs, then turns the map into
 * values that scripts can read as properties.
 */
#include "vornhttpanswerheaders.h"

namespace {

constexpr int kPlainStatus = 200;

bool isChunkedTransfer(const QByteArray& name, const QByteArray& value)
{
    return name.toLower().startsWith("transfer-encoding") && value.toLower().startsWith("chunked");
}

} // namespace

VornHttpAnswerHeaders VornHttpAnswerHeaders::fromPairs(const QList<QPair<QByteArray, QByteArray>>& pairs, int status)
{
    bool transferEncoding = false;
    for (const auto& pair : pairs)
        transferEncoding = transferEncoding || pair.first.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
    VornHttpAnswerHeaders headers;
    for (int i = 0; i < pairs.size(); ++i) {
        const QByteArray& name = pairs.at(i).first;
        const QByteArray& value = pairs.at(i).second;
        if (transferEncoding && isChunkedTransfer(name, value))
            continue;
        headers.text += name + ": " + value + "\r\n";
        // A name that comes twice keeps its last value in the map, while the text keeps both
        // lines.
        headers.byName.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        // A 404 whose first header is "Server: x" gives "Server: x", then "Status: 404", then the
        // rest.
        if (i == 0 && status != kPlainStatus) {
            headers.text += "Status: " + QByteArray::number(status) + "\r\n";
            headers.byName.insert(QStringLiteral("Status"), QString::number(status));
        }
    }
    return headers;
}

QVariantMap VornHttpAnswerHeaders::scriptMap() const
{
    QVariantMap map;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        bool isNumber = false;
        const float number = it.value().toFloat(&isNumber);
        // "Content-Length" with "512" becomes ContentLength with the number 512; a date stays text
        // under its name without dashes.
        map.insert(QString(it.key()).remove(QLatin1Char('-')), isNumber ? QVariant(number) : QVariant(it.value()));
    }
    return map;
}
