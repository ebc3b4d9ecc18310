/*
 * Turns a status code into translated text by indexing a table; a number outside it gets a text
 * that carries the number itself.
 */
#include "vornstatus.h"

#include <QCoreApplication>

namespace {

// Indexed by code; the translation context stays the server's.
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("VornServer", "остановлен"),
    QT_TRANSLATE_NOOP("VornServer", "начал инициализацию"),
    QT_TRANSLATE_NOOP("VornServer", "инициализирован"),
    QT_TRANSLATE_NOOP("VornServer", "начало останова"),
    QT_TRANSLATE_NOOP("VornServer", "в процессе останова"),
    QT_TRANSLATE_NOOP("VornServer", "посты остановлен"),
    QT_TRANSLATE_NOOP("VornServer", "начало мягкой перегрузки (без чтения конфига)"),
    QT_TRANSLATE_NOOP("VornServer", "в процессе мягкой перегрузки"),
    QT_TRANSLATE_NOOP("VornServer", "начало перегрузки (с чтением конфига)"),
    QT_TRANSLATE_NOOP("VornServer", "в процессе перегрузки"),
    QT_TRANSLATE_NOOP("VornServer", "начало перегрузки (с полной перегрузкой приложения)"),
    QT_TRANSLATE_NOOP("VornServer", "в процессе перегрузки"),
    QT_TRANSLATE_NOOP("VornServer", "начало останова приложения"),
    QT_TRANSLATE_NOOP("VornServer", "в процессе останова приложения"),
};
constexpr int kCount = int(sizeof(kTexts) / sizeof(kTexts[0]));
// Only the count is checked, 14 texts for codes 0 to 13; the order has to follow the enum, since
// the code is the index.
static_assert(kCount == VornStatus::AppStopping + 1, "one text per status code");

}  // namespace

QString VornStatus::text(int code)
{
    // The parameter is a plain int, so both bounds are tested; translating at call time applies
    // the translator installed then.
    if (code >= 0 && code < kCount)
        return QCoreApplication::translate("VornServer", kTexts[code]);
    // Without a translation, 14 gives "неизвестный статус: (14)".
    return QCoreApplication::translate("VornServer", "неизвестный статус") + QStringLiteral(": (%1)").arg(code);
}
