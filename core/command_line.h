// The command line of a korvel program: --help and --version, and nothing
// else, all decided before standard input is touched.
#pragma once

// Looks at the arguments after the program name. Returns -1 when there are
// none, and main goes on to read its input; otherwise the status main
// returns at once: 0 after --help (usage, as given, on standard output) or
// --version ("<program> <version>"), 1 when that text could not be written,
// and 2 after one line on standard error for any other argument.
int handleArguments(const char* program, const char* usage, int argc, char** argv);
