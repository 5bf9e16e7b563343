#pragma once
// Detached background threads with a fixed cadence.
#include <chrono>
#include <functional>

// Starts a detached thread that waits `first`, runs `pass`, then waits `every` before each
// further pass, for ever. A thread that cannot be created ends the process (status 101).
void start_periodic(std::chrono::milliseconds first, std::chrono::milliseconds every, std::function<void()> pass);

// Starts a detached thread that runs `work` once. Same failure rule.
void start_detached(std::function<void()> work);
