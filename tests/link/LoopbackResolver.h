// Name look-ups in tests never reach the machine's resolver: every test
// executable that includes this answers "localhost" with 127.0.0.1 and every
// other name as unknown, unless a test names it with ScopedHost.
#pragma once

#include "link/HostResolver.h"

#include <QByteArray>

#include <arpa/inet.h>

#include <map>
#include <mutex>

namespace kvtest {

struct LoopbackHosts
{
    std::mutex mutex;
    std::map<QByteArray, HostResolver::Answer> answers;

    static LoopbackHosts& Instance()
    {
        static LoopbackHosts hosts;
        return hosts;
    }
};

inline HostResolver::Answer LoopbackLookup(const QByteArray& host)
{
    LoopbackHosts& hosts = LoopbackHosts::Instance();
    std::lock_guard lock(hosts.mutex);
    if (auto it = hosts.answers.find(host); it != hosts.answers.end())
        return it->second;
    if (host == "localhost")
        return {HostResolver::Found::Address, htonl(INADDR_LOOPBACK)};
    return {};
}

// The name answers as given while the object lives.
class ScopedHost
{
public:
    ScopedHost(const QByteArray& host, HostResolver::Answer answer) : host_(host)
    {
        LoopbackHosts& hosts = LoopbackHosts::Instance();
        std::lock_guard lock(hosts.mutex);
        hosts.answers[host_] = answer;
    }
    ~ScopedHost()
    {
        LoopbackHosts& hosts = LoopbackHosts::Instance();
        std::lock_guard lock(hosts.mutex);
        hosts.answers.erase(host_);
    }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

private:
    QByteArray host_;
};

inline const bool kLoopbackLookupInstalled = (HostResolver::SetLookup(&LoopbackLookup), true);

} // namespace kvtest
