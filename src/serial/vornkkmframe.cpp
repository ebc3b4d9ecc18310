/*
 * Escapes and restores the two byte values that cannot travel raw inside a frame, so that a start
 * byte on the line can only open a frame.
 */
#include "vornkkmframe.h"

namespace {

constexpr char kEscape = char(0x9F);
constexpr char kEscapedStart = char(0x81);
constexpr char kEscapedEscape = char(0x83);

} // namespace

// Takes the body without its leading start byte, which would be escaped as well; 8F 01 9F becomes
// 9F 81 01 9F 83.
QByteArray VornKkmFrame::stuffed(const QByteArray& body)
{
    QByteArray line;
    line.reserve(body.size() + body.size() / 8 + 1);
    for (const char byte : body) {
        if (byte == kStart) {
            line.append(kEscape).append(kEscapedStart);
        } else if (byte == kEscape) {
            line.append(kEscape).append(kEscapedEscape);
        } else {
            line.append(byte);
        }
    }
    return line;
}

VornKkmFrame::Unstuffed VornKkmFrame::unstuff(const QByteArray& line, int from, QByteArray* body)
{
    body->clear();
    for (int i = from; i < line.size(); ++i) {
        const char byte = line.at(i);
        // stuffed() never emits a raw start byte, so one found here refuses the line; `body` keeps
        // what was decoded before it.
        if (byte == kStart)
            return Unstuffed::Malformed;
        if (byte != kEscape) {
            body->append(byte);
            continue;
        }
        if (i + 1 == line.size())
            return Unstuffed::Incomplete;
        const char next = line.at(++i);
        if (next == kEscapedStart)
            body->append(kStart);
        else if (next == kEscapedEscape)
            body->append(kEscape);
        else
            return Unstuffed::Malformed;
    }
    return Unstuffed::Whole;
}
