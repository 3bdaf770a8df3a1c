// Cost of turning one reply into cell texts: FormatCell for every item of a
// 2000-register reply, once per display format. Prints the usual table and
// then "figure formatcell.ns_per_cell N", the mean over the twelve historical
// formats (the figure kept comparable from version to version), and
// "figure formatcell.orders_ns_per_cell N", the mean over the byte orders,
// 64-bit integers and text after them.

#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 2000;

CModbusMsg Reply()
{
    CModbusMsg r;
    r.function = 3;
    r.address = 1;
    r.quantity = kCells;
    uint32_t seed = 0x2545F491u;
    for (int i = 0; i < kCells; ++i) {
        seed = seed * 1664525u + 1013904223u; // varied words: every digit count and exponent
        r.data[static_cast<std::size_t>(i)] = static_cast<uint16_t>(seed >> 16);
    }
    return r;
}

void FormatAllCells(benchmark::State& state)
{
    const CModbusMsg reply = Reply();
    const int format = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kCells; ++i) {
            QString text = FormatCell(reply, i, format, false);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

BENCHMARK(FormatAllCells)->DenseRange(0, DisplayFormat::AllCount - 1)->Unit(benchmark::kMicrosecond);

// Keeps the per-iteration times to print our figure after the table.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // CPU time: the machine is shared with builds, and wall time would
            // charge their load to us.
            const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            // The run's name ends in its format code: "FormatAllCells/13".
            const std::string name = run.benchmark_name();
            const int format = std::atoi(name.substr(name.rfind('/') + 1).c_str());
            Mean& mean = format < DisplayFormat::Count ? historical_ : orders_;
            mean.sum += ns / kCells;
            ++mean.count;
        }
    }

    struct Mean
    {
        double sum = 0.0;
        int count = 0;
        double Value() const { return count ? sum / count : 0.0; }
    };
    const Mean& Historical() const { return historical_; }
    const Mean& Orders() const { return orders_; }

private:
    Mean historical_;
    Mean orders_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("figure formatcell.ns_per_cell %.1f\n", reporter.Historical().Value());
    std::printf("figure formatcell.orders_ns_per_cell %.1f\n", reporter.Orders().Value());
    return 0;
}
