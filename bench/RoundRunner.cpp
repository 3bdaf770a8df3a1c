/*
 * Times each contender by building it anew for every round, warming it up, and subtracting the
 * counter, clock and CPU readings at both ends of a window. RunScenario files the samples by
 * contender and round, and that pairing lets a ratio compare two samples of the same round. Table
 * and figure lines come from those samples through the same helpers, so they show the same
 * medians. A result only points at its scenario, which must therefore outlive the printing.
 */
#include "RoundRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

#include <sys/resource.h>

namespace kvbench {
namespace {

using Clock = std::chrono::steady_clock;

// CPU spent by this process (every thread of the contender) so far, in us.
// Unlike the rate it does not depend on how much of the machine the other
// work on it leaves us, so it tells a slow library from a starved one.
double ProcessCpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& tv) { return double(tv.tv_sec) * 1e6 + double(tv.tv_usec); };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

Sample Measure(const Contender& contender, const RunOptions& options)
{
    Sample sample;
    std::unique_ptr<LoadGenerator> load = contender.make();
    // On failure the sample goes back with ok still false and the reason in error.
    if (!load->Start(sample.error))
        return sample;
    load->Wait(options.warmupSeconds);
    // The counters are not reset after the warm-up; its exchanges drop out by subtraction. Both
    // ends read counters, clock and CPU in the same order, so the small delays between the
    // readings largely cancel.
    const Counts before = load->Snapshot();
    const Clock::time_point t0 = Clock::now();
    const double cpu0 = ProcessCpuMicros();
    load->Wait(options.seconds);
    const Counts after = load->Snapshot();
    const Clock::time_point t1 = Clock::now();
    const double cpu1 = ProcessCpuMicros();
    // Stopping comes after the last readings, so draining and closing are not charged to the
    // window.
    load->Stop();
    const double elapsed = std::chrono::duration<double>(t1 - t0).count();
    sample.done = after.done - before.done;
    sample.failed = after.failed - before.failed;
    sample.rate = double(sample.done) / elapsed;
    sample.cpuMicros = cpu1 - cpu0;
    // One finished exchange is enough, even beside failed ones. It also keeps later divisions by
    // done and by rate away from zero.
    sample.ok = sample.done > 0;
    if (!sample.ok)
        sample.error = "no exchange finished (" + std::to_string(sample.failed) + " failed)";
    return sample;
}

// Works on a copy because it sorts. {3, 1, 2, 10} gives (2 + 3) / 2 = 2.5; an empty list gives
// NaN, which Fixed prints as n/a.
double Median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Display(const Scenario& s, double rate)
{
    // 20000 requests per second become 50 us. The rate covers all links together, so with several
    // links this is not the latency of one exchange.
    return s.timePerRequest ? 1e6 / rate : rate;
}

int IndexOf(const Scenario& s, const std::string& key)
{
    for (size_t i = 0; i < s.contenders.size(); ++i)
        if (s.contenders[i].key == key)
            return int(i);
    return -1;
}

// Failed rounds are left out, so positions here no longer match round numbers; RatioMedian goes
// back to the samples for that reason.
std::vector<double> Values(const ScenarioResult& r, size_t c)
{
    std::vector<double> v;
    for (const Sample& s : r.samples[c])
        if (s.ok)
            v.push_back(Display(*r.scenario, s.rate));
    return v;
}

double CpuPerRequest(const ScenarioResult& r, size_t c)
{
    std::vector<double> v;
    for (const Sample& s : r.samples[c])
        if (s.ok)
            v.push_back(s.cpuMicros / double(s.done));
    return Median(v);
}

// The name is also the key by which PrintTable finds a target, so an entry in targets must spell
// it exactly, such as tcp64.a_over_b or rtu.a_time_over_b.
std::string RatioName(const Scenario& s, const std::pair<std::string, std::string>& r)
{
    return s.key + "." + r.first + (s.timePerRequest ? "_time_over_" : "_over_") + r.second;
}

// Paired within each round: both sides of a ratio ran seconds apart.
double RatioMedian(const ScenarioResult& r, const std::pair<std::string, std::string>& pair)
{
    const int a = IndexOf(*r.scenario, pair.first);
    const int b = IndexOf(*r.scenario, pair.second);
    // A ratio naming an unknown contender prints as n/a instead of stopping the report.
    if (a < 0 || b < 0)
        return NAN;
    std::vector<double> ratios;
    for (size_t round = 0; round < r.samples[size_t(a)].size(); ++round) {
        const Sample& sa = r.samples[size_t(a)][round];
        const Sample& sb = r.samples[size_t(b)][round];
        // Time is the inverse of rate, so the division turns round: with a at 100 and b at 200
        // requests per second, a's time over b's is 200 / 100 = 2. A round counts only if both
        // sides succeeded.
        if (sa.ok && sb.ok)
            ratios.push_back(r.scenario->timePerRequest ? sb.rate / sa.rate : sa.rate / sb.rate);
    }
    return Median(ratios);
}

std::string Fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

ScenarioResult RunScenario(const Scenario& scenario, const RunOptions& options)
{
    ScenarioResult result;
    result.scenario = &scenario;
    result.samples.resize(scenario.contenders.size());
    const size_t n = scenario.contenders.size();
    for (int round = 0; round < options.rounds; ++round) {
        // Rotate the order so no contender always runs first (or right after
        // the same neighbour).
        for (size_t k = 0; k < n; ++k) {
            // With three contenders the rounds run 0 1 2, then 1 2 0, then 2 0 1. Samples are
            // still filed under c, not under the running position k.
            const size_t c = (k + size_t(round)) % n;
            const Contender& contender = scenario.contenders[c];
            Sample sample = Measure(contender, options);
            if (options.verbose) {
                std::cerr << "  " << scenario.key << " round " << round + 1 << " " << contender.key << ": ";
                if (sample.ok)
                    std::cerr << Fixed(Display(scenario, sample.rate), 1)
                              << (scenario.timePerRequest ? " us/req" : " req/s");
                else
                    std::cerr << "FAILED";
                if (sample.ok)
                    std::cerr << ", cpu " << Fixed(sample.cpuMicros / double(sample.done), 2) << " us/req";
                if (sample.failed)
                    std::cerr << " (" << sample.failed << " failed exchanges)";
                if (!sample.error.empty())
                    std::cerr << " [" << sample.error << "]";
                std::cerr << "\n";
            }
            // Failed samples are stored too, so the index in every row is the round number, which
            // RatioMedian relies on. The move has to follow the verbose output, which still reads
            // the sample.
            result.samples[c].push_back(std::move(sample));
        }
    }
    return result;
}

void PrintTable(std::ostream& out, const std::vector<ScenarioResult>& results)
{
    char line[256];
    std::snprintf(line, sizeof line, "%-8s %-42s %10s %10s %10s %-7s %10s %7s\n", "scenario", "contender", "median",
                  "min", "max", "unit", "cpu us/req", "failed");
    out << line;
    for (const ScenarioResult& r : results) {
        const Scenario& s = *r.scenario;
        out << "# " << s.title << "\n";
        for (size_t c = 0; c < s.contenders.size(); ++c) {
            std::vector<double> v = Values(r, c);
            uint64_t failed = 0;
            for (const Sample& sample : r.samples[c])
                failed += sample.failed;
            const int decimals = s.timePerRequest ? 1 : 0;
            // With no good round there is no element to dereference, so NaN stands in and the
            // column shows n/a.
            const double lo = v.empty() ? NAN : *std::min_element(v.begin(), v.end());
            const double hi = v.empty() ? NAN : *std::max_element(v.begin(), v.end());
            std::snprintf(line, sizeof line, "%-8s %-42s %10s %10s %10s %-7s %10s %7llu\n", s.key.c_str(),
                          s.contenders[c].label.c_str(), Fixed(Median(v), decimals).c_str(),
                          Fixed(lo, decimals).c_str(), Fixed(hi, decimals).c_str(),
                          s.timePerRequest ? "us/req" : "req/s", Fixed(CpuPerRequest(r, c), 2).c_str(),
                          (unsigned long long)failed);
            out << line;
        }
        for (const auto& pair : s.ratios) {
            const std::string name = RatioName(s, pair);
            const double ratio = RatioMedian(r, pair);
            out << "  " << name << " = " << Fixed(ratio, 3);
            for (const auto& [target, bound] : s.targets) {
                if (target != name)
                    continue;
                // A ratio that could not be formed counts as missed. The comparison uses the
                // unrounded value, so 0.9996 against a lower bound of 1 prints as 1.000 and is
                // still missed.
                const bool met = !std::isnan(ratio) && (s.timePerRequest ? ratio <= bound : ratio >= bound);
                out << "   target " << (s.timePerRequest ? "<= " : ">= ") << Fixed(bound, 2) << ": "
                    << (met ? "met" : "MISSED");
            }
            out << "\n";
        }
    }
}

void PrintFigures(std::ostream& out, const std::vector<ScenarioResult>& results)
{
    for (const ScenarioResult& r : results) {
        const Scenario& s = *r.scenario;
        for (size_t c = 0; c < s.contenders.size(); ++c) {
            const std::string name = s.key + "." + s.contenders[c].key;
            // Rounded to the same decimals as the table's median column.
            out << "figure " << name << (s.timePerRequest ? "_us " : "_rps ")
                << Fixed(Median(Values(r, c)), s.timePerRequest ? 1 : 0) << "\n";
            out << "figure " << name << "_cpu_us " << Fixed(CpuPerRequest(r, c), 2) << "\n";
        }
        for (const auto& pair : s.ratios)
            out << "figure " << RatioName(s, pair) << " " << Fixed(RatioMedian(r, pair), 3) << "\n";
    }
}

} // namespace kvbench
