/* uloop stand-in: timer order, re-arming, cancelling, and the signal rules. */
extern "C" {
#include <libubox/uloop.h>
}

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Exercises the timer list, the run loop and the signal handling of uloop in one process.
// Callbacks receive a bare uloop_timeout, so the timer is kept as the first member here and the
// tag is reached by casting back. Fired tags collect in one global vector that the fixture clears
// before each test, and the fixture calls uloop_done afterwards because the loop's state is global
// too.
struct tagged_timer {
	uloop_timeout t{};
	int tag = 0;
};

std::vector<int> fired;

// Valid because t is the first member: both objects start at the same address. Moving it would
// break the cast.
void record_cb(uloop_timeout *t) { fired.push_back(reinterpret_cast<tagged_timer *>(t)->tag); }

void end_cb(uloop_timeout *t)
{
	record_cb(t);
	uloop_end();
}

class UloopTest : public ::testing::Test {
protected:
	void SetUp() override { fired.clear(); }
	void TearDown() override { uloop_done(); }
};

TEST_F(UloopTest, FiresTimersInExpiryOrderAndEqualExpiriesFirstInFirstOut)
{
	ASSERT_EQ(uloop_init(), 0);
	tagged_timer a, b, c, d, last;
	a.tag = 1;
	b.tag = 2;
	c.tag = 3;
	d.tag = 4;
	last.tag = 9;
	for (auto *t : {&a, &b, &c, &d})
		t->t.cb = record_cb;
	last.t.cb = end_cb;
	uloop_timeout_set(&c.t, 30);
	uloop_timeout_set(&a.t, 10);
	uloop_timeout_set(&last.t, 60);
	/* b and d expire at exactly the same time: b was added first. */
	uloop_timeout_set(&b.t, 20);
	// Copying the time and adding directly avoids a second clock reading, which could differ from
	// b's.
	d.t.time = b.t.time;
	ASSERT_EQ(uloop_timeout_add(&d.t), 0);
	EXPECT_EQ(uloop_timeout_add(&d.t), -1) << "already pending";
	EXPECT_EQ(uloop_run(), 0);
	// Delays of 10, 20, 20, 30 and 60 ms belong to tags 1, 2, 4, 3 and 9.
	EXPECT_EQ(fired, (std::vector<int>{1, 2, 4, 3, 9}));
	for (auto *t : {&a, &b, &c, &d, &last})
		EXPECT_FALSE(t->t.pending);
}

int rearm_count;
void rearm_cb(uloop_timeout *t)
{
	EXPECT_FALSE(t->pending) << "un-pended before its callback";
	// Runs at counts 1 and 2 re-arm the timer, and the third ends the loop.
	if (++rearm_count < 3)
		uloop_timeout_set(t, 1);
	else
		uloop_end();
}

TEST_F(UloopTest, CallbackCanRearmItsOwnTimer)
{
	rearm_count = 0;
	uloop_init();
	uloop_timeout t{};
	t.cb = rearm_cb;
	uloop_timeout_set(&t, 0);
	uloop_run();
	EXPECT_EQ(rearm_count, 3);
	EXPECT_FALSE(t.pending);
}

TEST_F(UloopTest, CancelledTimerNeverFiresAndReportsNotPending)
{
	tagged_timer t;
	t.tag = 1;
	t.t.cb = record_cb;
	EXPECT_EQ(uloop_timeout_set(&t.t, 60000), 0) << "works before uloop_init";
	/* Pending: the time left, which never exceeds what was set. */
	EXPECT_GE(uloop_timeout_remaining64(&t.t), 0);
	EXPECT_LE(uloop_timeout_remaining64(&t.t), 60000);
	EXPECT_EQ(uloop_timeout_cancel(&t.t), 0);
	EXPECT_EQ(uloop_timeout_cancel(&t.t), -1);
	EXPECT_EQ(uloop_timeout_remaining64(&t.t), -1);
	uloop_init();
	// A timeout of 0 makes one pass without waiting, which would still run a timer that was due.
	EXPECT_EQ(uloop_run_timeout(0), 0);
	EXPECT_TRUE(fired.empty());
}

TEST_F(UloopTest, SettingAPendingTimerMovesIt)
{
	uloop_init();
	tagged_timer a, b;
	a.tag = 1;
	b.tag = 2;
	a.t.cb = record_cb;
	b.t.cb = end_cb;
	uloop_timeout_set(&a.t, 0);
	uloop_timeout_set(&b.t, 20);
	uloop_timeout_set(&a.t, 40); /* re-armed later than b: b ends the loop first */
	uloop_run();
	EXPECT_EQ(fired, (std::vector<int>{2}));
	EXPECT_TRUE(a.t.pending);
	uloop_done(); /* before the timers go out of scope */
}

TEST_F(UloopTest, EndBeforeRunIsLostAndDueTimersOfTheSamePassStillFire)
{
	uloop_init();
	uloop_end();
	tagged_timer a, b;
	a.tag = 1;
	b.tag = 2;
	a.t.cb = end_cb;
	b.t.cb = record_cb;
	uloop_timeout_set(&a.t, 0);
	// Both are due in the same pass. The first callback ends the loop, but that flag is tested
	// after the due timers have run, so the second fires as well.
	b.t.time = a.t.time;
	uloop_timeout_add(&b.t);
	EXPECT_EQ(uloop_run(), 0);
	EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(UloopTest, RunWithTimeoutMakesOnePass)
{
	uloop_init();
	tagged_timer late;
	late.t.cb = record_cb;
	uloop_timeout_set(&late.t, 60000);
	EXPECT_EQ(uloop_run_timeout(1), 0);
	EXPECT_TRUE(fired.empty());
	EXPECT_TRUE(late.t.pending);
	// TearDown runs after the locals of the test body are gone, so the pending timer is unlinked
	// while it still exists.
	uloop_done();
}

TEST_F(UloopTest, DoneUnpendsTimersWithoutCallingThem)
{
	uloop_init();
	tagged_timer t;
	t.t.cb = record_cb;
	uloop_timeout_set(&t.t, 0);
	uloop_done();
	EXPECT_FALSE(t.t.pending);
	EXPECT_TRUE(fired.empty());
}

// Returns the current handler of sig. sigaction with a null new action reads it without changing
// it.
void (*disposition(int sig))(int)
{
	struct sigaction sa;
	sigaction(sig, nullptr, &sa);
	return sa.sa_handler;
}

void raise_term_cb(uloop_timeout *) { raise(SIGTERM); }

TEST_F(UloopTest, OwnSignalHandlerStopsTheLoopAndIsRestored)
{
	/*
	 * Start from the default dispositions whatever the test runner inherited
	 * (a background job of a non-interactive shell has SIGINT ignored).
	 */
	for (int sig : {SIGTERM, SIGINT, SIGPIPE})
		signal(sig, SIG_DFL);
	uloop_init();
	EXPECT_NE(disposition(SIGTERM), SIG_DFL);
	EXPECT_NE(disposition(SIGINT), SIG_DFL);
	EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
	uloop_timeout t{};
	t.cb = raise_term_cb;
	uloop_timeout_set(&t, 0);
	// raise() runs the handler inside the timer callback; the handler stores the signal number,
	// which becomes the return value, and the loop stops before it waits.
	EXPECT_EQ(uloop_run(), SIGTERM);
	EXPECT_TRUE(uloop_cancelled);
	uloop_done();
	EXPECT_EQ(disposition(SIGTERM), SIG_DFL);
	EXPECT_EQ(disposition(SIGINT), SIG_DFL);
	EXPECT_EQ(disposition(SIGPIPE), SIG_DFL);
}

std::atomic<int> custom_calls;
void custom_term(int)
{
	custom_calls++;
	uloop_cancelled = true;
}

std::atomic<bool> loop_running;
void mark_running_cb(uloop_timeout *) { loop_running = true; }

TEST_F(UloopTest, HandlerInstalledBeforeInitIsKeptAndWakesTheWait)
{
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_handler = custom_term;
	sigaction(SIGTERM, &sa, nullptr);
	// Already ignored before uloop_init, so uloop must neither take SIGPIPE over nor reset it to
	// the default in uloop_done.
	signal(SIGPIPE, SIG_IGN);
	custom_calls = 0;
	loop_running = false;

	uloop_init();
	EXPECT_EQ(disposition(SIGTERM), custom_term);

	uloop_timeout mark{};
	mark.cb = mark_running_cb;
	uloop_timeout_set(&mark, 0);
	pid_t self = getpid();
	std::thread killer([self] {
		sigset_t set;
		sigemptyset(&set);
		sigaddset(&set, SIGTERM);
		// kill() targets the process, and the kernel picks a thread that does not block the
		// signal. Delivery to this thread would not interrupt the loop's wait.
		pthread_sigmask(SIG_BLOCK, &set, nullptr); /* delivered to the loop's thread */
		while (!loop_running)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// custom_term does not write to the wake-up pipe, so the signal has to arrive during the
		// wait itself; the pause lets the loop get there from its callback.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		kill(self, SIGTERM);
	});
	/* No timer is left: only the signal can end this wait. */
	EXPECT_EQ(uloop_run(), 0) << "not uloop's own handler";
	killer.join();
	EXPECT_EQ(custom_calls, 1);
	uloop_done();
	EXPECT_EQ(disposition(SIGTERM), custom_term);
	EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
	signal(SIGTERM, SIG_DFL);
	signal(SIGPIPE, SIG_DFL);
}

} /* namespace */
