/*
 * The tools' own collector, for libnorvis and libdrovik: the library hands
 * each request to the host's collector_insert (defined with this class and
 * exported by the program), and the program runs the library's service on
 * its own thread once the library call has returned.  One request at a
 * time, so a short queue is enough.
 */
#ifndef TOOLS_COLLECTOR_HPP
#define TOOLS_COLLECTOR_HPP

#include <stddef.h>

#include "collector.h"

namespace tools {

class collector_queue {
public:
	collector_queue() = default;
	collector_queue(const collector_queue &) = delete;
	collector_queue &operator=(const collector_queue &) = delete;
	/* Requests never run are freed (the collector owns them). */
	~collector_queue();

	/* Queues `request`: 0, or -EBUSY (-16) when the queue is full (the
	 * request is freed then). */
	int insert(void *request, collector_service_fn service);
	/* Runs the queued services, in order, on the calling thread. */
	void run();

private:
	static constexpr size_t QUEUE_MAX = 4;
	struct entry {
		void *request;
		collector_service_fn service;
	};
	entry queue_[QUEUE_MAX] = {};
	size_t count_ = 0;
};

} /* namespace tools */

#endif /* TOOLS_COLLECTOR_HPP */
