#include "tests/program_checks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/run_program.h"

void expectAnswers(const std::string& program, std::span<const Example> examples)
{
    for (const Example& e : examples) {
        const ProgramRun run = runProgram(program, e.input);
        EXPECT_TRUE(run.exited) << e.input;
        EXPECT_EQ(run.status, 0) << e.input;
        EXPECT_EQ(run.out, e.output) << e.input;
        EXPECT_EQ(run.err, "") << e.input;
    }
}

void expectRefusals(const std::string& program, const std::string& name, std::span<const BadInput> cases)
{
    for (const BadInput& c : cases) {
        const ProgramRun run = runProgram(program, c.input);
        EXPECT_TRUE(run.exited) << c.input;
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.out, "") << c.input;
        EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << c.input << " gave: " << run.err;
        EXPECT_EQ(run.err.find(name + ": "), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n') << run.err;
    }
}

void expectFailedWriteReported(const std::string& program, const std::string& name,
                               std::initializer_list<const char*> inputs)
{
    RunOptions options;
    options.stdoutPath = "/dev/full";
    for (const char* input : inputs) {
        const ProgramRun run = runProgram(program, input, options);
        EXPECT_TRUE(run.exited) << input;
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.err.find(name + ": writing standard output failed"), 0u) << run.err;
    }
}
