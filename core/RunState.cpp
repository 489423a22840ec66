#include "core/RunState.h"

int RunState::progressTimerStep(int position, bool *resetRange)
{
    if (resetRange)
        *resetRange = false;
    if (position < 0)
        return position;
    if (position == 1000) {
        // Wrap: the bar starts again from the left on this tick, advancing from the next.
        if (resetRange)
            *resetRange = true;
        return 0;
    }
    if (position < 1000)
        return position + 1;
    return position;
}
