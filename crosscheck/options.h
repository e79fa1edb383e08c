// korvel-crosscheck's options: one table that both the usage text and the
// parser read, so that an option is named, described and checked in one
// place.
#pragma once

#include <string>
#include <vector>

#include "crosscheck/programs.h"
#include "crosscheck/schedule.h"

struct Options {
    Schedule schedule;
    bool jobsGiven = false;
    bool budgetGiven = false;
    std::string bin;
    ProgramPaths paths; // per-program overrides, empty when not given
    std::vector<Candidate> candidates;
    // --check INPUT ANSWER: one answer held to the task instead of a run.
    bool check = false;
    std::string checkInput;
    std::string checkAnswer;
    bool shrink = true;
    std::vector<std::string> given; // the options given that take part in a run, in order
    bool help = false;
    bool version = false;
};

// The text of --help.
std::string usage();

// Fills options from the arguments; returns an empty string or what is wrong.
std::string parseArguments(const std::vector<std::string>& args, Options& options);
