/*
 * A host that loads both statistics libraries that export `sock_ctx`: each
 * library's own uses must reach its own object, whichever library the
 * global symbol lookup finds first.  (norvis reaches its object through a
 * hidden alias, without any relocation; the versions of the two export maps
 * differ as well.)
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include "collector_host.h"
#include "norvis.h"
#include "simrouter.hpp"
#include "wifi_channel.h"

namespace {

TEST(TwoLibraries, NorvisUsesItsOwnSocketContext)
{
	/* marlet first: the global lookup of sock_ctx now finds marlet's object. */
	void *marlet = dlopen(MARLET_SO, RTLD_NOW | RTLD_GLOBAL);
	ASSERT_NE(marlet, nullptr) << dlerror();
	void *norvis = dlopen(NORVIS_SO, RTLD_NOW | RTLD_GLOBAL);
	ASSERT_NE(norvis, nullptr) << dlerror();

	auto *m_ctx = static_cast<wifi_socket_context *>(dlsym(marlet, "sock_ctx"));
	auto *n_ctx = static_cast<wifi_socket_context *>(dlsym(norvis, "sock_ctx"));
	ASSERT_NE(m_ctx, nullptr);
	ASSERT_NE(n_ctx, nullptr);
	ASSERT_NE(m_ctx, n_ctx);
	EXPECT_EQ(dlsym(RTLD_DEFAULT, "sock_ctx"), m_ctx);

	auto get = reinterpret_cast<int (*)(void *, norvis_config *)>(dlsym(norvis, "norvis_get"));
	auto destroy = reinterpret_cast<void (*)(stats_hdr *)>(dlsym(norvis, "norvis_destroy"));
	ASSERT_NE(get, nullptr);
	ASSERT_NE(destroy, nullptr);

	sim::Router &r = sim::Router::get();
	r.reset();
	r.add_radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}).results[220] = 3;

	memset(m_ctx, 0xA5, sizeof *m_ctx);
	collector *c = collector_create(1);
	ASSERT_NE(c, nullptr);
	stats_hdr *result = nullptr;
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	cfg.cb_ctx = &result;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
		*static_cast<stats_hdr **>(ctx) = res;
	};
	ASSERT_EQ(get(c, &cfg), 0);
	ASSERT_NE(result, nullptr);
	EXPECT_NE(result->child, nullptr); /* the radio was found through norvis's own context */

	/* norvis set its own mode flag; marlet's object is untouched. */
	EXPECT_EQ(n_ctx->mode, 1);
	std::vector<uint8_t> sentinel(sizeof *m_ctx, 0xA5);
	EXPECT_EQ(memcmp(m_ctx, sentinel.data(), sizeof *m_ctx), 0);

	destroy(result);
	collector_destroy(c);
	memset(m_ctx, 0, sizeof *m_ctx);
	r.reset();
	dlclose(norvis);
	dlclose(marlet);
}

} /* namespace */
