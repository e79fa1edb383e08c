/*
 * Flushes a stream and turns failure into one line on err and a false result.
 */
#include "crosscheck/standard_output.h"

#include <cerrno>
#include <cstring>
#include <ostream>

bool flushed(std::ostream& out, std::ostream& err)
{
    if (out) {
        // A stream that failed earlier skips this, keeping its errno.
        errno = 0;
        out.flush();
    }
    if (out) {
        return true;
    }
    const int error = errno;
    err << "korvel-crosscheck: writing standard output failed" << (error != 0 ? ": " : "")
        << (error != 0 ? std::strerror(error) : "") << "\n"
        << std::flush;
    return false;
}
