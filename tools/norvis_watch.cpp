/*
 * norvis-stats --watch: every interval one recursive AP request, and the
 * rates of every radio, VAP and station since the previous sample
 * (norvis_frame.cpp): redrawn in place on a terminal, otherwise one block
 * or one JSON line per sample.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "interval.hpp"
#include "norvis_tool.hpp"
#include "output.hpp"
#include "stop.hpp"

namespace norvis_tool {
namespace {

void print_line(void *, const char *line, size_t len)
{
	fwrite(line, 1, len, stdout);
	fputc('\n', stdout);
}

void print_block(const watch_frame &f)
{
	frame_lines(f, print_line, nullptr);
	fputc('\n', stdout);
	fflush(stdout);
}

/* The cursor shown again and the normal screen back. */
constexpr char SCREEN_RESTORE[] = "\033[?25h\033[?1049l";

/* The terminal while the view runs: keys without echo or line editing, the
 * alternate screen, no cursor; all undone by screen_restore(). */
struct screen {
	termios saved;
	bool active;
	bool keys;
};

/* `s` starts zeroed: the view's screen, or none (false) when standard
 * output is not a terminal. */
bool screen_start(screen *s)
{
	if (!isatty(STDOUT_FILENO))
		return false;
	if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &s->saved) == 0) {
		termios raw = s->saved;
		raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
		raw.c_cc[VMIN] = 1;
		raw.c_cc[VTIME] = 0;
		s->keys = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
	}
	fputs("\033[?1049h\033[?25l", stdout);
	fflush(stdout);
	s->active = true;
	/* Put back by the signal handler too, should a stop signal end the
	 * view inside a request. */
	tools::stop_restore_terminal(s->keys ? &s->saved : nullptr, SCREEN_RESTORE);
	return true;
}

/* Drawing one frame: the lines that fit the window, each cut at its width. */
struct screen_draw_state {
	size_t rows, cols;
	size_t drawn;
};

void draw_line(void *ctx, const char *line, size_t len)
{
	auto *d = static_cast<screen_draw_state *>(ctx);
	if (d->drawn + 1 >= d->rows)
		return;
	fwrite(line, 1, len < d->cols ? len : d->cols, stdout);
	fputs("\033[K\r\n", stdout);
	++d->drawn;
}

void screen_draw(const watch_frame &f)
{
	winsize ws;
	memset(&ws, 0, sizeof(ws));
	screen_draw_state d = {24, 80, 0};
	if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) {
		d.rows = ws.ws_row;
		d.cols = ws.ws_col;
	}
	fputs("\033[H", stdout);
	frame_lines(f, draw_line, &d);
	fputs("\033[J", stdout);
	fflush(stdout);
}

void screen_restore(screen *s)
{
	if (!s->active)
		return;
	tools::stop_restore_terminal(nullptr, nullptr);
	fputs(SCREEN_RESTORE, stdout);
	fflush(stdout);
	if (s->keys)
		tcsetattr(STDIN_FILENO, TCSANOW, &s->saved);
	s->active = s->keys = false;
}

/* One compact JSON line; a document that cannot be made fails like a write. */
void print_json_line(const watch_frame &shown)
{
	json_object *doc = frame_json(shown);
	if (doc)
		(void)tools_json_write(stdout, doc, 1); /* a failed write shows in the stream */
	else
		fprintf(stderr, "%s: out of memory for the JSON document\n", PROG);
	json_object_put(doc);
}

/* The frame of the last request, as the view shows it; false when a write failed. */
[[nodiscard]] bool show(screen *scr, bool terminal, bool json, const watch_frame &shown,
			bool delivered, bool have_sample)
{
	if (terminal)
		screen_draw(shown);
	else if (!delivered && have_sample)
		fprintf(stderr, "%s: %s\n", PROG, shown.note);
	else if (delivered && json)
		print_json_line(shown);
	else if (delivered)
		print_block(shown);
	int err = 0;
	if (!tools::stream_failed(stdout, &err))
		return true;
	screen_restore(scr);
	fprintf(stderr, "%s: cannot write standard output: %s\n", PROG, strerror(err));
	return false;
}

/* Until the next sample is due: false when the view is to end. */
[[nodiscard]] bool wait_for_next(const tools::interval_clock &clock, const screen &scr,
				 bool terminal, const watcher &w)
{
	for (;;) {
		switch (tools::interval_wait(&clock, terminal && scr.keys ? STDIN_FILENO : -1)) {
		case tools::WAKE_DEADLINE:
			return true;
		case tools::WAKE_RESIZE:
			if (terminal)
				screen_draw(w.shown);
			break;
		case tools::WAKE_INPUT: {
			char keys[64];
			ssize_t n = read(STDIN_FILENO, keys, sizeof(keys));
			if (n <= 0 || memchr(keys, 'q', static_cast<size_t>(n)) ||
			    memchr(keys, 'Q', static_cast<size_t>(n)))
				return false;
			break;
		}
		case tools::WAKE_STOP:
		case tools::WAKE_ERROR:
			return false;
		}
	}
}

/*
 * One recursive AP request (nullptr: it failed), which a stop signal ends
 * at once; *time is the middle of the request, when the counters were read.
 */
stats_hdr *request_sample(timespec *began, double *time)
{
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.level = STATS_LEVEL_AP;
	*began = tools::monotonic_now();
	tools::stop_when_busy(true);
	stats_hdr *tree = request_tree(cfg);
	tools::stop_when_busy(false);
	timespec ended = tools::monotonic_now();
	*time = static_cast<double>(began->tv_sec) + static_cast<double>(began->tv_nsec) / 1e9 +
		tools::seconds_between(*began, ended) / 2;
	return tree;
}

/* The samples until the view is to end; returns the exit status. */
int run_view(const watch_options &opt, screen *scr, bool terminal, watcher *w)
{
	unsigned long long attempts = 0;
	tools::interval_clock clock;
	tools::interval_start(&clock, opt.interval_ns);
	for (;;) {
		timespec began;
		double time;
		stats_hdr *tree = request_sample(&began, &time);
		++attempts;
		const watch_frame *shown = watcher_step(w, tree, time);
		bool delivered = tree != nullptr;
		if (tree)
			norvis_destroy(tree);
		if (!shown) {
			screen_restore(scr);
			fprintf(stderr, "%s: out of memory for the sample\n", PROG);
			return tools::STATUS_FAILURE;
		}
		if (w->samples)
			tools::stop_exit_status(tools::STATUS_OK);
		if (!show(scr, terminal, opt.json, *shown, delivered, w->samples > 0))
			return tools::STATUS_FAILURE;
		if (opt.count && attempts == opt.count)
			break;
		/* The next interval on the same clock the rates use, counted from
		 * this request's start (the clock may pass the deadline while the
		 * sample is printed; an interval is skipped only when the request
		 * itself outlasted it). */
		tools::interval_advance(&clock, began);
		if (!wait_for_next(clock, *scr, terminal, *w))
			break;
	}
	return w->samples ? tools::STATUS_OK : tools::STATUS_FAILURE;
}

} /* namespace */

int watch(const watch_options &opt)
{
	/* A stop signal while the view waits is read from the pipe; inside a
	 * request, which a stalled driver may never end, it ends the view at
	 * once with the terminal put back. */
	if (!tools::stop_catch(true)) {
		fprintf(stderr, "%s: cannot catch signals: %s\n", PROG, strerror(errno));
		return tools::STATUS_FAILURE;
	}
	tools::stop_when_busy(false);
	tools::stop_exit_status(tools::STATUS_FAILURE); /* no sample yet */

	screen scr;
	memset(&scr, 0, sizeof(scr)); /* restored at the end whether started or not */
	bool terminal = !opt.json && screen_start(&scr);
	watcher w;
	memset(&w, 0, sizeof(w));
	int status = run_view(opt, &scr, terminal, &w);
	screen_restore(&scr);
	watcher_free(&w);
	return status;
}

} /* namespace norvis_tool */
