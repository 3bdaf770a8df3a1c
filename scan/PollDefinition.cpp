/*
 * Moves a window's connection name between bound and lost, and picks the one request whose replies
 * pace a form. DropConnection and TakeConnection are the two halves of a reconnect.
 */
#include "scan/PollDefinition.h"

void PollDefinition::Bind(const QByteArray& name)
{
    connectionName_ = name;
    lostConnectionName_.clear();
}

const QByteArray& PollDefinition::BoundConnectionName() const
{
    return connectionName_.isEmpty() ? lostConnectionName_ : connectionName_;
}

bool PollDefinition::TakeConnection(const QByteArray& name)
{
    if (!connectionName_.isEmpty())
        return false;
    // A window that lost its link waits for that one: taking another would
    // poll another device under the same definition.
    if (!lostConnectionName_.isEmpty() && lostConnectionName_ != name)
        return false;
    connectionName_ = name;
    lostConnectionName_.clear();
    return true;
}

void PollDefinition::DropConnection()
{
    // A second drop in a row finds no bound name and must not wipe the lost one.
    if (!connectionName_.isEmpty())
        lostConnectionName_ = connectionName_;
    connectionName_.clear();
}

void PollDefinition::ResetCounters()
{
    pollCount_ = 0;
    responseCount_ = 0;
}

void PollDefinition::FormItemReply(const CModbusMsg& reply, int64_t nowMs)
{
    const FormPaceKey key{reply.node, reply.function, static_cast<int>(reply.address), reply.quantity};
    // A node of -1 means no request is chosen yet. The first reply sets the key, and replies
    // differing in node, function, address or quantity are then ignored.
    if (formPaceKey_.node < 0)
        formPaceKey_ = key;
    if (formPaceKey_.node == key.node && formPaceKey_.function == key.function && formPaceKey_.address == key.address &&
        formPaceKey_.quantity == key.quantity)
        pace_.Reply(nowMs, scanRate_);
}
