// The parts of the edge contract that go through the standard streams, for
// the programs that read and write with them.
#include <cerrno>
#include <iostream>

#include "core/contract.h"
#include "core/task.h"

bool streamReader()
{
    return static_cast<bool>(std::cin >> N >> B >> P);
}

std::ostream& flushLine(std::ostream& out)
{
    // A line whose text already failed to go in keeps the errno of that
    // failure; only a fresh flush starts from a clean errno.
    if (out) {
        errno = 0;
        out.flush();
    }
    if (!out) {
        recordWriteFailure();
    }
    return out;
}
