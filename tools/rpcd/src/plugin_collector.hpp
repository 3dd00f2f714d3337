/* The plugin's own collector: requests queued, their services run later. */
#ifndef PLUGIN_COLLECTOR_HPP
#define PLUGIN_COLLECTOR_HPP

#include <stddef.h>

#include "collector.h"

namespace wifi_stats {

class plugin_collector {
public:
	plugin_collector() = default;
	plugin_collector(const plugin_collector &) = delete;
	plugin_collector &operator=(const plugin_collector &) = delete;
	/* Requests never run are freed (the collector owns them). */
	~plugin_collector();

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

} /* namespace wifi_stats */

#endif /* PLUGIN_COLLECTOR_HPP */
