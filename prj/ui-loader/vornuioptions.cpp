/*
 * Reads the command line in one pass over neighbouring arguments; what is absent keeps its
 * default, and complete() tells whether form and server were both given.
 */
#include "vornuioptions.h"

VornUiOptions VornUiOptions::parse(const QStringList& arguments)
{
    VornUiOptions options;
    if (arguments.size() <= 2)
        return options;
    // The last entry could have no value, so it is never an option.
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        const QString& value = arguments.at(i + 1);
        if (option == QLatin1String("-ui")) {
            options.formFile = value;
            ++i;
        } else if (option == QLatin1String("-p")) {
            options.serverName = value;
            ++i;
        } else if (option == QLatin1String("-ws") && options.windowFlags == 0) {
            // Text that is no number gives 0, so a later "-ws" can still set the flags; the first
            // non-zero value stays.
            options.windowFlags = value.toUInt(nullptr, 10);
        } else if (option == QLatin1String("-sec") && options.watchdogMs == 0) {
            options.watchdogMs = value.toInt(nullptr, 10);
        }
    }
    return options;
}
