/* Stand-in for libubox's uloop: timers, cancellation and signals. */
#include <libubox/uloop.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Runs callbacks from a list of one-shot timers and sleeps in epoll_wait between them. uloop_init
   sets up the epoll set, a non-blocking wake-up pipe and the signal handlers; uloop_run_timeout
   then repeats due timers, child reaping and the wait, and uloop_done undoes the setup. The
   handlers set a flag and write to the pipe, so a signal that lands between the flag test and the
   wait still ends that wait. Timers are the caller's own memory, linked in place, and must outlive
   their pending state. */
bool uloop_cancelled;
bool uloop_handle_sigchld = true;

/* Sorted by expiry, soonest first: process_timeouts and next_timeout rely on this by looking at
   the head alone. */
static LIST_HEAD(timeouts);
static int poll_fd = -1;
static int waker_pipe[2] = {-1, -1};
static volatile sig_atomic_t uloop_status;
static volatile sig_atomic_t do_sigchld;

static struct sigaction old_sigint, old_sigterm, old_sigchld, old_sigpipe;
static bool took_sigint, took_sigterm, took_sigchld, took_sigpipe;

static void uloop_gettime(struct timeval *tv)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	tv->tv_sec = ts.tv_sec;
	tv->tv_usec = ts.tv_nsec / 1000;
}

static int64_t tv_diff(const struct timeval *a, const struct timeval *b)
{
	/* Milliseconds from b to a. With a at 5 s 200000 us and b at 3 s 900000 us, 2000 + (-700)
	   gives 1300. */
	return (int64_t)(a->tv_sec - b->tv_sec) * 1000 + (a->tv_usec - b->tv_usec) / 1000;
}

static void waker_write(void)
{
	/* Runs inside signal handlers, so errno is put back for the interrupted code. A full pipe ends
	   the loop with EAGAIN; the bytes already in it are enough to wake the wait. */
	int saved = errno;
	ssize_t r;

	do
		r = write(waker_pipe[1], "w", 1);
	while (r < 0 && errno == EINTR);
	errno = saved;
}

static void waker_drain(void)
{
	char buf[16];

	/* Ends when the non-blocking pipe is empty; bytes left behind would make the next epoll_wait
	   return at once. */
	while (read(waker_pipe[0], buf, sizeof(buf)) > 0)
		;
}

static void uloop_handle_sigint(int signo)
{
	uloop_status = signo;
	uloop_cancelled = true;
	waker_write();
}

static void uloop_sigchld(int signo)
{
	(void)signo;
	do_sigchld = 1;
	waker_write();
}

/* Takes the signal only if nobody has set a disposition for it yet. */
static void install_handler(int signum, void (*handler)(int), struct sigaction *old, bool *took)
{
	struct sigaction s;

	sigaction(signum, NULL, &s);
	if (s.sa_handler != SIG_DFL)
		return;
	*old = s;
	memset(&s, 0, sizeof(s));
	sigemptyset(&s.sa_mask);
	s.sa_handler = handler;
	s.sa_flags = 0;
	sigaction(signum, &s, NULL);
	*took = true;
}

/* Puts the old disposition back only if ours is still installed. */
static void restore_handler(int signum, void (*handler)(int), struct sigaction *old, bool *took)
{
	struct sigaction s;

	if (!*took)
		return;
	*took = false;
	sigaction(signum, NULL, &s);
	if (s.sa_handler == handler)
		sigaction(signum, old, NULL);
}

int uloop_init(void)
{
	struct epoll_event ev;

	if (poll_fd >= 0)
		return 0;
	poll_fd = epoll_create1(EPOLL_CLOEXEC);
	if (poll_fd < 0)
		return -1;
	if (pipe2(waker_pipe, O_CLOEXEC | O_NONBLOCK) < 0) {
		close(poll_fd);
		poll_fd = -1;
		return -1;
	}
	memset(&ev, 0, sizeof(ev));
	ev.events = EPOLLIN;
	ev.data.fd = waker_pipe[0];
	epoll_ctl(poll_fd, EPOLL_CTL_ADD, waker_pipe[0], &ev);

	install_handler(SIGINT, uloop_handle_sigint, &old_sigint, &took_sigint);
	install_handler(SIGTERM, uloop_handle_sigint, &old_sigterm, &took_sigterm);
	if (uloop_handle_sigchld)
		install_handler(SIGCHLD, uloop_sigchld, &old_sigchld, &took_sigchld);
	install_handler(SIGPIPE, SIG_IGN, &old_sigpipe, &took_sigpipe);
	return 0;
}

void uloop_done(void)
{
	/* Handlers go first, because ours write to the pipe that is closed below. */
	restore_handler(SIGINT, uloop_handle_sigint, &old_sigint, &took_sigint);
	restore_handler(SIGTERM, uloop_handle_sigint, &old_sigterm, &took_sigterm);
	restore_handler(SIGCHLD, uloop_sigchld, &old_sigchld, &took_sigchld);
	restore_handler(SIGPIPE, SIG_IGN, &old_sigpipe, &took_sigpipe);

	if (poll_fd >= 0) {
		close(poll_fd);
		poll_fd = -1;
	}
	if (waker_pipe[0] >= 0) {
		close(waker_pipe[0]);
		close(waker_pipe[1]);
		waker_pipe[0] = waker_pipe[1] = -1;
	}
	while (!list_empty(&timeouts)) {
		struct uloop_timeout *t = list_first_entry(&timeouts, struct uloop_timeout, list);
		uloop_timeout_cancel(t);
	}
}

int uloop_timeout_add(struct uloop_timeout *timeout)
{
	struct list_head *h;

	if (timeout->pending)
		return -1;
	/* After every timer that expires at the same time or earlier. */
	list_for_each(h, &timeouts)
	{
		struct uloop_timeout *t = list_entry(h, struct uloop_timeout, list);
		if (tv_diff(&t->time, &timeout->time) > 0)
			break;
	}
	/* Inserts before h. Without a break h is the list head itself, so the timer goes last, or
	   first into an empty list. */
	list_add_tail(&timeout->list, h);
	timeout->pending = true;
	return 0;
}

int uloop_timeout_set(struct uloop_timeout *timeout, int msecs)
{
	struct timeval *time = &timeout->time;

	if (timeout->pending)
		uloop_timeout_cancel(timeout);
	uloop_gettime(time);
	time->tv_sec += msecs / 1000;
	/* The remainder keeps the sign of msecs, so one carry or borrow is enough: 10.7 s plus 1500 ms
	   is 11 s + 1200000 us, carried to 12.2 s; 10.2 s minus 1500 ms is 9 s - 300000 us, borrowed
	   to 8.7 s. */
	time->tv_usec += (msecs % 1000) * 1000;
	if (time->tv_usec >= 1000000) {
		time->tv_sec++;
		time->tv_usec -= 1000000;
	} else if (time->tv_usec < 0) {
		time->tv_sec--;
		time->tv_usec += 1000000;
	}
	return uloop_timeout_add(timeout);
}

int uloop_timeout_cancel(struct uloop_timeout *timeout)
{
	if (!timeout->pending)
		return -1;
	list_del(&timeout->list);
	timeout->pending = false;
	return 0;
}

int64_t uloop_timeout_remaining64(struct uloop_timeout *timeout)
{
	struct timeval now;

	if (!timeout->pending)
		return -1;
	uloop_gettime(&now);
	return tv_diff(&timeout->time, &now);
}

static void process_timeouts(void)
{
	struct timeval now;

	/* Read once per pass, so a callback that re-arms its timer 1 ms or more ahead waits for a
	   later pass. */
	uloop_gettime(&now);
	while (!list_empty(&timeouts)) {
		struct uloop_timeout *t = list_first_entry(&timeouts, struct uloop_timeout, list);
		if (tv_diff(&t->time, &now) > 0)
			break;
		/* Unlinked before the callback, which may therefore re-arm it. t is not touched
		   afterwards. */
		uloop_timeout_cancel(t);
		if (t->cb)
			t->cb(t);
	}
}

static int next_timeout(void)
{
	struct timeval now;
	struct uloop_timeout *t;
	int64_t diff;

	if (list_empty(&timeouts))
		return -1;
	uloop_gettime(&now);
	t = list_first_entry(&timeouts, struct uloop_timeout, list);
	diff = tv_diff(&t->time, &now);
	if (diff < 0)
		return 0;
	if (diff > INT32_MAX)
		return INT32_MAX;
	return (int)diff;
}

static void reap_children(void)
{
	/* Cleared before reaping, so a child that exits after the last waitpid sets it again for the
	   next pass. */
	do_sigchld = 0;
	while (waitpid(-1, NULL, WNOHANG) > 0)
		;
}

static void run_events(int timeout)
{
	struct epoll_event events[4];
	int n, i;

	if (poll_fd < 0) {
		/* Without uloop_init there is nothing to wait on but time. */
		if (timeout > 0) {
			struct timespec ts = {timeout / 1000, (timeout % 1000) * 1000000L};
			nanosleep(&ts, NULL);
		}
		return;
	}
	n = epoll_wait(poll_fd, events, 4, timeout);
	for (i = 0; i < n; i++)
		if (events[i].data.fd == waker_pipe[0])
			waker_drain();
}

int uloop_run_timeout(int timeout)
{
	int next_time;

	uloop_status = 0;
	uloop_cancelled = false;
	do {
		process_timeouts();
		if (do_sigchld)
			reap_children();
		if (uloop_cancelled)
			break;
		next_time = next_timeout();
		/* Takes the shorter wait; a next_time of -1 means no timer is pending. A non-negative
		   timeout also ends the loop after this pass, leaving timers that expire during the wait
		   pending. */
		if (timeout >= 0 && (next_time < 0 || timeout < next_time))
			next_time = timeout;
		run_events(next_time);
	} while (!uloop_cancelled && timeout < 0);
	return uloop_status;
}
