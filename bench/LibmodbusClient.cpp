/*
 * Generates load with one blocking libmodbus context and one thread per link. Start connects every
 * context before it launches a thread, Run reads in a loop and counts, and Stop joins the threads
 * before freeing what they use.
 */
#include "LibmodbusClient.h"

#include <modbus.h>

#include <cerrno>

namespace kvbench {

LibmodbusClient::LibmodbusClient(Target target, Line line, int links)
    : target_(std::move(target)), line_(line), counters_(size_t(links))
{
    // Null marks a context as not open, which lets Stop run before Start, after a partial Start,
    // or twice.
    contexts_.assign(size_t(links), nullptr);
}

LibmodbusClient::~LibmodbusClient()
{
    Stop();
}

bool LibmodbusClient::Start(std::string& error)
{
    for (modbus_t*& ctx : contexts_) {
        ctx = line_ == Line::Tcp ? modbus_new_tcp(target_.host.c_str(), target_.tcpPort)
                                 : modbus_new_rtu(target_.rtuPath.c_str(), int(target_.baud), 'N', 8, 1);
        // The timeout is split into seconds and microseconds: 1500 ms becomes 1 and 500000.
        if (!ctx || modbus_set_slave(ctx, target_.unit) != 0 ||
            modbus_set_response_timeout(ctx, target_.timeoutMs / 1000, (target_.timeoutMs % 1000) * 1000) != 0 ||
            modbus_connect(ctx) != 0) {
            // errno is read before Stop, whose closing calls could overwrite it.
            error = std::string("libmodbus connect: ") + modbus_strerror(errno);
            Stop();
            return false;
        }
    }
    stop_ = false;
    for (size_t i = 0; i < contexts_.size(); ++i)
        threads_.emplace_back([this, i] { Run(i); });
    return true;
}

void LibmodbusClient::Run(size_t link)
{
    modbus_t* ctx = contexts_[link];
    LinkCounter& counter = counters_[link];
    uint16_t words[125];
    while (!stop_.load(std::memory_order_relaxed)) {
        // Target addresses count from 1 and libmodbus from 0, so address 1 reads offset 0. An
        // error returns -1 and counts as failed.
        const int n = modbus_read_registers(ctx, target_.address - 1, target_.quantity, words);
        (n == target_.quantity ? counter.done : counter.failed).fetch_add(1, std::memory_order_relaxed);
    }
}

void LibmodbusClient::Stop()
{
    stop_ = true;
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
    for (modbus_t*& ctx : contexts_) {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
        ctx = nullptr;
    }
}

} // namespace kvbench
