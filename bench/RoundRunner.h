// Runs every contender of a scenario in short alternating rounds, so that the
// noise of a shared machine lands on all of them alike, and reports medians.
#pragma once

#include "LoadGenerator.h"

#include <functional>
#include <iosfwd>
#include <utility>

namespace kvbench {

struct Contender
{
    std::string key;   // used in figure names: <scenario>.<key>_rps
    std::string label; // shown in the table
    std::function<std::unique_ptr<LoadGenerator>()> make;
};

struct Scenario
{
    std::string key; // tcp1, tcp64, rtu ...
    std::string title;
    bool timePerRequest = false; // report microseconds per request instead of requests per second
    std::vector<Contender> contenders;
    // Figures <key>.<a>_over_<b> (or _time_over_ for time scenarios), from
    // the median of the ratios measured within each round.
    std::vector<std::pair<std::string, std::string>> ratios;
    // Targets: the ratio a/b must be at least (rates) or at most (times) this.
    std::vector<std::pair<std::string, double>> targets; // figure name -> bound
};

struct RunOptions
{
    int rounds = 5;
    double warmupSeconds = 0.3;
    double seconds = 1.5;
    bool verbose = true; // one line per measurement on stderr
};

struct Sample
{
    bool ok = false;
    double rate = 0; // finished exchanges per second
    uint64_t done = 0;
    uint64_t failed = 0;
    double cpuMicros = 0; // user + system time of the whole benchmark process in the window
    std::string error;
};

struct ScenarioResult
{
    const Scenario* scenario = nullptr;
    std::vector<std::vector<Sample>> samples; // [contender][round]
};

ScenarioResult RunScenario(const Scenario& scenario, const RunOptions& options);

// The table for people, then the figure lines for tools.
void PrintTable(std::ostream& out, const std::vector<ScenarioResult>& results);
void PrintFigures(std::ostream& out, const std::vector<ScenarioResult>& results);

} // namespace kvbench
