/*
 * The test executable's collector_insert: hands requests to the reference
 * collector, or, while capturing, keeps the request and the service and
 * returns a chosen result.
 */
#ifndef DROVIK_CAPTURE_COLLECTOR_HPP
#define DROVIK_CAPTURE_COLLECTOR_HPP

#include "collector.h"

namespace dt {

struct Capture {
	bool on = false;
	int ret = 0;
	void *host = nullptr;
	void *request = nullptr;
	collector_service_fn service = nullptr;
};
Capture &capture();

} /* namespace dt */

#endif /* DROVIK_CAPTURE_COLLECTOR_HPP */
