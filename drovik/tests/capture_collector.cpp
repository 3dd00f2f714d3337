/*
 * Defines the test executable's own collector_insert, which records the call in one shared Capture
 * while that is switched on and otherwise forwards it.
 */
#include "capture_collector.hpp"

#include <dlfcn.h>

namespace dt {
Capture &capture()
{
	static Capture c;
	return c;
}
} /* namespace dt */

extern "C" __attribute__((visibility("default"))) int collector_insert(void *host, void *request,
								       collector_service_fn service)
{
	dt::Capture &c = dt::capture();
	if (c.on) {
		c.host = host;
		c.request = request;
		c.service = service;
		return c.ret;
	}
	using insert_fn = int (*)(void *, void *, collector_service_fn);
	// RTLD_NEXT looks past this definition; a plain lookup could find this function again and
	// recurse.
	static insert_fn real = reinterpret_cast<insert_fn>(dlsym(RTLD_NEXT, "collector_insert"));
	return real(host, request, service);
}
