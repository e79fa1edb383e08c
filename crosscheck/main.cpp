// korvel-crosscheck: runs the four korvel programs on seeded random inputs
// and stops at the first one on which they disagree.
#include <iostream>
#include <string>
#include <vector>

#include "crosscheck/crosscheck.h"

int main(int argc, char** argv)
{
    return crosscheckMain(std::vector<std::string>(argv + 1, argv + argc), ownDirectory(), std::cout, std::cerr);
}
