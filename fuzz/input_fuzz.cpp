// The four programs' reading of N B P from standard input, each with its own
// reader and admission, on any bytes. Each run must either read the three
// values that a plain reading of the documented format gives, stopping
// right after the third, and admit or refuse them as documented, or refuse
// the input with the documented line; nothing else, and nothing but that
// line on standard error.
#include <algorithm>
#include <cstdint>
#include <string>

#include "colsplit/limits.h"
#include "core/contract.h"
#include "core/task.h"
#include "fulltable/limits.h"
#include "fuzz/harness.h"
#include "rowsplit/limits.h"
#include "walk/limits.h"

namespace {

struct Program {
    const char* name;
    TaskReader reader;
    int maxN;
    // N outside 1 .. maxN is an answer with no output, not a refusal.
    bool quietOutsideRange;
    const char* readTest; // the failed test a bad read names
};

const Program programs[] = {
    {"korvel-colsplit", scanfReader, COLSPLIT_MAX_N, false, "scanf(\"%d %d %d\", &N, &B, &P) == 3"},
    {"korvel-rowsplit", streamReader, ROWSPLIT_MAX_N, false, "std::cin >> N >> B >> P"},
    {"korvel-dummy", streamReader, DUMMY_MAX_N, false, "std::cin >> N >> B >> P"},
    {"korvel-slow", streamReader, WALK_MAX_N, true, "std::cin >> N >> B >> P"},
};

// The white space of the C locale, which the programs run in.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One integer as the input is documented: white space, an optional sign,
// decimal digits, in the signed 32-bit range. The range is checked on the
// digits as text, so that no arithmetic can overflow on the way.
bool referenceInteger(const std::string& text, std::size_t& at, int& value)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::string digits;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        digits += text[at++];
    }
    if (digits.empty()) {
        return false;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    const std::string largest = negative ? "2147483648" : "2147483647";
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
        return false;
    }
    const long long magnitude = std::stoll(digits);
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

struct Reading {
    bool read;
    int n, b, p;
    std::size_t end; // just past the third integer
};

Reading referenceReading(const std::string& text)
{
    Reading r{false, 0, 0, 0, 0};
    std::size_t at = 0;
    r.read = referenceInteger(text, at, r.n) && referenceInteger(text, at, r.b) && referenceInteger(text, at, r.p);
    r.end = at;
    return r;
}

// What standard error must hold after the read and the admission.
std::string expectedDiagnostic(const Program& program, const Reading& r)
{
    const std::string name = program.name;
    if (!r.read) {
        return name + ": int main(): failed test `" + program.readTest +
               "': the input must begin with three integers N B P, each in the signed 32-bit range\n";
    }
    if (r.n < 1 || r.n > program.maxN) {
        return program.quietOutsideRange
                   ? ""
                   : name + ": N = " + std::to_string(r.n) + " is outside the admitted range 1.." +
                         std::to_string(program.maxN) + "\n";
    }
    if (r.p == 0) {
        return name + ": P = 0 is not admitted: P must be a nonzero signed 32-bit integer\n";
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Reading expected = referenceReading(text);
    for (const Program& program : programs) {
        const std::string name = program.name;
        feedStandardInput(data, size);
        // Values no reading leaves behind by itself.
        N = B = P = -12345;
        catchDescriptor(2);
        const bool read = readTask(program.name, program.reader);
        const long position = standardInputPosition();
        // The order of the programs' main: the quiet answer comes before
        // the admission.
        bool admitted = false;
        if (read && !(program.quietOutsideRange && (N < 1 || N > program.maxN))) {
            admitted = admitTask(program.name, program.maxN);
        }
        const std::string diagnostic = takeCaught(2);

        if (read != expected.read) {
            finding(name + (read ? " read an input that is no N B P" : " refused an N B P"), data, size);
        }
        if (read) {
            if (N != expected.n || B != expected.b || P != expected.p) {
                finding(name + " read " + std::to_string(N) + " " + std::to_string(B) + " " + std::to_string(P) +
                            ", not " + std::to_string(expected.n) + " " + std::to_string(expected.b) + " " +
                            std::to_string(expected.p),
                        data, size);
            }
            if (position != static_cast<long>(expected.end)) {
                finding(name + " stopped reading at byte " + std::to_string(position) + ", not right after the" +
                            " third integer at " + std::to_string(expected.end),
                        data, size);
            }
            const bool servable = expected.n >= 1 && expected.n <= program.maxN && expected.p != 0;
            if (admitted != servable) {
                finding(name + (admitted ? " admitted" : " refused") + " N = " + std::to_string(expected.n) +
                            ", P = " + std::to_string(expected.p),
                        data, size);
            }
        }
        const std::string wanted = expectedDiagnostic(program, expected);
        if (diagnostic != wanted) {
            finding(name + " wrote " + quoted(diagnostic) + " on standard error, not " + quoted(wanted), data, size);
        }
    }
    return 0;
}
