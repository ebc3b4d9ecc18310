/*
 * Turns numeric codes into text for people and names for scripts. Statuses and errors go through
 * lookUp(), which searches a table by code and translates the match; protocols, parities and flow
 * controls go through nameOf(), which uses the code as an index. Neither fails on an unknown code:
 * the first returns a text with the number in it, the second the first name of its table. All
 * tables are constant, so the lookups share no changing state.
 */
#include "vornserialcodes.h"

namespace {

struct Text
{
    int code;
    const char* text;
    // Put in place of %1 and not translated; nullptr marks a text without a placeholder.
    const char* family;
};

// Kept apart from kErrors because the two number ranges overlap: -3 is "не выполнялось" as a
// status but "ошибка записи" as an error. QT_TRANSLATE_NOOP only marks a string for the
// translation tools; the translation itself happens in lookUp().
const Text kStatus[] = {
    {-3, QT_TRANSLATE_NOOP("VornSerialCodes", "не выполнялось"), nullptr},
    {-2, QT_TRANSLATE_NOOP("VornSerialCodes", "ошибка"), nullptr},
    {-1, QT_TRANSLATE_NOOP("VornSerialCodes", "к исполнению"), nullptr},
    {0, QT_TRANSLATE_NOOP("VornSerialCodes", "выполнено"), nullptr},
    {1, QT_TRANSLATE_NOOP("VornSerialCodes", "запись"), nullptr},
    {2, QT_TRANSLATE_NOOP("VornSerialCodes", "записано"), nullptr},
    {3, QT_TRANSLATE_NOOP("VornSerialCodes", "чтение"), nullptr},
};

// The codes have gaps and negative values, so the table is searched and not indexed, and the order
// of the rows does not matter. Each code may stand here once, since the first match wins.
const Text kErrors[] = {
    {-13, QT_TRANSLATE_NOOP("VornSerialCodes", "неправильно сформирован принятый фрейм"), nullptr},
    {-12, QT_TRANSLATE_NOOP("VornSerialCodes", "неправильно сформированый отсылаемый фрейм"), nullptr},
    {-11, QT_TRANSLATE_NOOP("VornSerialCodes", "недостаточно данных для отсылки"), nullptr},
    {-10, QT_TRANSLATE_NOOP("VornSerialCodes", "задание прервано"), nullptr},
    {-9, QT_TRANSLATE_NOOP("VornSerialCodes", "нет данных для записи"), nullptr},
    {-8, QT_TRANSLATE_NOOP("VornSerialCodes", "таймаут чтения пакета"), nullptr},
    {-7, QT_TRANSLATE_NOOP("VornSerialCodes", "таймаут чтения"), nullptr},
    {-6, QT_TRANSLATE_NOOP("VornSerialCodes", "таймаут записи"), nullptr},
    {-5, QT_TRANSLATE_NOOP("VornSerialCodes", "переполнение очереди"), nullptr},
    {-4, QT_TRANSLATE_NOOP("VornSerialCodes", "ошибка чтения"), nullptr},
    {-3, QT_TRANSLATE_NOOP("VornSerialCodes", "ошибка записи"), nullptr},
    {-2, QT_TRANSLATE_NOOP("VornSerialCodes", "фатальная ошибка"), nullptr},
    {-1, QT_TRANSLATE_NOOP("VornSerialCodes", "ошибка открытия порта"), nullptr},
    {0, "OK", nullptr},
    {1, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - не поддерживаемая функция"), "Modbus"},
    {2, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - не верный адрес"), "Modbus"},
    {3, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - не верное количество запрашиваемых регистров"), "Modbus"},
    {4, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - ошибка опрашиваемого устройства"), "Modbus"},
    {5, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - ожидайте, данные еще не готовы"), "Modbus"},
    {6, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - устройство занято, повторите позже"), "Modbus"},
    {8, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - ошибка четности в памяти устройства"), "Modbus"},
    {10, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - шлюз не смог найти интерфейс для передачи команды"), "Modbus"},
    {11, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - устройство за шлюзом не ответило"), "Modbus"},
    {15, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - в ответе превышено количество данных"), "Modbus"},
    {241, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - не найден признак ответа"), "Polimaster"},
    {242, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - в ответе превышено количество данных"), "Polimaster"},
    {243, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - не найден признак запроса в отсылаемом фрейме"), "Polimaster"},
    {244, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - в фрейме не найден стартовый байт"), "Shtrix"},
    {245, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - в ответе превышено количество данных"), "Shtrix"},
    {255, QT_TRANSLATE_NOOP("VornSerialCodes", "%1 - ошибка CRC"), "ProtoControl"},
};

// Indexed by code; the first name stands for every code without one.
const char* const kProtocols[] = {"NONE", "RTU", "ASCII", "POLIMASTER", "KKM_SHTR1", "KKM_SHTR2", "INT"};
// Codes 0 and 1 both read "none"; the second entry keeps the later names at their own index, so 2
// gives "even" and 3 gives "odd".
const char* const kParities[] = {"none", "none", "even", "odd", "space", "mark"};
const char* const kFlowControls[] = {"none", "rts-sts|hard", "xon-xof|soft"};

// The array length is taken from the argument's type, so a name added to a table widens the
// accepted range by itself. With seven protocols, 6 gives "INT", while 7 and -1 both fall back to
// index 0, "NONE".
template <std::size_t N>
QString nameOf(const char* const (&names)[N], int code)
{
    return QLatin1String(names[code < 0 || code >= int(N) ? 0 : code]);
}

template <std::size_t N>
QString lookUp(const Text (&table)[N], int code)
{
    for (const Text& entry : table) {
        if (entry.code != code)
            continue;
        // Translated at each call, so the text follows the translator installed at that moment.
        // The context in the table's macros must stay "VornSerialCodes", or tr() would not find
        // the entry.
        const QString text = VornSerialCodes::tr(entry.text);
        // Error 2 becomes "Modbus - не верный адрес". Texts without a family skip arg(), which
        // warns when there is no placeholder to fill.
        return entry.family ? text.arg(QLatin1String(entry.family)) : text;
    }
    // Code 7 is in neither table and gives "неизвестно 7".
    return VornSerialCodes::tr("неизвестно %1").arg(code);
}

} // namespace

QString VornSerialCodes::statusText(int code)
{
    return lookUp(kStatus, code);
}

QString VornSerialCodes::errorText(int code)
{
    return lookUp(kErrors, code);
}

QString VornSerialCodes::protocolName(int code)
{
    return nameOf(kProtocols, code);
}

QString VornSerialCodes::parityName(int code)
{
    return nameOf(kParities, code);
}

QString VornSerialCodes::flowControlName(int code)
{
    return nameOf(kFlowControls, code);
}
