/*
 * Cuts a log text to a byte bound by walking its UTF-16 units one character at a time. Finding the
 * cut and counting the bytes left out share one measure per character, so the mark agrees with the
 * place of the cut.
 */
#include "vornlogcut.h"

#include "logtexts.h"

namespace {

// No UTF-16 unit takes more than three bytes of UTF-8 (a pair takes four).
constexpr int kMaxBytesPerUnit = 3;

bool startsPair(QStringView text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
}

// The UTF-8 bytes of the character at the position; units gets the UTF-16
// units it takes.
int characterBytes(QStringView text, qsizetype at, int* units)
{
    *units = 1;
    const ushort unit = text.at(at).unicode();
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    if (startsPair(text, at)) {
        *units = 2;
        return 4;
    }
    return QChar::isSurrogate(unit) ? 1 : 3;
}

} // namespace

int VornLogCut::fittingUnits(QStringView text, qint64 bytes)
{
    qsizetype at = 0;
    while (at < text.size()) {
        int units = 0;
        // The character that overdraws the budget is left out whole: with 4 bytes, "a" and a pair
        // would need 1 + 4, so one unit fits.
        bytes -= characterBytes(text, at, &units);
        if (bytes < 0)
            break;
        at += units;
    }
    return int(at);
}

qint64 VornLogCut::utf8Size(QStringView text)
{
    qint64 size = 0;
    for (qsizetype at = 0; at < text.size();) {
        int units = 0;
        size += characterBytes(text, at, &units);
        at += units;
    }
    return size;
}

QString VornLogCut::bounded(const QString& text, Ends ends)
{
    const QStringView view = ends == Ends::Trimmed ? QStringView(text).trimmed() : QStringView(text);
    // Up to 21845 units (65536 / 3) fit even at three bytes each, so short texts skip the walk.
    const int kept = view.size() <= kMaxBytes / kMaxBytesPerUnit ? int(view.size()) : fittingUnits(view, kMaxBytes);
    if (kept == view.size())
        return view.size() == text.size() ? text : view.toString();
    return view.left(kept).toString() + LogTexts::tr(LogTexts::cut).arg(utf8Size(view.mid(kept)));
}
