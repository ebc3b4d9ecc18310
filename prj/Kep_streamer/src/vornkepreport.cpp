/*
 * Composes what the relay tells about itself: a one-line banner, and a list of lines that grows
 * with the logging threshold. Program version, revision and compiler come from macros fixed when
 * the relay was built, while the locale and the processor's features are asked for at run time.
 * Both the banner and the list take the build time from buildDateTime(). Nothing is printed here:
 * the caller gets strings, and in the list each carries a flag that is false for separators and
 * true for text.
 */
#include "vornkepreport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLibraryInfo>
#include <QLocale>

#include <cstdio>
#include <cstring>

#include "vornkepidentity.h"
#include "vornkepoptions.h"
#include "vornversion.h"

namespace {

constexpr int separatorWidth = 133;

struct InstructionSet
{
    const char* name;
    bool present;
};

// Asked of the processor the relay runs on: the report is read when a
// build misbehaves on a machine.
QVector<InstructionSet> instructionSets()
{
    // Fills in the data that the __builtin_cpu_supports() calls below read; calling it again does
    // no harm.
    __builtin_cpu_init();
    // The builtin accepts only a string literal, so the names cannot be looped over and each set
    // needs its own entry.
    return {{"SSE2", __builtin_cpu_supports("sse2") != 0},
            {"SSE3", __builtin_cpu_supports("sse3") != 0},
            {"SSSE3", __builtin_cpu_supports("ssse3") != 0},
            {"SSE4.1", __builtin_cpu_supports("sse4.1") != 0},
            {"SSE4.2", __builtin_cpu_supports("sse4.2") != 0},
            {"AVX", __builtin_cpu_supports("avx") != 0},
            {"AVX2", __builtin_cpu_supports("avx2") != 0},
            {"AVX512F", __builtin_cpu_supports("avx512f") != 0},
            {"AVX512BW", __builtin_cpu_supports("avx512bw") != 0},
            {"AVX512CD", __builtin_cpu_supports("avx512cd") != 0},
            {"AVX512DQ", __builtin_cpu_supports("avx512dq") != 0},
            {"AVX512ER", __builtin_cpu_supports("avx512er") != 0},
            {"AVX512IFMA", __builtin_cpu_supports("avx512ifma") != 0},
            {"AVX512PF", __builtin_cpu_supports("avx512pf") != 0},
            {"AVX512VBMI", __builtin_cpu_supports("avx512vbmi") != 0},
            {"AVX512VL", __builtin_cpu_supports("avx512vl") != 0}};
}

// One translation context serves all texts here. Without a matching translation the source text
// itself comes back.
QString tr(const char* text)
{
    return QCoreApplication::translate("VornKepStreamer", text);
}

// Deprecated for Qt 6, still what Qt 5 knows of its own licence.
QString licensee()
{
    // Push and pop confine the silenced deprecation warning to this one call.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QString text = QLibraryInfo::licensee();
    QT_WARNING_POP
    return text.isEmpty() ? QStringLiteral("Open Source") : text;
}

QString localeLine()
{
    // A default-constructed QLocale is the application's default locale, which is the system's
    // unless it was changed.
    const QLocale locale;
    return tr("Установленная локаль:\t%1 (%2-%3)")
        .arg(locale.bcp47Name(), locale.nativeLanguageName(), locale.nativeCountryName());
}

} // namespace

QString VornKepReport::separator(char c)
{
    return QString(separatorWidth, QLatin1Char(c));
}

QString VornKepReport::buildDateTime(const char* date, const char* time)
{
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char month[4] = {};
    int day = 0;
    int year = 0;
    // At most three letters are read, leaving room for the terminator in month[4]. %d skips the
    // extra blank that __DATE__ puts before a one-digit day.
    std::sscanf(date, "%3s %d %d", month, &day, &year);
    // Each name takes three letters, so the offset gives the number: "Mar" stands at 6, and 6 / 3
    // + 1 = 3.
    const char* found = std::strstr(months, month);
    const int monthNumber = found ? int(found - months) / 3 + 1 : 1;
    // Qt::ISODate wants two-digit months and days, hence the zero padding: "Jan  5 2024" becomes
    // "2024-01-05". If the date is not valid, the result is an empty string.
    const QString iso = QString::asprintf("%04d-%02d-%02d", year, monthNumber, day);
    const QDateTime stamp(QDate::fromString(iso, Qt::ISODate), QTime::fromString(QLatin1String(time), Qt::ISODate));
    return stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString VornKepReport::banner()
{
    const QString build = buildDateTime();
    // One arg() call fills all seven places in a single pass, so a value that itself contains "%1"
    // is left as it is. The Qt version loses its dots: 5.15.2 would show as 5152.
    return tr("%1 | Версия ПО: %2 v.%3 (сборка от %4) | Revision SVN %5 | Powered by Qt%6-%7")
               .arg(QStringLiteral(VORN_KEP_PROGRAM), QStringLiteral("Vorn"), QStringLiteral(VORN_VERSION), build,
                    QStringLiteral(VORN_REVISION), QStringLiteral(VORN_QT_VERSION).remove(QLatin1Char('.')),
                    QStringLiteral(VORN_COMPILER_TAG))
        + QStringLiteral(".%1").arg(QStringLiteral(VORN_BUILD_ARCH));
}

QVector<VornKepReport::Line> VornKepReport::lines(int threshold, quint16 intervalMs)
{
    QVector<Line> out;
    // Up to 3 the list is the banner, a separator and the threshold, plus the interval if changed.
    // From 4 the details join in, and from 5 a separator also comes before the banner.
    const bool details = threshold > 3;
    if (threshold > 4)
        out.append({separator('-'), false});
    out.append({banner(), true});
    out.append({separator('-'), false});
    if (details) {
        out.append({tr("Версия фреймворка Qt:\t%1").arg(QStringLiteral(VORN_QT_VERSION)), true});
        out.append({tr("Тип лицензирования Qt:\t%1").arg(licensee()), true});
        out.append({separator('-'), false});
        out.append({tr("Версия %1:\t%2").arg(QStringLiteral(VORN_KEP_PROGRAM), QStringLiteral(VORN_VERSION)), true});
        out.append({tr("Ревизия %1:\tr%2").arg(QStringLiteral("SVN"), QStringLiteral(VORN_REVISION)), true});
        out.append({tr("Компилятор:\t%1%2").arg(QStringLiteral("gcc"), QStringLiteral(__VERSION__)), true});
        out.append({tr("Скомпилировано для:\t%1").arg(QStringLiteral(VORN_ARCH_TAG)), true});
        out.append({tr("Время сборки:\t%1").arg(buildDateTime()), true});
        out.append({localeLine(), true});
        out.append({separator('-'), false});
        for (const InstructionSet& set : instructionSets())
            out.append({tr("Поддержка %1:\t%2").arg(QLatin1String(set.name), set.present ? tr("Да") : tr("Нет")), true});
        out.append({separator('-'), false});
    }
    out.append({tr("установлен порог логирования: %1").arg(threshold), true});
    // Shown only when it differs from the default, so a list without this line means the default
    // interval.
    if (intervalMs != VornKepOptions::defaultIntervalMs)
        out.append({tr("установлен интервал отправки: %1").arg(intervalMs) + QStringLiteral(" ms"), true});
    return out;
}
