// What the tests of korvel-crosscheck and of its process runner share: the
// built programs, and a test with a scratch directory of its own. The
// includer's test target defines the programs' paths (KORVEL_COLSPLIT and
// so on) and KORVEL_TEST_SCRATCH, the folder the directories go under.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "crosscheck/programs.h"
#include "tests/fixtures.h"

inline const ProgramPaths programs = {KORVEL_COLSPLIT, KORVEL_ROWSPLIT, KORVEL_DUMMY, KORVEL_SLOW};
inline const std::string crosscheck = KORVEL_CROSSCHECK;

// A fresh directory for each test, removed with all in it after the test,
// and shell scripts written into it.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeScratch(KORVEL_TEST_SCRATCH); }
    void TearDown() override { removeScratch(dir); }

    // An executable script of that body, run by /bin/sh; returns its path.
    std::string script(const std::string& name, const std::string& body)
    {
        return writeFixture(dir, name, "#!/bin/sh\n" + body);
    }

    std::string dir;
};
