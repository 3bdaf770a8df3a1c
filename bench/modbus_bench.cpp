// Request rate of our Modbus master library beside libmodbus and a bare
// socket client, all against the same slave, measured in one interleaved run.
//
//   modbus_bench --port P [--rtu PATH] [--rounds N] [--seconds S] [--warmup S]
//                [--links N] [--only tcp1,tcp64,rtu]
//                [--contenders raw,libmodbus,tarquel,tarquel_hop,core,core_variants] [--unit U] [--address A]
#include "CorePath.h"
#include "LibmodbusClient.h"
#include "RawClient.h"
#include "RoundRunner.h"
#include "TarquelClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <set>
#include <sstream>

using namespace kvbench;

namespace {

std::set<std::string> SplitList(const std::string& text)
{
    std::set<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            items.insert(item);
    return items;
}

[[noreturn]] void Usage(const char* why)
{
    std::cerr << "modbus_bench: " << why << "\n"
              << "usage: modbus_bench --port P [--host H] [--rtu PATH] [--rounds N] [--seconds S]\n"
              << "       [--warmup S] [--links N] [--only tcp1,tcp64,rtu]\n"
              << "       [--contenders raw,libmodbus,tarquel,tarquel_hop,core,core_variants] [--unit U] [--address A] "
                 "[--quiet]\n";
    std::exit(2);
}

struct Options
{
    Target target;
    RunOptions run;
    int links = 64;
    std::set<std::string> only{"tcp1", "tcp64", "rtu"};
    std::set<std::string> contenders{"raw", "libmodbus", "tarquel", "tarquel_hop", "core", "core_variants"};
};

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(("missing value after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--port")
            o.target.tcpPort = uint16_t(std::stoi(value()));
        else if (arg == "--host")
            o.target.host = value();
        else if (arg == "--rtu")
            o.target.rtuPath = value();
        else if (arg == "--unit")
            o.target.unit = uint8_t(std::stoi(value()));
        else if (arg == "--address")
            o.target.address = uint16_t(std::stoi(value()));
        else if (arg == "--rounds")
            o.run.rounds = std::stoi(value());
        else if (arg == "--seconds")
            o.run.seconds = std::stod(value());
        else if (arg == "--warmup")
            o.run.warmupSeconds = std::stod(value());
        else if (arg == "--links")
            o.links = std::stoi(value());
        else if (arg == "--only")
            o.only = SplitList(value());
        else if (arg == "--contenders")
            o.contenders = SplitList(value());
        else if (arg == "--quiet")
            o.run.verbose = false;
        else
            Usage(("unknown argument " + arg).c_str());
    }
    if ((o.only.count("tcp1") || o.only.count("tcp64")) && o.target.tcpPort == 0)
        Usage("--port is needed for the TCP scenarios");
    if (o.only.count("rtu") && o.target.rtuPath.empty())
        o.only.erase("rtu");
    return o;
}

// tarquel runs twice. "tarquel" starts the next poll from inside the reply
// callback (the header allows every call from any thread, the I/O thread
// included): what the library itself can do. "tarquel_hop" hands each reply to
// one thread of ours first, which reads it and starts the next poll: the road
// the program takes (its callback posts to the UI thread), so the cost of that
// hop shows beside the library's own.
void AddTarquel(Scenario& s, const Options& o, TarquelClient::Line line, int links, const std::string& suffix)
{
    const Target t = o.target;
    if (o.contenders.count("tarquel"))
        s.contenders.push_back({"tarquel", "tarquel, re-poll in callback" + suffix, [t, line, links] {
                                    return std::make_unique<TarquelClient>(t, line, links,
                                                                           TarquelClient::Rearm::InCallback);
                                }});
    if (o.contenders.count("tarquel_hop"))
        s.contenders.push_back({"tarquel_hop", "tarquel, hop to a thread" + suffix, [t, line, links] {
                                    return std::make_unique<TarquelClient>(t, line, links,
                                                                           TarquelClient::Rearm::BenchThread);
                                }});
}

std::vector<Scenario> BuildScenarios(const Options& o)
{
    const Target t = o.target;
    std::vector<Scenario> scenarios;

    auto tcp = [&](const std::string& key, int links) {
        Scenario s;
        s.key = key;
        s.title = "Modbus/TCP, " + std::to_string(links) + (links == 1 ? " link" : " links at once") +
                  ", read 10 holding registers, ping-pong, poll delay 0";
        const std::string n = std::to_string(links);
        const std::string threads = links == 1 ? ", 1 thread" : ", " + n + " threads";
        if (o.contenders.count("raw"))
            s.contenders.push_back({"raw", "raw blocking sockets" + threads,
                                    [t, links] { return std::make_unique<RawClient>(t, links); }});
        if (o.contenders.count("libmodbus"))
            s.contenders.push_back({"libmodbus", "libmodbus" + threads, [t, links] {
                                        return std::make_unique<LibmodbusClient>(t, LibmodbusClient::Line::Tcp, links);
                                    }});
        AddTarquel(s, o, TarquelClient::Line::Tcp, links, links == 1 ? "" : ", " + n + " handles");
        s.ratios = {{"tarquel", "libmodbus"}, {"tarquel_hop", "libmodbus"}, {"tarquel", "raw"}, {"libmodbus", "raw"}};
        // One link has the head room of a library that needs no thread of its own
        // per link: its target is set above the peer's.
        s.targets = {{key + ".tarquel_over_libmodbus", links == 1 ? 1.15 : 1.0}};
        scenarios.push_back(std::move(s));
    };
    if (o.only.count("tcp1"))
        tcp("tcp1", 1);
    if (o.only.count("tcp64"))
        tcp("tcp64", o.links);

    if (o.only.count("rtu")) {
        Scenario s;
        s.key = "rtu";
        s.title = "RTU over a pty, " + std::to_string(t.baud) + " baud, read 10 holding registers";
        s.timePerRequest = true;
        if (o.contenders.count("libmodbus"))
            s.contenders.push_back({"libmodbus", "libmodbus modbus_new_rtu", [t] {
                                        return std::make_unique<LibmodbusClient>(t, LibmodbusClient::Line::Rtu, 1);
                                    }});
        AddTarquel(s, o, TarquelClient::Line::Rtu, 1, ", ConnectRTU");
        s.ratios = {{"tarquel", "libmodbus"}, {"tarquel_hop", "libmodbus"}};
        s.targets = {{"rtu.tarquel_time_over_libmodbus", 1.1}};
        scenarios.push_back(std::move(s));
    }

    AddCorePathContenders(scenarios, t, o.contenders, o.links);
    return scenarios;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    std::vector<Scenario> scenarios = BuildScenarios(options);

    // Contenders open and close the serial line in turn; one descriptor held
    // for the whole run keeps the pty pair alive between them (a pty whose
    // last user left reads as hung up on the other end).
    int keeper = -1;
    if (!options.target.rtuPath.empty())
        keeper = open(options.target.rtuPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    std::vector<ScenarioResult> results;
    for (const Scenario& s : scenarios) {
        if (options.run.verbose)
            std::cerr << s.title << "\n";
        results.push_back(RunScenario(s, options.run));
    }
    PrintTable(std::cout, results);
    PrintFigures(std::cout, results);
    if (keeper >= 0)
        close(keeper);
    return 0;
}
