/*
 * Reference host collector: a FIFO of (request, service) pairs served by one
 * worker thread, or served on the spot in synchronous mode.
 */
#include "collector_host.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#define COLLECTOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct item {
	item *next;
	void *request;
	collector_service_fn service;
};

} /* namespace */

struct collector {
	int synchronous;
	pthread_mutex_t lock;
	pthread_cond_t work; /* an item was queued, or stop */
	pthread_cond_t idle; /* the queue emptied and no service runs */
	item *head;
	item *tail;
	bool serving;
	bool stop;
	bool exited;
	pthread_t worker;
};

namespace {

/* The collector whose worker this thread is (null on other threads). */
thread_local const collector *t_worker_of;

bool on_worker(const collector *c) { return t_worker_of == c; }

void *worker_main(void *arg)
{
	auto *c = static_cast<collector *>(arg);
	t_worker_of = c;
	pthread_mutex_lock(&c->lock);
	for (;;) {
		while (!c->head && !c->stop)
			pthread_cond_wait(&c->work, &c->lock);
		if (!c->head)
			break; /* stopping and nothing left */
		item *it = c->head;
		c->head = it->next;
		if (!c->head)
			c->tail = nullptr;
		c->serving = true;
		pthread_mutex_unlock(&c->lock);
		it->service(it->request);
		free(it);
		pthread_mutex_lock(&c->lock);
		c->serving = false;
		if (!c->head)
			pthread_cond_broadcast(&c->idle);
	}
	c->exited = true;
	pthread_mutex_unlock(&c->lock);
	return nullptr;
}

} /* namespace */

COLLECTOR_EXPORT struct collector *collector_create(int synchronous)
{
	auto *c = static_cast<collector *>(calloc(1, sizeof(collector)));
	if (!c)
		return nullptr;
	c->synchronous = synchronous;
	if (synchronous)
		return c;
	pthread_mutex_init(&c->lock, nullptr);
	pthread_cond_init(&c->work, nullptr);
	pthread_cond_init(&c->idle, nullptr);
	if (pthread_create(&c->worker, nullptr, worker_main, c) != 0) {
		pthread_cond_destroy(&c->idle);
		pthread_cond_destroy(&c->work);
		pthread_mutex_destroy(&c->lock);
		free(c);
		return nullptr;
	}
	return c;
}

namespace {

/* Appends `it` to the queue and wakes the worker; false once the worker has exited. */
bool enqueue(collector *c, item *it)
{
	pthread_mutex_lock(&c->lock);
	if (c->exited) {
		pthread_mutex_unlock(&c->lock);
		return false;
	}
	if (c->tail)
		c->tail->next = it;
	else
		c->head = it;
	c->tail = it;
	pthread_cond_signal(&c->work);
	pthread_mutex_unlock(&c->lock);
	return true;
}

} /* namespace */

COLLECTOR_EXPORT int collector_insert(void *host, void *request, collector_service_fn service)
{
	/* The request is the collector's from here on, accepted or not: a
	 * refused one is freed, since its library does not take it back. */
	if (!host || !service) {
		free(request);
		return -EINVAL;
	}
	auto *c = static_cast<collector *>(host);
	if (c->synchronous) {
		service(request);
		return 0;
	}
	auto *it = static_cast<item *>(calloc(1, sizeof(item)));
	if (!it) {
		free(request);
		return -ENOMEM;
	}
	it->request = request;
	it->service = service;
	if (!enqueue(c, it)) {
		free(it);
		free(request);
		return -ESHUTDOWN;
	}
	return 0;
}

COLLECTOR_EXPORT void collector_drain(struct collector *c)
{
	if (!c || c->synchronous || on_worker(c))
		return;
	pthread_mutex_lock(&c->lock);
	while (c->head || c->serving)
		pthread_cond_wait(&c->idle, &c->lock);
	pthread_mutex_unlock(&c->lock);
}

COLLECTOR_EXPORT void collector_destroy(struct collector *c)
{
	if (!c || on_worker(c))
		return;
	if (!c->synchronous) {
		pthread_mutex_lock(&c->lock);
		c->stop = true;
		pthread_cond_signal(&c->work);
		pthread_mutex_unlock(&c->lock);
		/* The worker serves what is queued, then exits. */
		pthread_join(c->worker, nullptr);
		pthread_cond_destroy(&c->idle);
		pthread_cond_destroy(&c->work);
		pthread_mutex_destroy(&c->lock);
	}
	free(c);
}
