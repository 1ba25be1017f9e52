// How a run ended, and how the runs of one call add up to its exit status.
#pragma once

namespace teko {

// Ordered from best to worst, so that the outcome of several runs is the
// worst of theirs.
enum class Outcome {
    done,        // the input cleaned and backed up, or nothing to delete
    would_change,  // a check found lines to delete and the log replaceable: exit status 2
    not_placed,  // lines deleted, but the input kept its text: exit status 255
    failed,      // a failure was reported: exit status 1
};

inline Outcome worst(Outcome a, Outcome b)
{
    return a > b ? a : b;
}

// The exit status the system is to see: 255 for a file not placed, as DOS
// showed the -1 of its final rename.
inline int exit_status(Outcome outcome)
{
    switch (outcome) {
    case Outcome::done:
        return 0;
    case Outcome::would_change:
        // Not 255, after which xargs runs no further call.
        return 2;
    case Outcome::not_placed:
        return 255;
    case Outcome::failed:
        break;
    }
    return 1;
}

}  // namespace teko
