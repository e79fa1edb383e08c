// The end of what korvel-crosscheck writes to standard output.
#pragma once

#include <iosfwd>

// Flushes the result; on failure says so, since the caller learns nothing.
// A long text may have failed on its way in already, and errno then tells
// why, so the caller clears errno before writing.
bool flushed(std::ostream& out, std::ostream& err);
