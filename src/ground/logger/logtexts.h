#ifndef LOGTEXTS_H
#define LOGTEXTS_H

#include <QCoreApplication>
#include <QString>

// The logger's own texts, translated in the context of the logger class.
namespace LogTexts {

constexpr const char* openFailed = QT_TRANSLATE_NOOP("VornLoggerLight", "ошибка открытия файла :");
constexpr const char* overflow = QT_TRANSLATE_NOOP("VornLoggerLight", "переполнение файла :");
constexpr const char* series = QT_TRANSLATE_NOOP("VornLoggerLight", "%1 (серия из %2)");
// Ends a text cut at its bound, %1 the bytes left out.
constexpr const char* cut = QT_TRANSLATE_NOOP("VornLoggerLight", "… (обрезано байт: %1)");

inline QString tr(const char* text)
{
    return QCoreApplication::translate("VornLoggerLight", text);
}

} // namespace LogTexts

#endif
