// kvsim: Modbus slave simulator with fault injection. See kvsim --help.
#include <cstdio>

#include "src/SimOptions.h"
#include "src/Simulator.h"

int main(int argc, char** argv)
{
    kvsim::SimOptions options;
    // An empty string means success. Bad options exit with 2, a failed start with 1.
    if (const auto error = kvsim::SimOptions::Parse(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "kvsim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kvsim::SimOptions::HelpText(), stdout);
        return 0;
    }
    kvsim::Simulator simulator(options);
    if (const auto error = simulator.Start(); !error.empty()) {
        std::fprintf(stderr, "kvsim: %s\n", error.c_str());
        return 1;
    }
    simulator.CatchSignals();
    for (const auto& line : simulator.Endpoints())
        std::printf("%s\n", line.c_str());
    // Printed only after a successful start and flushed before Run, so a program reading the
    // output through a pipe sees the endpoints and this line while the simulator is running.
    std::printf("ready\n");
    std::fflush(stdout);
    simulator.Run();
    return 0;
}
