// The KORVEL_ variables of korvel-colsplit and korvel-rowsplit, set to any
// bytes or unset. Each value must be taken as documented or refused with
// the documented line, in one piece however odd the value, and a refused
// thread count must leave the kernel as it was.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/cpu_count.h"
#include "core/variable_defaults.h"
#include "fuzz/harness.h"
#include "sweep/kernel_choice.h"
#include "sweep/strip_sweep.h"
#include "team/environment.h"

namespace {

const char* const program = "korvel-fuzz";

// The kernel chosen at start-up, which auto keeps; asked for once the
// static initialisers, the choice among them, have run.
SweepKernel startupKernel = plainKernel;

// The value as a refusal shows it: printable bytes of the C locale, others
// as '?', and after 40 bytes "...".
std::string shown(const std::string& value)
{
    std::string text;
    for (std::size_t k = 0; k < value.size() && k < 40; ++k) {
        const auto byte = static_cast<unsigned char>(value[k]);
        text += byte >= 0x20 && byte < 0x7f ? value[k] : '?';
    }
    return value.size() > 40 ? text + "..." : text;
}

std::string refusal(const char* variable, const std::string& value, const std::string& why)
{
    return std::string(program) + ": " + variable + " = '" + shown(value) + "' " + why + "\n";
}

struct Expected {
    bool taken;
    int value;         // when taken: the thread count, or the kernel
    std::string error; // when not
};

// KORVEL_THREADS: unset, empty or 1 is one thread; all the usable CPUs;
// decimal digits alone the number, when it is 1 .. INT_MAX.
Expected expectedThreads(bool set, const std::string& value)
{
    if (!set || value.empty()) {
        return {true, 1, ""};
    }
    if (value == "all") {
        return {true, countUsableCpus(), ""};
    }
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        std::string digits = value;
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        const std::string largest = std::to_string(INT_MAX);
        const bool fits = digits.size() < largest.size() || (digits.size() == largest.size() && digits <= largest);
        if (fits && digits != "0") {
            return {true, std::stoi(digits), ""};
        }
    }
    return {false, 0,
            refusal("KORVEL_THREADS", value,
                    "is not admitted: it must be a positive integer (at most 2147483647) or 'all'")};
}

// KORVEL_SWEEP_KERNEL: unset, empty or auto keeps the start-up kernel; a
// kernel's name selects it where the CPU runs it.
Expected expectedKernel(bool set, const std::string& value)
{
    if (!set || value.empty() || value == "auto") {
        return {true, startupKernel, ""};
    }
    static const char* const names[] = {"plain", "portable", "avx2", "avx512", "avx512ifma"};
    for (const SweepKernel kernel : allSweepKernels) {
        if (value != names[kernel]) {
            continue;
        }
        if (sweepKernelSupported(kernel)) {
            return {true, kernel, ""};
        }
        std::string supported = "auto";
        for (const SweepKernel other : allSweepKernels) {
            if (sweepKernelSupported(other)) {
                supported += std::string(", ") + names[other];
            }
        }
        return {false, 0, refusal("KORVEL_SWEEP_KERNEL", value, "is not supported here; supported: " + supported)};
    }
    return {false, 0,
            refusal("KORVEL_SWEEP_KERNEL", value,
                    "is not a sweep kernel; use auto, plain, portable, avx2, avx512 or avx512ifma")};
}

void setVariable(const char* variable, bool set, const std::string& value)
{
    if (set) {
        setenv(variable, value.c_str(), 1);
    } else {
        unsetenv(variable);
    }
}

} // namespace

// The first byte says which variables are set; the values follow, the
// thread count up to a zero byte and the kernel after it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startupKernel = selectedSweepKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool threadsSet = (data[0] & 1) != 0;
    const bool kernelSet = (data[0] & 2) != 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t zero = rest.find('\0');
    const std::string threadsValue = rest.substr(0, zero);
    const std::string kernelValue =
        zero == std::string::npos ? "" : rest.substr(zero + 1, rest.find('\0', zero + 1) - zero - 1);
    setVariable("KORVEL_THREADS", threadsSet, threadsValue);
    setVariable("KORVEL_SWEEP_KERNEL", kernelSet, kernelValue);

    const Expected threads = expectedThreads(threadsSet, threadsValue);
    const Expected kernel = expectedKernel(kernelSet, kernelValue);
    const char* const rawThreads = threadsSet ? threadsValue.c_str() : nullptr;
    const char* const rawKernel = kernelSet ? kernelValue.c_str() : nullptr;
    if (threadCountIsDefault(rawThreads) != (!threadsSet || threadsValue.empty() || threadsValue == "1")) {
        finding("threadCountIsDefault is wrong about KORVEL_THREADS", data, size);
    }
    if (sweepKernelIsDefault(rawKernel) != (!kernelSet || kernelValue.empty() || kernelValue == "auto")) {
        finding("sweepKernelIsDefault is wrong about KORVEL_SWEEP_KERNEL", data, size);
    }

    // Each reader alone, then both as the programs read them.
    selectSweepKernel(startupKernel);
    int count = -1;
    catchDescriptor(2);
    const bool threadsTaken = readThreadCount(program, count);
    std::string said = takeCaught(2);
    if (threadsTaken != threads.taken || (threadsTaken && count != threads.value) ||
        said != (threads.taken ? "" : threads.error)) {
        finding("KORVEL_THREADS gave " + (threadsTaken ? std::to_string(count) + " threads" : "a refusal") + " and " +
                    quoted(said) + " on standard error, not " +
                    (threads.taken ? std::to_string(threads.value) + " threads" : quoted(threads.error)),
                data, size);
    }

    catchDescriptor(2);
    const bool kernelTaken = applySweepKernelChoice(program);
    said = takeCaught(2);
    const SweepKernel wantedKernel = kernel.taken ? static_cast<SweepKernel>(kernel.value) : startupKernel;
    if (kernelTaken != kernel.taken || selectedSweepKernel() != wantedKernel ||
        said != (kernel.taken ? "" : kernel.error)) {
        finding(std::string("KORVEL_SWEEP_KERNEL gave ") + (kernelTaken ? "a kernel" : "a refusal") + ", kernel " +
                    sweepKernelName(selectedSweepKernel()) + " and " + quoted(said) + " on standard error",
                data, size);
    }

    selectSweepKernel(startupKernel);
    count = -1;
    catchDescriptor(2);
    const bool bothTaken = readSweepEnvironment(program, count);
    said = takeCaught(2);
    const bool wantedBoth = threads.taken && kernel.taken;
    const std::string wantedSaid = !threads.taken ? threads.error : !kernel.taken ? kernel.error : "";
    // A refused thread count stops the reading before the kernel is looked at.
    const SweepKernel afterBoth = threads.taken ? wantedKernel : startupKernel;
    if (bothTaken != wantedBoth || said != wantedSaid || selectedSweepKernel() != afterBoth ||
        (threads.taken && count != threads.value)) {
        finding("readSweepEnvironment gave " + std::string(bothTaken ? "acceptance" : "a refusal") + " and " +
                    quoted(said) + " on standard error, not " + quoted(wantedSaid),
                data, size);
    }
    selectSweepKernel(startupKernel);
    return 0;
}
