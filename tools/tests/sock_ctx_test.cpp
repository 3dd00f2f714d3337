/*
 * A host that links both libnorvis and libmarlet: each library exports a
 * `sock_ctx`, and each library's own requests must set up its own object,
 * never the other library's.
 *
 * The test executable interposes init_socket_context() to see which object
 * each request hands to the channel; it never refers to `sock_ctx` itself
 * (a reference from the executable would bring in a copy of its own).
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "collector_host.h"
#include "marlet.h"
#include "norvis.h"
#include "simrouter.hpp"

namespace {

struct InitCall {
	const void *ctx;
	int cmd_id;
	int event_id;
};
std::vector<InitCall> g_inits;

} /* namespace */

/* Exported from the executable (the tree builds with hidden visibility). */
extern "C" __attribute__((visibility("default"))) int
init_socket_context(struct wifi_socket_context *sc, int cmd_sock_id, int event_sock_id)
{
	using Fn = int (*)(struct wifi_socket_context *, int, int);
	static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "init_socket_context"));
	g_inits.push_back({sc, cmd_sock_id, event_sock_id});
	return next(sc, cmd_sock_id, event_sock_id);
}

namespace {

/* The `sock_ctx` that library `soname` defines itself. */
const wifi_socket_context *own_sock_ctx(const char *soname)
{
	void *h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
	EXPECT_NE(h, nullptr) << soname << " is not loaded";
	if (!h)
		return nullptr;
	auto *p = static_cast<const wifi_socket_context *>(dlsym(h, "sock_ctx"));
	dlclose(h);
	return p;
}

void drop_result(stats_hdr *result)
{
	if (result)
		norvis_destroy(result);
}

TEST(SockCtx, EachLibraryInitialisesItsOwnContext)
{
	sim::Router &r = sim::Router::get();
	r.reset();
	r.add_radio("wifi0", {0x0a, 0x5a, 0x7f, 0x00, 0x00, 0x01});
	r.add_soc("soc0", {"wifi0"});
	g_inits.clear();

	collector *coll = collector_create(1);
	ASSERT_NE(coll, nullptr);
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.level = STATS_LEVEL_AP;
	cfg.result_cb = drop_result;
	ASSERT_EQ(norvis_get(coll, &cfg), 0);
	collector_destroy(coll);

	marlet_reply_buffer reply{};
	marlet_request req;
	memset(&req, 0, sizeof(req));
	req.level = STATS_LVL_BASIC;
	req.obj = STATS_OBJ_RADIO;
	req.stats_type = STATS_TYPE_DATA;
	memcpy(req.ifname, "wifi0", 5);
	req.feat_flags = 0x3;
	req.reply = &reply;
	(void)marlet_request_handle(&req); /* the device answers no statistics command */
	marlet_free_reply_buffer(&req);

	const wifi_socket_context *norvis_ctx = own_sock_ctx(NORVIS_SONAME);
	const wifi_socket_context *marlet_ctx = own_sock_ctx(MARLET_SONAME);
	ASSERT_NE(norvis_ctx, nullptr);
	ASSERT_NE(marlet_ctx, nullptr);
	ASSERT_NE(norvis_ctx, marlet_ctx);

	ASSERT_EQ(g_inits.size(), 2u);
	EXPECT_EQ(g_inits[0].ctx, norvis_ctx);
	EXPECT_EQ(g_inits[0].cmd_id, 779);
	EXPECT_EQ(g_inits[0].event_id, 781);
	EXPECT_EQ(g_inits[1].ctx, marlet_ctx);
	EXPECT_EQ(g_inits[1].cmd_id, 777);
	EXPECT_EQ(g_inits[1].event_id, 778);

	/* The identifiers stay in each object after its request: marlet's
	 * request left norvis's context as norvis set it. */
	EXPECT_EQ(norvis_ctx->cmd_ctx.cmd_sock_id, 779);
	EXPECT_EQ(norvis_ctx->cmd_ctx.event_sock_id, 781);
	EXPECT_EQ(marlet_ctx->cmd_ctx.cmd_sock_id, 777);
	EXPECT_EQ(marlet_ctx->cmd_ctx.event_sock_id, 778);
}

} /* namespace */
