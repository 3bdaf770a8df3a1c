#pragma once

#include <functional>
#include <thread>

// Starts a thread on another core than the caller's. A thread made while its
// maker is busy is often queued behind the maker on the maker's core, and
// then starts only when the maker sleeps or the scheduler moves it,
// milliseconds later: the connect of a link opened while the window is being
// built would wait for the whole window. This one begins on any other core
// the process may use (where there is one; else where the system puts it)
// and is then free to move like any other thread.
std::thread StartThreadElsewhere(std::function<void()> body);
