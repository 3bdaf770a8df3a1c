// A program that leaves while the library still works for it: it starts
// network connects that cannot finish (a listener whose accept queue is full)
// and returns from main while they run, as the program does when it quits
// during a connect started from a configuration file. Under the sanitizers a
// library thread still running during static destruction is reported there.
//
//   tarquel_exit_probe PORT LINKS WAIT_MS close|keep
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tarquel/tarquel.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PORT LINKS WAIT_MS close|keep\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const int links = std::atoi(argv[2]);
    const int waitMs = std::atoi(argv[3]);
    const bool close = std::string(argv[4]) == "close";
    ConnectInfo info{};
    info.message = TQ_MSG_LINK_EVENT;
    info.mode = 1;
    info.timeout = 1000;
    std::vector<int64_t> handles;
    for (int i = 0; i < links; ++i) {
        handles.push_back(ConnectTCP2(htonl(INADDR_LOOPBACK), port, &info));
        handles.push_back(ConnectIP6("localhost", argv[1], &info)); // a name: the resolver works too
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    if (close) {
        for (int64_t h : handles)
            CloseConnection(h);
    }
    std::puts("leaving");
    return 0;
}
