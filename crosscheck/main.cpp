// korvel-crosscheck: runs the four korvel programs on seeded random inputs
// and stops at the first one on which they disagree.
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "crosscheck/command.h"
#include "crosscheck/find_programs.h"
#include "crosscheck/process.h"

int main(int argc, char** argv)
{
    holdStandardDescriptors();
    // Without it (a kernel that refuses), what a program leaves outside its
    // group goes to init, as it would anyway.
    adoptLeftProcesses();
    killChildrenOnTermination();
    return crosscheckMain(std::vector<std::string>(argv + 1, argv + argc), ownDirectory(), std::cout, std::cerr,
                          isatty(2) == 1);
}
