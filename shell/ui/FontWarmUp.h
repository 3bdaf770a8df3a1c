#pragma once

// The font configuration, read on a thread of its own while the application
// object and the first, font-free part of the main window are made. Reading
// it takes milliseconds (the configuration files and the cache of every
// installed font), and the first text measured would otherwise wait for all
// of it. Two readings at once are safe but each does the whole work, so the
// window waits for this one (Finish) before it measures its first text.
namespace FontWarmUp {
// Starts the reading; once, before the application object.
void Start();
// Waits for the reading to end; at once when there is none. Called before
// the first text is measured and before the program ends.
void Finish();
// Start when made, Finish when it goes (the whole of the program's run).
struct Reading
{
    Reading() { Start(); }
    ~Reading() { Finish(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
};
} // namespace FontWarmUp
