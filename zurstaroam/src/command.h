/* Outside commands, started with an argument vector (PATH lookup, no shell)
 * in a process group of their own, and waited for within a time bound. */
#ifndef ZURSTAROAM_COMMAND_H
#define ZURSTAROAM_COMMAND_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "state.h"

namespace zur {

/* How long each outside program may run, in milliseconds, before its
 * process group gets SIGTERM; COMMAND_KILL_GRACE_MS later it gets SIGKILL. */
constexpr int LED_COMMAND_BOUND_MS = 2000;        /* zurled */
constexpr int SUPPLICANT_COMMAND_BOUND_MS = 5000; /* wpa_cli */
constexpr int LEARNING_SCRIPT_BOUND_MS = 15000;   /* zurbss.sh */
constexpr int OTHER_COMMAND_BOUND_MS = 5000;      /* any other program */
constexpr int COMMAND_KILL_GRACE_MS = 500;

/* The programs whose commands are counted apart; any other is OTHER. */
enum command_program {
	PROGRAM_ZURLED,
	PROGRAM_WPA_CLI,
	PROGRAM_ZURBSS,
	PROGRAM_OTHER,
	PROGRAM_COUNT
};

/* Name of each command_program as the metrics show it. */
extern const char PROGRAM_NAMES[PROGRAM_COUNT][10];

/* Every command of the process's life, by program. */
extern command_tally command_tallies[PROGRAM_COUNT];

/* The sum over all programs. */
[[nodiscard]] command_tally command_totals();

/* The bound of the program argv0 (matched by name, as started). */
[[nodiscard]] int command_bound_ms(const char *argv0);

/* Runs argv[0] with the NULL-terminated argv and waits for it.  Returns its
 * wait status, or -1 if it could not be started or overran its bound (then
 * it was stopped, reaped and a warning logged).  Once the daemon is
 * stopping nothing is started, and a command under way is stopped. */
int run_command(const char *const argv[]);

/* A command whose standard output the daemon reads line by line. */
struct command_output {
	pid_t pid;
	int fd;
	int64_t deadline_ms; /* on the monotonic clock */
	bool overran;        /* the bound passed before the output ended */
	bool stopped;        /* the daemon began to stop before it ended */
	const char *program; /* argv[0], which must outlive the command */
	char buf[512];
	size_t len; /* bytes held in buf */
	size_t pos; /* next byte to hand out */
};

/* Starts argv with its standard output on a pipe.  false if it could not be
 * started or the daemon is stopping (nothing to finish then). */
[[nodiscard]] bool command_output_start(command_output *out, const char *const argv[]);

/* Reads the next line as fgets would into line of size bytes: at most
 * size - 1 characters, up to and including a newline, NUL-terminated; a
 * longer line arrives in pieces.  false at the end of the output, and from
 * the moment the command's bound has passed or the daemon began to stop
 * (what was read before stands). */
[[nodiscard]] bool command_output_line(command_output *out, char *line, size_t size);

/* Closes the pipe and waits for the command to end, stopping it when its
 * bound passes or the daemon is stopping. */
void command_output_finish(command_output *out);

/* Writes argv as one command line, words separated by blanks and quoted
 * for a shell where they hold other than plain characters; cut to size. */
void format_command(char *buf, size_t size, const char *const argv[]);

} /* namespace zur */

#endif /* ZURSTAROAM_COMMAND_H */
