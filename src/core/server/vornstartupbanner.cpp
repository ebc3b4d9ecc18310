/*
 * Writes the start-up block to the log on behalf of the given sender. write() sends the version
 * line first and stops there unless the threshold lets the details pass; then follow framework,
 * build, locale and the CPU features that cpuFeatures() collects at that moment. systemLine()
 * aligns the values in one column. Nothing is kept between calls.
 */
#include "vornstartupbanner.h"

#include <QList>
#include <QLocale>

#include "vornprocess.h"
#include "vornserverlog.h"
#include "vornversion.h"

namespace {

constexpr int kLabelColumn = 26;
// Below this threshold the log gets the version line only.
constexpr int kDetailsLevel = 4;
constexpr int kSeparatorLevel = 5;

struct CpuFeature
{
    // Points to a string literal, which lasts as long as the program, so nobody has to free it.
    const char* label;
    bool present;
};

// Tested on the running CPU, so the start-up log tells what this machine has.
QList<CpuFeature> cpuFeatures()
{
    // Fills the data that __builtin_cpu_supports() reads. Calling it again does no harm.
    __builtin_cpu_init();
    // The builtin accepts only a string literal, so the names cannot come from a loop. It returns
    // an int, and the bool() casts are needed because brace initialization forbids the narrowing.
    return {
        {"SSE2", bool(__builtin_cpu_supports("sse2"))},
        {"SSE3", bool(__builtin_cpu_supports("sse3"))},
        {"SSSE3", bool(__builtin_cpu_supports("ssse3"))},
        {"SSE4.1", bool(__builtin_cpu_supports("sse4.1"))},
        {"SSE4.2", bool(__builtin_cpu_supports("sse4.2"))},
        {"AVX", bool(__builtin_cpu_supports("avx"))},
        {"AVX2", bool(__builtin_cpu_supports("avx2"))},
        {"AVX512F", bool(__builtin_cpu_supports("avx512f"))},
        {"AVX512BW", bool(__builtin_cpu_supports("avx512bw"))},
        {"AVX512CD", bool(__builtin_cpu_supports("avx512cd"))},
        {"AVX512DQ", bool(__builtin_cpu_supports("avx512dq"))},
        {"AVX512ER", bool(__builtin_cpu_supports("avx512er"))},
        {"AVX512IFMA", bool(__builtin_cpu_supports("avx512ifma"))},
        {"AVX512PF", bool(__builtin_cpu_supports("avx512pf"))},
        {"AVX512VBMI", bool(__builtin_cpu_supports("avx512vbmi"))},
        {"AVX512VL", bool(__builtin_cpu_supports("avx512vl"))},
    };
}

// The colon follows the label directly and the blanks come after it: a label of 10 characters gets
// 16 blanks. One of 26 or more gets none, and its value touches the colon.
QString systemLine(const QString& label, const QString& value)
{
    const int pad = qMax(0, kLabelColumn - label.size());
    // The arguments are filled in together, so a "%1" inside a label or value is not taken for a
    // placeholder.
    return QStringLiteral("%1:%2%3").arg(label, QString(pad, QLatin1Char(' ')), value);
}

} // namespace

void VornStartupBanner::write(QObject* sender)
{
    // File and line are those of this lambda, so every line written through it carries the same
    // position in the source.
    const auto line = [sender](const QString& text) { logMsg(sender, __FILE__, __LINE__, "init", text, LogWarning, false); };
    vornLogSeparator(sender, QLatin1Char('-'), kSeparatorLevel);
    line(tr("%1 | Версия ПО: %2 v.%3 (сборка от %4) | Revision SVN %5 | Powered by Qt%6-%7")
             .arg(QStringLiteral("VornGui"), QStringLiteral(VORN_PRODUCT), QStringLiteral(VORN_VERSION),
                  VornProcess::buildDateTime(), QStringLiteral(VORN_REVISION), QStringLiteral(VORN_QT_TAG),
                  QStringLiteral(VORN_COMPILER_TAG))
         + QStringLiteral(".%1").arg(QStringLiteral(VORN_BUILD_ARCH)));
    vornLogSeparator(sender);
    if (!logPasses(kDetailsLevel))
        return;
    // A default-constructed QLocale is the application's default locale, which is the system's
    // unless the program has set another.
    const QLocale locale;
    line(systemLine(tr("Версия фреймворка Qt"), QStringLiteral(VORN_QT_VERSION)));
    line(systemLine(tr("Тип лицензирования Qt"), QStringLiteral("Open Source")));
    vornLogSeparator(sender);
    line(systemLine(tr("Версия %1").arg(QStringLiteral("VornGui")), QStringLiteral(VORN_VERSION)));
    line(systemLine(tr("Ревизия %1").arg(QStringLiteral("SVN")), QStringLiteral(VORN_REVISION_STAMP)));
    line(systemLine(tr("Компилятор"), QStringLiteral(VORN_COMPILER)));
    line(systemLine(tr("Скомпилировано для"), QStringLiteral(VORN_ARCH_TAG)));
    line(systemLine(tr("Время сборки"), VornProcess::buildDateTime()));
    line(systemLine(tr("Установленная локаль"), QStringLiteral("%1 (%2-%3)").arg(locale.bcp47Name(),
                                                                                 locale.nativeLanguageName(),
                                                                                 locale.nativeCountryName())));
    vornLogSeparator(sender);
    for (const CpuFeature& feature : cpuFeatures())
        line(systemLine(tr("Поддержка %1").arg(QLatin1String(feature.label)), feature.present ? tr("Да") : tr("Нет")));
    vornLogSeparator(sender);
}
