// Outside commands, started with an argument vector (PATH lookup, no shell)
// and waited for.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Runs argv[0] with the NULL-terminated argv and waits for it.  Returns its
// wait status, or -1 if it could not be started.
int run_command(const char *const argv[]);

// A command whose standard output the daemon reads line by line.
struct command_output {
	pid_t pid;
	int fd;
	char buf[512];
	size_t len; // bytes held in buf
	size_t pos; // next byte to hand out
};

// Starts argv with its standard output on a pipe.  false if it could not be
// started (nothing to finish then).
bool command_output_start(command_output *out, const char *const argv[]);

// Reads the next line as fgets would into line of size bytes: at most
// size - 1 characters, up to and including a newline, NUL-terminated; a
// longer line arrives in pieces.  false at the end of the output.
bool command_output_line(command_output *out, char *line, size_t size);

// Closes the pipe and waits for the command to end.
void command_output_finish(command_output *out);

// Writes argv as one command line, words separated by blanks and quoted
// for a shell where they hold other than plain characters; cut to size.
void format_command(char *buf, size_t size, const char *const argv[]);
