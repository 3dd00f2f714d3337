/*
 * Ending a tool on SIGINT and SIGTERM.
 *
 * The handler writes the signal's number to a pipe, which a waiting loop
 * polls.  While the main thread is inside a step it cannot leave (a request
 * the driver may never answer), a stop signal instead ends the process in
 * the handler itself: it removes the temporary file the tool named, puts
 * the terminal back and exits with the status the tool set, or dies of the
 * signal when the tool set none.
 */
#ifndef TOOLS_STOP_HPP
#define TOOLS_STOP_HPP

#include <termios.h>

namespace tools {

/*
 * Catches SIGINT and SIGTERM (and SIGWINCH when `winch`).  Until
 * stop_when_busy(false), a stop signal ends the process at once.  False,
 * with errno set, when the pipe or a handler cannot be set up.
 */
[[nodiscard]] bool stop_catch(bool winch);

/* The pipe's read end: one byte per signal caught, its number. */
int stop_fd();

/* Reads what the pipe holds: true when a stop signal came, *winch when a
 * SIGWINCH did. */
[[nodiscard]] bool stop_read(bool *winch);

/*
 * `busy` true: a stop signal from now on ends the process at once.  False:
 * it is only written to the pipe.
 */
void stop_when_busy(bool busy);

/*
 * How a stop signal ends the process in a busy step: `status` >= 0 exits
 * with it, -1 dies of the signal itself.
 */
void stop_exit_status(int status);

/* The temporary file to remove when the process is ended (nullptr: none).
 * The path is copied; at most PATH_MAX bytes. */
void stop_remove_file(const char *path);

/* The terminal settings to put back on standard input, and the bytes to
 * write to standard output, when the process is ended (either nullptr:
 * none; both nullptr: nothing to put back).  `text` must stay valid. */
void stop_restore_terminal(const termios *saved, const char *text);

} /* namespace tools */

#endif /* TOOLS_STOP_HPP */
