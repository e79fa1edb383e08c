// A KORVEL_ variable's value as the sweeping programs take it, and the one
// line that refuses a bad one: team/environment.h reads KORVEL_THREADS with
// these, sweep/kernel_choice.h KORVEL_SWEEP_KERNEL, so that both variables
// are refused in the same words.
#pragma once

#include <string>

// The variable's value, or null when it is unset or empty: the two mean the
// same (shells make it easy to clear a variable that way).
const char* variableValue(const char* variable);

// Writes the refusal of a bad value and returns false: one line on standard
// error, "<program>: <variable> = '<value>' <why>", that shows the value as
// printable bytes only, cut after 40, so that no value can spread the
// diagnostic over lines.
bool refuseValue(const char* program, const char* variable, const char* value, const std::string& why);
