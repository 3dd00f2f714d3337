/*
 * Reference host collector: the queue into which norvis and drovik hand
 * their requests (collector_insert, include/collector.h), for host programs
 * and tests.
 */
#ifndef COLLECTOR_HOST_H
#define COLLECTOR_HOST_H

#include "collector.h"

#ifdef __cplusplus
extern "C" {
#endif

struct collector;

/*
 * Creates a collector.  `synchronous` zero: collector_insert() queues the
 * request and one worker thread calls the services later, one at a time,
 * in submission order.  Non-zero: collector_insert() calls the service
 * itself before it returns.  NULL when out of resources.
 *
 * The collector is passed to collector_insert() as its `host`.  It never
 * frees a request: each belongs to its service.
 */
struct collector *collector_create(int synchronous);

/*
 * Waits until the queue is empty and the last service has returned.  Must
 * not be called from a service (it returns at once there).
 */
void collector_drain(struct collector *c);

/*
 * Drains, stops the worker and frees the collector.  Requests inserted
 * meanwhile (also from services) are still served.  Not from a service.
 */
void collector_destroy(struct collector *c);

#ifdef __cplusplus
}
#endif

#endif /* COLLECTOR_HOST_H */
