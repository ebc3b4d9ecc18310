#ifndef VORNDOCEXAMPLEVERDICT_H
#define VORNDOCEXAMPLEVERDICT_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "vorndocexample.h"
#include "vorndochostoutput.h"

// What one example gave beside what its page shows: each shown result is
// met, differs, or has not come yet.
class VornDocExampleVerdict
{
public:
    // The answer to a request line (by the line it stands on).
    struct Answer
    {
        int status = 0;
        QString body;
        // Why no answer came, when none did.
        QString error;
    };

    enum class State { Met, Differs, Pending };

    struct Result
    {
        State state = State::Pending;
        QString got;
    };

    // `post` is what the example's post logged, with the lines of the
    // objects it made.
    VornDocExampleVerdict(const VornDocExample& example, const VornDocHostOutput::Sender& post,
                          const QMap<int, Answer>& answers);

    Result judge(const VornDocShown& shown) const;
    // True when no result is still to come.
    bool settled() const;
    // A message for each result that differs or, once the wait is over,
    // never came; and the errors the post reported.
    QStringList failures() const;

private:
    Result judgeProbe(const VornDocShown& shown) const;
    Result judgeLog(const VornDocShown& shown) const;
    Result judgeAnswer(const VornDocShown& shown) const;

    const VornDocExample& m_example;
    VornDocHostOutput::Sender m_post;
    QMap<int, Answer> m_answers;
};

#endif
