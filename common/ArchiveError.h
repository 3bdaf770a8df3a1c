#pragma once

#include <exception>
#include <string>
#include <utility>

// Raised by Archive when a stored file is shorter than its fields claim or the
// device fails. File readers catch it and show their read error; nothing is
// half-applied because readers only commit after a complete read.
class ArchiveError : public std::exception
{
public:
    explicit ArchiveError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};
