/* Module registry, usage text and the registration size guard. */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "drovik.h"

namespace {

// Exercises the module list through its global head `modulelist`: tests register the fixture's
// three records, then check list order, lookup, removal and the usage text built from them. The
// list links the caller's own records, so the head is cleared in both SetUp and TearDown; left
// alone, it would point into a fixture that no longer exists. The size guard ends the process, so
// that test runs the registration in a forked child.
class Registry : public ::testing::Test {
protected:
	void SetUp() override
	{
		modulelist = nullptr;
		for (int i = 0; i < 3; i++) {
			// The array member has no initialiser, so this gives `next` and the other fields a
			// known null state.
			mods[i] = drovik_module{};
			mods[i].name = names[i];
		}
	}
	void TearDown() override { modulelist = nullptr; }

	/* Names in list order, following `next`, at most 10. */
	static std::string list()
	{
		std::string s;
		int n = 0;
		// The bound of 10 lets a list linked into a cycle end in a wrong text instead of hanging
		// the test.
		for (drovik_module *m = modulelist; m && n < 10; m = m->next, n++)
			s += std::string(m->name) + ",";
		return s;
	}
	void register_all()
	{
		// Array order matters: each record goes to the head, so the finished list reads backwards.
		for (auto &m : mods)
			ASSERT_EQ(drovik_module_register(&m, sizeof(drovik_module)), 0);
	}

	const char *names[3] = {"alpha", "wmi_fw_stats", "gamma"};
	drovik_module mods[3];
};

TEST_F(Registry, NewestFirstAndUsageInListOrder)
{
	register_all();
	EXPECT_EQ(list(), "gamma,wmi_fw_stats,alpha,");
	char cmd[] = "fwstats";
	char *argv[] = {cmd, nullptr};
	testing::internal::CaptureStdout();
	drovik_usage(1, argv);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "========= GENERIC USAGE =================\n"
		  "\tfwstats gamma <ifname> <private args> \n"
		  "\tfwstats wmi_fw_stats <ifname> <private args> \n"
		  "\tfwstats alpha <ifname> <private args> \n"
		  "=========================================\n");
}

TEST_F(Registry, UsageWithoutModulesOrArguments)
{
	char cmd[] = "fwstats";
	char *argv[] = {cmd};
	testing::internal::CaptureStdout();
	drovik_usage(0, argv);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "========= GENERIC USAGE =================\n"
		  "=========================================\n");
	/* A request without arguments has no command name to show. */
	drovik_module_register(&mods[0], sizeof(drovik_module));
	char *none[] = {nullptr};
	testing::internal::CaptureStdout();
	// With a null argv[0] the name is left out, but the tab before it and the space after it stay.
	drovik_usage(0, none);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "========= GENERIC USAGE =================\n"
		  "\t alpha <ifname> <private args> \n"
		  "=========================================\n");
}

TEST_F(Registry, LookupIsExactAndCaseSensitive)
{
	register_all();
	EXPECT_EQ(drovik_module_get("wmi_fw_stats"), &mods[1]);
	EXPECT_EQ(drovik_module_get("WMI_FW_STATS"), nullptr);
	EXPECT_EQ(drovik_module_get("wmi_fw_stat"), nullptr);
	EXPECT_EQ(drovik_module_get(""), nullptr);
	/* The first in list order wins for a name registered twice. */
	drovik_module again{};
	again.name = "alpha";
	ASSERT_EQ(drovik_module_register(&again, sizeof(drovik_module)), 0);
	// `again` sits at the head, before mods[0], so the search meets it first.
	EXPECT_EQ(drovik_module_get("alpha"), &again);
}

TEST_F(Registry, UnregisterMiddleHeadAndMissing)
{
	register_all();
	// Taking out the middle record must relink gamma to alpha; taking out the head below must move
	// `modulelist` itself.
	EXPECT_EQ(drovik_module_unregister(&mods[1]), 0);
	EXPECT_EQ(list(), "gamma,alpha,");
	EXPECT_EQ(drovik_module_unregister(&mods[2]), 0);
	EXPECT_EQ(list(), "alpha,");
	EXPECT_EQ(modulelist, &mods[0]);
	/* The unlinked records keep their links. */
	EXPECT_EQ(mods[1].next, &mods[0]);
	EXPECT_EQ(mods[2].next, &mods[0]);
	/* Not registered any more: refused, list unchanged. */
	EXPECT_EQ(drovik_module_unregister(&mods[1]), -1);
	EXPECT_EQ(list(), "alpha,");
	// Removing the last record leaves a null head, and the repeat then searches an empty list.
	EXPECT_EQ(drovik_module_unregister(&mods[0]), 0);
	EXPECT_EQ(modulelist, nullptr);
	EXPECT_EQ(drovik_module_unregister(&mods[0]), -1);
}

TEST_F(Registry, UnregisterGoesByName)
{
	register_all();
	drovik_module other{};
	other.name = "alpha";
	// `other` was never registered and has its own address; the equal name alone removes mods[0].
	EXPECT_EQ(drovik_module_unregister(&other), 0);
	EXPECT_EQ(list(), "gamma,wmi_fw_stats,");
}

TEST_F(Registry, RegisteringTwiceIsRefused)
{
	register_all();
	// Linking alpha in again at the head would overwrite its `next` with gamma and close a cycle,
	// hence the refusal wherever the record stands.
	for (auto &m : mods)
		EXPECT_LT(drovik_module_register(&m, sizeof(drovik_module)), 0);
	EXPECT_EQ(list(), "gamma,wmi_fw_stats,alpha,");
	EXPECT_LT(drovik_module_register(nullptr, sizeof(drovik_module)), 0);
}

/* Runs `fn` in a child process; its exit status and standard error. */
template <class F> std::pair<int, std::string> in_child(F fn)
{
	int fds[2];
	if (pipe(fds) != 0)
		return {-1, "pipe"};
	// Text still buffered at the fork would exist in both processes and could be written twice if
	// `fn` ends through exit().
	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fds[1], 2);
		close(fds[0]);
		fn();
		// Reached only if `fn` returns, so status 0 means the call came back.
		_exit(0);
	}
	// While the parent holds a write end, read() never reports end of file.
	close(fds[1]);
	std::string err;
	char buf[256];
	// Reading to the end before waiting keeps a child with much output from blocking on a full
	// pipe.
	for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;)
		err.append(buf, static_cast<size_t>(n));
	close(fds[0]);
	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return {-1, err};
	return {WEXITSTATUS(status), err};
}

TEST_F(Registry, RecordOfAnotherSizeEndsTheProcess)
{
	for (uint32_t size : {uint32_t(sizeof(drovik_module) - 4),
			      uint32_t(sizeof(drovik_module) + 4), uint32_t(0)}) {
		auto [status, err] = in_child([&] { drovik_module_register(&mods[0], size); });
		EXPECT_EQ(status, 255) << size;
		EXPECT_EQ(err, "###### ERROR structure size mismatch######\n") << size;
	}
	auto [status, err] =
		in_child([&] { drovik_module_register(&mods[0], sizeof(drovik_module)); });
	EXPECT_EQ(status, 0);
	EXPECT_EQ(err, "");
	// The accepted registration changed only the child's copy of memory.
	EXPECT_EQ(modulelist, nullptr);
}

} /* namespace */
