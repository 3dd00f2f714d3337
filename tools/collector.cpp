/*
 * The programs that go on the router are the hosts of libnorvis and
 * libdrovik themselves: no collector framework runs there.
 */
#include <errno.h>
#include <stdlib.h>

#include "collector.h"
#include "collector.hpp"

namespace tools {

void collector_queue::run()
{
	/* A service may hand over another request; it runs in turn. */
	for (size_t i = 0; i < count_; ++i)
		queue_[i].service(queue_[i].request);
	count_ = 0;
}

collector_queue::~collector_queue()
{
	for (size_t i = 0; i < count_; ++i)
		free(queue_[i].request);
}

int collector_queue::insert(void *request, collector_service_fn service)
{
	if (count_ == QUEUE_MAX || !service) {
		free(request);
		return -EBUSY;
	}
	queue_[count_++] = {request, service};
	return 0;
}

} /* namespace tools */

/* The library finds it in the program (which exports it). */
extern "C" __attribute__((visibility("default"))) int collector_insert(void *host, void *request,
								       collector_service_fn service)
{
	if (!host) {
		free(request);
		return -EINVAL;
	}
	return static_cast<tools::collector_queue *>(host)->insert(request, service);
}
