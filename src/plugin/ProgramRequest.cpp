#include "plugin/ProgramRequest.h"

namespace velmora
{

void ProgramRequest::ask (int loop, const ParameterValues& values)
{
    // The loop is stored before the count, so that the message thread never counts a request whose
    // loop it has not seen.
    chosen = values;
    askedLoop.store (loop);
    numAsked.fetch_add (1);
    triggerAsyncUpdate();
}

ParameterValues ProgramRequest::valuesFor (const ParameterValues& parameters)
{
    if (chosen && numDone.load() == numAsked.load())
        chosen.reset();
    return chosen ? *chosen : parameters;
}

void ProgramRequest::handleAsyncUpdate()
{
    // The count is read first: a request that comes meanwhile is chosen by the next update.
    const auto asked = numAsked.load();
    chooseLoop (askedLoop.load());
    numDone.store (asked);
}

} // namespace velmora
