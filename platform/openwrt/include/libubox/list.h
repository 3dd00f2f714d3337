/*
 * Stand-in for libubox's intrusive circular list (the subset uloop needs).
 * A list_head is both the sentinel of a list and the link of each entry.
 */
#ifndef LIBUBOX_LIST_H
#define LIBUBOX_LIST_H

#include <stdbool.h>
#include <stddef.h>

/* unused: a file may include this without calling every helper. */
#define LIST_INLINE static inline __attribute__((unused))

struct list_head {
	struct list_head *next;
	struct list_head *prev;
};

#ifndef container_of
#define container_of(ptr, type, member) ((type *)(void *)((char *)(ptr)-offsetof(type, member)))
#endif

#define LIST_HEAD_INIT(name)     \
	{                        \
		&(name), &(name) \
	}
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)

LIST_INLINE void INIT_LIST_HEAD(struct list_head *list)
{
	list->next = list;
	list->prev = list;
}

LIST_INLINE bool list_empty(const struct list_head *head) { return head->next == head; }

LIST_INLINE void _list_insert(struct list_head *_new, struct list_head *prev,
			      struct list_head *next)
{
	next->prev = _new;
	_new->next = next;
	_new->prev = prev;
	prev->next = _new;
}

/* Inserts after head. */
LIST_INLINE void list_add(struct list_head *_new, struct list_head *head)
{
	_list_insert(_new, head, head->next);
}

/* Inserts before head, that is at the end of the list. */
LIST_INLINE void list_add_tail(struct list_head *_new, struct list_head *head)
{
	_list_insert(_new, head->prev, head);
}

LIST_INLINE void list_del(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	entry->prev->next = entry->next;
	entry->next = entry->prev = NULL;
}

#define list_entry(ptr, type, field) container_of(ptr, type, field)
#define list_first_entry(ptr, type, field) list_entry((ptr)->next, type, field)

#define list_for_each(p, head) for (p = (head)->next; p != (head); p = p->next)

#define list_for_each_safe(p, n, head) \
	for (p = (head)->next, n = p->next; p != (head); p = n, n = p->next)

#endif
