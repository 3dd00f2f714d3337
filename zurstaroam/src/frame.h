// The daemon's process frame: logging, signals, the timer loop.
#pragma once

// Sets up logging and signals, enables the configured stations, runs the
// loop until SIGTERM and returns the exit status (always 0).
int daemon_run();
