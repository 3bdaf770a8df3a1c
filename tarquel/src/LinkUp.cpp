// A link coming up and going down: the connect's outcome, the transport
// made ready for exchanges, the close, and the words that say why a link
// went down.
#include "Link.h"

#include <cstdlib>
#include <cstring>

#include <asio/error.hpp>
#include <asio/post.hpp>

#include "Library.h"
#include "SerialTransport.h"

namespace tarquel {

void Link::Close(bool hangUp)
{
    {
        // Waits for a callback that runs right now: none starts after this.
        std::lock_guard lock(callbackMutex_);
        closed_ = true;
        callback_ = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        up_ = false;
        direct_.Allow(false);
    }
    auto self = std::static_pointer_cast<Link>(shared_from_this());
    asio::post(io_, [self, hangUp] {
        self->state_ = State::Down;
        self->timer_.cancel(); // its wait holds the link
        if (hangUp && self->setup_.kind == Kind::Modem) {
            if (auto* serial = dynamic_cast<SerialTransport*>(self->transport_.get()))
                serial->SetDtr(false);
            Library::Instance().SetCallState("Hung Up");
        }
        if (self->transport_)
            self->transport_->Close();
    });
}

void Link::StartUp()
{
    if (closed_)
        return;
    state_ = State::Idle;
    {
        std::lock_guard lock(mutex_);
        up_ = true;
        // TARQUEL_DIRECT_SEND=0 turns the direct send off (for measuring it).
        const char* direct = std::getenv("TARQUEL_DIRECT_SEND");
        if (setup_.kind == Kind::Tcp && !(direct && std::strcmp(direct, "0") == 0))
            direct_.Attach(transport_->PlainSocket());
        haveEndpoints_ = transport_->Endpoints(&local_, &remote_);
        direct_.Allow(DirectReady());
    }
    if (auto* serial = dynamic_cast<SerialTransport*>(transport_.get()))
        serial->SetWaitLimit(setup_.timeoutMs);
    StartReading();
}

void Link::OnConnected(const std::error_code& ec)
{
    if (connectPromise_) {
        auto promise = std::move(connectPromise_);
        if (!ec && !closed_)
            StartUp(); // usable before the waiting caller gets the handle
        promise->set_value(!ec && !closed_);
        return;
    }
    if (closed_)
        return;
    if (ec) {
        state_ = State::Down;
        {
            std::lock_guard lock(mutex_);
            downReason_ = ConnectFailureText(ec);
        }
        // The handle stays known until CloseConnection, as after any drop.
        Notify(TQ_EVENT_LINK_DOWN);
        return;
    }
    StartUp();
    Notify(TQ_EVENT_LINK_UP);
}

std::string Link::DownReason()
{
    std::lock_guard lock(mutex_);
    return downReason_;
}

std::string ConnectFailureText(const std::error_code& ec)
{
    if (ec == asio::error::connection_refused)
        return "connection refused";
    if (ec == asio::error::timed_out)
        return "timed out";
    if (ec == asio::error::host_unreachable)
        return "host unreachable";
    if (ec == asio::error::network_unreachable)
        return "network unreachable";
    if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again)
        return "host name not found";
    return ec.message();
}

} // namespace tarquel
