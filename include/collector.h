/*
 * Host collector framework: the host program's queue into which norvis and
 * drovik hand their requests.
 */
#ifndef COLLECTOR_H
#define COLLECTOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Service function of a library: called once, later, with the request. */
typedef void (*collector_service_fn)(void *request);

/*
 * Hands `request` to the host collector `host`.  The collector calls
 * `service(request)` once, later, on a thread of its own choosing.  The
 * request belongs to the service from then on.  Returns 0 when accepted,
 * a negative code otherwise.  Either way the caller keeps no claim on the
 * request: a collector that refuses it frees it (requests are allocated
 * with calloc), because the library that handed it over does not take it
 * back.
 */
int collector_insert(void *host, void *request, collector_service_fn service);

#ifdef __cplusplus
}
#endif

#endif /* COLLECTOR_H */
