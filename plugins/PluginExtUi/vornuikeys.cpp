/*
 * Turns key names into Qt key codes and codes back into names, through two separate lists that do
 * not mirror each other. A name is first checked against the accepted set and then resolved
 * through Qt's enum metadata; a code is looked up in a table built once from the same metadata. A
 * round trip can therefore change or lose a name: "Any" gives 32, which reads back as "Space", and
 * 64 reads as "At", which gives kUnknown.
 */
#include "vornuikeys.h"

#include <QMetaEnum>
#include <QHash>
#include <QSet>

namespace {

// The names that give a code besides the letters, the digits and F1 to F35.
const char* const kNamedKeys[] = {
    "Alt", "Ampersand", "Any", "Apostrophe", "AsciiCircum", "AsciiTilde", "Asterisk", "Backslash", "Backspace",
    "Backtab", "Bar", "BraceLeft", "BraceRight", "BracketLeft", "BracketRight", "CapsLock", "Clear", "Colon", "Comma",
    "Control", "Delete", "Direction_L", "Direction_R", "Dollar", "Down", "End", "Enter", "Equal", "Escape", "Exclam",
    "Greater", "Help", "Home", "Hyper_L", "Hyper_R", "Insert", "Left", "Less", "Menu", "Meta", "Minus", "NumLock",
    "NumberSign", "PageDown", "PageUp", "ParenLeft", "ParenRight", "Pause", "Percent", "Period", "Plus", "Print",
    "Question", "QuoteDbl", "QuoteLeft", "Return", "Right", "ScrollLock", "Semicolon", "Shift", "Slash", "Space",
    "Super_L", "Super_R", "SysReq", "Tab", "Underscore", "Up"};

// The codes that have a name, by the names of Qt's key enumerators without
// "Key_": keys Qt added later stay unknown, and a code with aliases goes by
// the name listed here.
const char* const kCodeNames[] = {
    "Space", "Exclam", "QuoteDbl", "NumberSign", "Dollar", "Percent", "Ampersand", "Apostrophe", "ParenLeft",
    "ParenRight", "Asterisk", "Plus", "Comma", "Minus", "Period", "Slash", "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", "Colon", "Semicolon", "Less", "Equal", "Greater", "Question", "At", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "BracketLeft",
    "Backslash", "BracketRight", "AsciiCircum", "Underscore", "QuoteLeft", "BraceLeft", "Bar", "BraceRight",
    "AsciiTilde", "nobreakspace", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "diaeresis", "copyright", "ordfeminine", "guillemotleft", "notsign", "hyphen", "registered", "macron", "degree",
    "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla",
    "onesuperior", "masculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown", "Agrave",
    "Aacute", "Acircumflex", "Atilde", "Adiaeresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex",
    "Ediaeresis", "Igrave", "Iacute", "Icircumflex", "Idiaeresis", "ETH", "Ntilde", "Ograve", "Oacute", "Ocircumflex",
    "Otilde", "Odiaeresis", "multiply", "Ooblique", "Ugrave", "Uacute", "Ucircumflex", "Udiaeresis", "Yacute",
    "THORN", "ssharp", "division", "ydiaeresis", "Escape", "Tab", "Backtab", "Backspace", "Return", "Enter", "Insert",
    "Delete", "Pause", "Print", "SysReq", "Clear", "Home", "End", "Left", "Up", "Right", "Down", "PageUp", "PageDown",
    "Shift", "Control", "Meta", "Alt", "CapsLock", "NumLock", "ScrollLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
    "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23",
    "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35", "Super_L", "Super_R", "Menu",
    "Hyper_L", "Hyper_R", "Help", "Direction_L", "Direction_R", "Back", "Forward", "Stop", "Refresh", "VolumeDown",
    "VolumeMute", "VolumeUp", "BassBoost", "BassUp", "BassDown", "TrebleUp", "TrebleDown", "MediaPlay", "MediaStop",
    "MediaPrevious", "MediaNext", "MediaRecord", "MediaPause", "MediaTogglePlayPause", "HomePage", "Favorites",
    "Search", "Standby", "OpenUrl", "LaunchMail", "LaunchMedia", "Launch0", "Launch1", "Launch2", "Launch3",
    "Launch4", "Launch5", "Launch6", "Launch7", "Launch8", "Launch9", "LaunchA", "LaunchB", "LaunchC", "LaunchD",
    "LaunchE", "LaunchF", "MonBrightnessUp", "MonBrightnessDown", "KeyboardLightOnOff", "KeyboardBrightnessUp",
    "KeyboardBrightnessDown", "PowerOff", "WakeUp", "Eject", "ScreenSaver", "WWW", "Memo", "LightBulb", "Shop",
    "History", "AddFavorite", "HotLinks", "BrightnessAdjust", "Finance", "Community", "AudioRewind", "BackForward",
    "ApplicationLeft", "ApplicationRight", "Book", "CD", "Calculator", "ToDoList", "ClearGrab", "Close", "Copy",
    "Cut", "Display", "DOS", "Documents", "Excel", "Explorer", "Game", "Go", "iTouch", "LogOff", "Market", "Meeting",
    "MenuKB", "MenuPB", "MySites", "News", "OfficeHome", "Option", "Paste", "Phone", "Calendar", "Reply", "Reload",
    "RotateWindows", "RotationPB", "RotationKB", "Save", "Send", "Spell", "SplitScreen", "Support", "TaskPane",
    "Terminal", "Tools", "Travel", "Video", "Word", "Xfer", "ZoomIn", "ZoomOut", "Away", "Messenger", "WebCam",
    "MailForward", "Pictures", "Music", "Battery", "Bluetooth", "WLAN", "UWB", "AudioForward", "AudioRepeat",
    "AudioRandomPlay", "Subtitle", "AudioCycleTrack", "Time", "Hibernate", "View", "TopMenu", "PowerDown", "Suspend",
    "ContrastAdjust", "LaunchG", "LaunchH", "MicMute", "Red", "Green", "Yellow", "Blue", "ChannelUp", "ChannelDown",
    "Guide", "Info", "Settings", "MicVolumeUp", "MicVolumeDown", "New", "Open", "Find", "Undo", "Redo", "AltGr",
    "Multi_key", "Kanji", "Muhenkan", "Henkan", "Romaji", "Hiragana", "Katakana", "Hiragana_Katakana", "Zenkaku",
    "Hankaku", "Zenkaku_Hankaku", "Touroku", "Massyo", "Kana_Lock", "Kana_Shift", "Eisu_Shift", "Eisu_toggle",
    "Hangul", "Hangul_Start", "Hangul_End", "Hangul_Hanja", "Hangul_Jamo", "Hangul_Romaja", "Codeinput",
    "Hangul_Jeonja", "Hangul_Banja", "Hangul_PreHanja", "Hangul_PostHanja", "SingleCandidate", "MultipleCandidate",
    "PreviousCandidate", "Hangul_Special", "Mode_switch", "Dead_Grave", "Dead_Acute", "Dead_Circumflex", "Dead_Tilde",
    "Dead_Macron", "Dead_Breve", "Dead_Abovedot", "Dead_Diaeresis", "Dead_Abovering", "Dead_Doubleacute",
    "Dead_Caron", "Dead_Cedilla", "Dead_Ogonek", "Dead_Iota", "Dead_Voiced_Sound", "Dead_Semivoiced_Sound",
    "Dead_Belowdot", "Dead_Hook", "Dead_Horn", "MediaLast", "Select", "Yes", "No", "Cancel", "Printer", "Execute",
    "Sleep", "Play", "Zoom", "Exit", "Context1", "Context2", "Context3", "Context4", "Call", "Hangup", "Flip",
    "ToggleCallHangup", "VoiceDial", "LastNumberRedial", "Camera", "CameraFocus",
};

// Both directions resolve names through this one object, so the numbers come from the Qt in use
// and are not written down here. Being static, it stays valid for callers that hold the reference.
const QMetaEnum& keyEnum()
{
    static const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    return keys;
}

// Decides which names code() may resolve. Qt's enum alone would accept more, such as "VolumeUp".
// The comparison is exact, so "escape" is not found although "Escape" is.
bool nameKnown(const QString& name)
{
    // Built on the first call and only read after that, so a name added to kNamedKeys needs no
    // other change here as long as Qt has an enumerator for it.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* name : kNamedKeys)
            set.insert(QLatin1String(name));
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            set.insert(QString(QLatin1Char(letter)));
        // The upper bound is part of the rule: "F35" is accepted and "F36" is not.
        for (int f = 1; f <= 35; ++f)
            set.insert(QStringLiteral("F%1").arg(f));
        return set;
    }();
    return names.contains(name);
}

// Maps each code to its one listed name. It is filled on the first call by asking Qt for the value
// of every entry in kCodeNames, so "Space" becomes "Key_Space" and is stored under 32.
const QHash<int, QString>& codeNames()
{
    static const QHash<int, QString> names = [] {
        QHash<int, QString> table;
        for (const char* name : kCodeNames) {
            bool ok = false;
            const int code = keyEnum().keyToValue(QByteArray("Key_").append(name).constData(), &ok);
            // A name that Qt does not have is left out, so its failure value does not enter the
            // table as a code. A second name for a code already stored would replace the first, so
            // list only one name per code.
            if (ok)
                table.insert(code, QLatin1String(name));
        }
        return table;
    }();
    return names;
}

} // namespace

// Takes the bare name without "Key_", in the exact case of Qt's enumerator. Empty and unlisted
// names give kUnknown.
int VornUiKeys::code(const QString& name)
{
    // Digits are not in the accepted set, so they must be answered before it is asked. "7" gives
    // 0x30 + 7, which is 55; "10" fails the length test and ends as unknown.
    if (name.size() == 1 && name.at(0) >= QLatin1Char('0') && name.at(0) <= QLatin1Char('9'))
        return 0x30 + (name.at(0).unicode() - '0');
    // Past this point the name is one of the listed ASCII names, so toLatin1 below cannot lose a
    // character.
    if (!nameKnown(name))
        return kUnknown;
    // Success is read from ok and not from the value, which keeps Qt's own failure value from
    // reaching the caller. "X" becomes "Key_X" and gives 88.
    bool ok = false;
    const int value = keyEnum().keyToValue(QByteArray("Key_" + name.toLatin1()).constData(), &ok);
    return ok ? value : kUnknown;
}

// A code outside the table gives the text "unknown", not an empty string, so callers compare with
// that word. This covers values that are no key, such as 1, and Qt keys that are not listed, such
// as Key_TouchpadToggle.
QString VornUiKeys::name(int code)
{
    return codeNames().value(code, QStringLiteral("unknown"));
}
