/*
 * Stand-in for libuci: loading configuration packages from files and
 * walking their sections and options.  Self-contained (no generated
 * configuration header).  Deltas and the override directory are not
 * supported.
 *
 * The default configuration directory is UCI_CONFDIR; the stand-in takes
 * the environment variable UCI_CONFDIR instead when it holds an absolute
 * path, so that tests and demos can point programs at their own files.
 */
#ifndef UCI_H
#define UCI_H

#include <stdbool.h>
#include <stddef.h>

/* unused: a file may include this without calling every helper. */
#define UCI_INLINE static inline __attribute__((unused))

#ifdef __cplusplus
extern "C" {
#endif

#define UCI_CONFDIR "/etc/config"
#define UCI_SAVEDIR "/tmp/.uci"

enum {
	UCI_OK = 0,
	UCI_ERR_MEM,
	UCI_ERR_INVAL,
	UCI_ERR_NOTFOUND,
	UCI_ERR_IO,
	UCI_ERR_PARSE,
	UCI_ERR_DUPLICATE,
	UCI_ERR_UNKNOWN,
	UCI_ERR_LAST
};

enum uci_type {
	UCI_TYPE_UNSPEC = 0,
	UCI_TYPE_DELTA = 1,
	UCI_TYPE_PACKAGE = 2,
	UCI_TYPE_SECTION = 3,
	UCI_TYPE_OPTION = 4,
	UCI_TYPE_PATH = 5,
	UCI_TYPE_BACKEND = 6,
	UCI_TYPE_ITEM = 7,
	UCI_TYPE_HOOK = 8
};

enum uci_option_type { UCI_TYPE_STRING = 0, UCI_TYPE_LIST = 1 };

enum uci_flags {
	UCI_FLAG_STRICT = (1 << 0),
	UCI_FLAG_PERROR = (1 << 1),
	UCI_FLAG_EXPORT_NAME = (1 << 2),
	UCI_FLAG_SAVED_DELTA = (1 << 3)
};

/* Circular list with a sentinel head. */
struct uci_list {
	struct uci_list *next;
	struct uci_list *prev;
};

struct uci_element {
	struct uci_list list;
	enum uci_type type;
	char *name;
};

struct uci_context {
	struct uci_list root; /* loaded packages */
	enum uci_flags flags;
	char *confdir;
	char *savedir;
	int err;
};

struct uci_package {
	struct uci_element e;
	struct uci_list sections;
	struct uci_context *ctx;
	bool has_delta;
	char *path;
	int n_section; /* private: sections created so far */
};

struct uci_section {
	struct uci_element e;
	struct uci_list options;
	struct uci_package *package;
	bool anonymous;
	char *type;
};

struct uci_option {
	struct uci_element e;
	struct uci_section *section;
	enum uci_option_type type;
	union {
		struct uci_list list; /* UCI_TYPE_ITEM elements, value in e.name */
		char *string;
	} v;
};

/* A new context, or NULL.  Free it with uci_free_context. */
struct uci_context *uci_alloc_context(void);
/* Frees the context and every package still loaded in it. */
void uci_free_context(struct uci_context *ctx);
/* Copies dir for later loads (not checked). UCI_OK, UCI_ERR_INVAL, UCI_ERR_MEM. */
int uci_set_confdir(struct uci_context *ctx, const char *dir);
/*
 * Loads <confdir>/<name> (or the path name if it starts with '/' or "./")
 * and links it into ctx->root.  On success *package is set (if given).
 * UCI_ERR_NOTFOUND: no regular file; UCI_ERR_INVAL: bad name;
 * UCI_ERR_IO: cannot read; UCI_ERR_PARSE: syntax error;
 * UCI_ERR_DUPLICATE: already loaded; UCI_ERR_MEM.
 */
int uci_load(struct uci_context *ctx, const char *name, struct uci_package **package);
/* Unlinks and frees the package; pointers into it die. UCI_OK or UCI_ERR_INVAL. */
int uci_unload(struct uci_context *ctx, struct uci_package *p);
/* Exact-name search of list; sets *e (NULL on a miss). UCI_OK or UCI_ERR_NOTFOUND. */
int uci_lookup_next(struct uci_context *ctx, struct uci_element **e, struct uci_list *list,
		    const char *name);

#define uci_list_entry(type, ptr) \
	((struct uci_##type *)(void *)((char *)(ptr)-offsetof(struct uci_##type, e.list)))

#define uci_foreach_element(_list, _ptr)                                                 \
	for (_ptr = (struct uci_element *)(void *)(_list)->next; &_ptr->list != (_list); \
	     _ptr = (struct uci_element *)(void *)_ptr->list.next)

#define uci_foreach_element_safe(_list, _tmp, _ptr)               \
	for (_ptr = (struct uci_element *)(void *)(_list)->next,  \
	    _tmp = (struct uci_element *)(void *)_ptr->list.next; \
	     &_ptr->list != (_list);                              \
	     _ptr = _tmp, _tmp = (struct uci_element *)(void *)_ptr->list.next)

/* The element is the first member of each record. */
#define uci_to_package(ptr) ((struct uci_package *)(void *)(ptr))
#define uci_to_section(ptr) ((struct uci_section *)(void *)(ptr))
#define uci_to_option(ptr) ((struct uci_option *)(void *)(ptr))

UCI_INLINE struct uci_section *uci_lookup_section(struct uci_context *ctx, struct uci_package *p,
						  const char *name)
{
	struct uci_element *e = 0;

	if (uci_lookup_next(ctx, &e, &p->sections, name) != UCI_OK)
		return 0;
	return uci_to_section(e);
}

UCI_INLINE struct uci_option *uci_lookup_option(struct uci_context *ctx, struct uci_section *s,
						const char *name)
{
	struct uci_element *e = 0;

	if (uci_lookup_next(ctx, &e, &s->options, name) != UCI_OK)
		return 0;
	return uci_to_option(e);
}

UCI_INLINE const char *uci_lookup_option_string(struct uci_context *ctx, struct uci_section *s,
						const char *name)
{
	struct uci_option *o = uci_lookup_option(ctx, s, name);

	if (!o || o->type != UCI_TYPE_STRING)
		return 0;
	return o->v.string;
}

#ifdef __cplusplus
}
#endif

#endif
