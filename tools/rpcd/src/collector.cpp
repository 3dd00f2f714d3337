/*
 * The plugin is the host of libnorvis: the library hands each request to
 * the host's collector_insert, and the plugin runs the library's service on
 * its own thread once norvis_get has returned.  One run of the plugin makes
 * one request, so a short queue is enough.
 */
#include <errno.h>
#include <stdlib.h>

#include "collector.h"
#include "plugin_collector.hpp"

namespace wifi_stats {

void plugin_collector::run()
{
	/* A service may hand over another request; it runs in turn. */
	for (size_t i = 0; i < count_; ++i)
		queue_[i].service(queue_[i].request);
	count_ = 0;
}

plugin_collector::~plugin_collector()
{
	for (size_t i = 0; i < count_; ++i)
		free(queue_[i].request);
}

int plugin_collector::insert(void *request, collector_service_fn service)
{
	if (count_ == QUEUE_MAX || !service) {
		free(request);
		return -EBUSY;
	}
	queue_[count_++] = {request, service};
	return 0;
}

} /* namespace wifi_stats */

/* The library finds it in the program (which exports it). */
extern "C" __attribute__((visibility("default"))) int collector_insert(void *host, void *request,
								       collector_service_fn service)
{
	if (!host) {
		free(request);
		return -EINVAL;
	}
	return static_cast<wifi_stats::plugin_collector *>(host)->insert(request, service);
}
