/*
 * UCI stand-in out of memory: each allocation of a context and of a load
 * fails in turn, through the shared allocation interposer.  The call ends
 * with UCI_ERR_MEM (or no context), the context stays usable, and nothing
 * is left allocated once the context is freed.
 */
#if __has_include("allocfail.hpp") /* built only with the interposer */
#include "allocfail.hpp"

#include <uci.h>

#include "standin_test_util.h"

#include <string>

namespace {

class UciAllocFail : public ::testing::Test {
protected:
	temp_dir dir;

	void SetUp() override
	{
		if (!allocfail::active())
			GTEST_SKIP() << "calloc of this executable is another interposer's";
		/*
		 * Sections, options, a list, a long word, an anonymous section and
		 * a merged one.
		 */
		dir.write("wireless",
			  "config wifi-device 'radio0'\n option zurarq 'x'\n"
			  "config wifi-iface\n option mode 'sta'\n"
			  "config wifi-iface 'sta0'\n option ifname '" +
				  std::string(300, 'n') +
				  "'\n list maclist 'aa'\n list maclist 'bb'\n"
				  "config wifi-device 'radio0'\n option channel '36'\n");
	}
	void TearDown() override { allocfail::disarm(); }

	/* Counts only the stand-in library's own calls. */
	static void only_uci()
	{
		ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&uci_load)));
	}
};

TEST_F(UciAllocFail, EachAllocationOfAContextAndALoad)
{
	unsigned long n = 1;
	bool loaded_once = false;
	for (;; n++) {
		SCOPED_TRACE(n);
		allocfail::Guard guard;
		ASSERT_NO_FATAL_FAILURE(only_uci());
		allocfail::fail_nth(n);
		uci_context *ctx = uci_alloc_context();
		int rc = -1;
		uci_package *pkg = nullptr;
		const std::string old_dir = ctx ? ctx->confdir : "";
		int dir_rc = ctx ? uci_set_confdir(ctx, dir.path().c_str()) : -1;
		if (dir_rc == UCI_OK)
			rc = uci_load(ctx, "wireless", &pkg);
		unsigned long failed = allocfail::failures();
		allocfail::disarm();
		if (!ctx) {
			EXPECT_EQ(failed, 1u) << "no context only for lack of memory";
		} else if (dir_rc != UCI_OK) {
			EXPECT_EQ(dir_rc, UCI_ERR_MEM);
			EXPECT_EQ(failed, 1u);
			EXPECT_EQ(ctx->confdir, old_dir) << "the old directory is kept";
		} else if (failed == 0) {
			EXPECT_EQ(rc, UCI_OK);
			ASSERT_NE(pkg, nullptr);
			loaded_once = true;
		} else {
			/* Never a success with a value cut short where memory ran out. */
			EXPECT_EQ(rc, UCI_ERR_MEM);
			EXPECT_EQ(ctx->err, UCI_ERR_MEM);
			EXPECT_EQ(pkg, nullptr) << "package pointer untouched";
			EXPECT_EQ(ctx->root.next, &ctx->root) << "nothing linked";
			/* The same context loads the package once memory is back. */
			EXPECT_EQ(uci_load(ctx, "wireless", &pkg), UCI_OK);
		}
		uci_free_context(ctx);
		EXPECT_EQ(allocfail::live(), 0u) << "blocks left after uci_free_context";
		EXPECT_FALSE(allocfail::lsan_leaks());
		if (failed == 0)
			break;
	}
	EXPECT_TRUE(loaded_once);
	/*
	 * The context, the directory set, the package, the file, and one block
	 * for each of the 3 sections, 5 options and 2 list items: 14 calls (one
	 * more for a directory taken from the environment) failed in turn.
	 */
	EXPECT_GE(n - 1, 14u);
}

} /* namespace */
#endif
