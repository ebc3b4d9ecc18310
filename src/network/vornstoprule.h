#ifndef VORNSTOPRULE_H
#define VORNSTOPRULE_H

#include <QString>

// Where raw input ends a message, as the stopChar and stopWord properties
// set it: at a stop byte, or at the end of a line holding the stop word;
// with neither, what arrives together is one message. A server's clients
// start with their server's rule.
class VornStopRule
{
public:
    int stopChar() const { return m_stopChar; }
    void setStopChar(int c) { m_stopChar = qint8(c & 0xFF); }
    QString stopWord() const { return m_stopWord; }
    void setStopWord(const QString& word) { m_stopWord = word; }

protected:
    qint8 m_stopChar = 0;
    QString m_stopWord;
};

#endif
