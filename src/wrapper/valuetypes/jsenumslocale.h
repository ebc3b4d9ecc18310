#ifndef JSENUMSLOCALE_H
#define JSENUMSLOCALE_H

#include <QObject>

// The locale's format enumerations as scripts name them; QLocale's own
// meta-object does not carry them.
class JSEnumsLocale
{
    Q_GADGET

public:
    enum FormatType { LongFormat = 0, ShortFormat = 1, NarrowFormat = 2 };
    Q_ENUM(FormatType)
    // The display-name form (2) has no key: it reaches a locale as a number.
    enum CurrencySymbolFormat { CurrencyIsoCode = 0, CurrencySymbol = 1 };
    Q_ENUM(CurrencySymbolFormat)
};

#endif
