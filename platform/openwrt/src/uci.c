/* Stand-in for libuci: a strict parser of UCI files and the lookups. */
#include <uci.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Largest configuration file the stand-in reads. */
#define UCI_MAX_FILE (4 * 1024 * 1024)
#define UCI_MAX_WORDS 3

/* Every block is zero-filled from calloc (texts too), or grown with
 * realloc: one allocator family for the whole library. */
static char *text_copy(const char *s)
{
	size_t n = strlen(s) + 1;
	char *copy = calloc(1, n);

	if (copy)
		memcpy(copy, s, n);
	return copy;
}

static void list_init(struct uci_list *l) { l->next = l->prev = l; }

static void list_append(struct uci_list *head, struct uci_list *item)
{
	item->prev = head->prev;
	item->next = head;
	head->prev->next = item;
	head->prev = item;
}

static void list_unlink(struct uci_list *item)
{
	item->prev->next = item->next;
	item->next->prev = item->prev;
	list_init(item);
}

static struct uci_element *element_new(enum uci_type type, const char *name, size_t size)
{
	struct uci_element *e = calloc(1, size);

	if (!e)
		return NULL;
	list_init(&e->list);
	e->type = type;
	if (name) {
		e->name = text_copy(name);
		if (!e->name) {
			free(e);
			return NULL;
		}
	}
	return e;
}

static void element_free(struct uci_element *e)
{
	free(e->name);
	free(e);
}

static void option_clear_value(struct uci_option *o)
{
	if (o->type == UCI_TYPE_LIST) {
		while (o->v.list.next != &o->v.list) {
			struct uci_element *item = (struct uci_element *)(void *)o->v.list.next;
			list_unlink(&item->list);
			element_free(item);
		}
	} else {
		free(o->v.string);
	}
	o->v.string = NULL;
	o->type = UCI_TYPE_STRING;
}

static void option_free(struct uci_option *o)
{
	list_unlink(&o->e.list);
	option_clear_value(o);
	element_free(&o->e);
}

static void section_free(struct uci_section *s)
{
	while (s->options.next != &s->options)
		option_free((struct uci_option *)(void *)s->options.next);
	list_unlink(&s->e.list);
	free(s->type);
	element_free(&s->e);
}

static void package_free(struct uci_package *p)
{
	while (p->sections.next != &p->sections)
		section_free((struct uci_section *)(void *)p->sections.next);
	list_unlink(&p->e.list);
	free(p->path);
	element_free(&p->e);
}

static struct uci_element *lookup(struct uci_list *list, const char *name)
{
	struct uci_element *e;

	uci_foreach_element(list, e) if (e->name && strcmp(e->name, name) == 0) return e;
	return NULL;
}

struct uci_context *uci_alloc_context(void)
{
	struct uci_context *ctx = calloc(1, sizeof(*ctx));
	const char *dir = getenv("UCI_CONFDIR");

	if (!ctx)
		return NULL;
	list_init(&ctx->root);
	ctx->flags = UCI_FLAG_STRICT;
	ctx->confdir = text_copy(dir && dir[0] == '/' ? dir : UCI_CONFDIR);
	ctx->savedir = text_copy(UCI_SAVEDIR);
	if (!ctx->confdir || !ctx->savedir) {
		uci_free_context(ctx);
		return NULL;
	}
	return ctx;
}

void uci_free_context(struct uci_context *ctx)
{
	if (!ctx)
		return;
	while (ctx->root.next != &ctx->root)
		package_free((struct uci_package *)(void *)ctx->root.next);
	free(ctx->confdir);
	free(ctx->savedir);
	free(ctx);
}

int uci_set_confdir(struct uci_context *ctx, const char *dir)
{
	char *copy;

	if (!ctx)
		return UCI_ERR_INVAL;
	if (!dir)
		return ctx->err = UCI_ERR_INVAL;
	copy = text_copy(dir);
	if (!copy)
		return ctx->err = UCI_ERR_MEM;
	free(ctx->confdir);
	ctx->confdir = copy;
	return ctx->err = UCI_OK;
}

int uci_lookup_next(struct uci_context *ctx, struct uci_element **e, struct uci_list *list,
		    const char *name)
{
	if (!ctx)
		return UCI_ERR_INVAL;
	if (!e || !list || !name)
		return ctx->err = UCI_ERR_INVAL;
	*e = lookup(list, name);
	return ctx->err = *e ? UCI_OK : UCI_ERR_NOTFOUND;
}

int uci_unload(struct uci_context *ctx, struct uci_package *p)
{
	if (!ctx)
		return UCI_ERR_INVAL;
	if (!p)
		return ctx->err = UCI_ERR_INVAL;
	package_free(p);
	return ctx->err = UCI_OK;
}

/* ---- parser ---- */

struct parser {
	const char *cur;
	const char *end;
	struct uci_package *pkg;
	struct uci_section *section; /* the section of the last config line */
	int err;
};

/* A word being built; grows as needed. */
struct word {
	char *buf;
	size_t len;
	size_t cap;
};

static bool word_put(struct word *w, char c)
{
	if (w->len + 1 >= w->cap) {
		size_t cap = w->cap ? w->cap * 2 : 32;
		char *buf = realloc(w->buf, cap);
		if (!buf)
			return false;
		w->buf = buf;
		w->cap = cap;
	}
	w->buf[w->len++] = c;
	w->buf[w->len] = '\0';
	return true;
}

static bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

static bool at_continuation(const struct parser *p)
{
	return p->cur + 1 < p->end && p->cur[0] == '\\' && p->cur[1] == '\n';
}

/* read_word's result at the end of a command; apart from the UCI codes. */
#define END_OF_COMMAND (-1)

/*
 * Reads one word at p->cur.  Returns 0 when a word (possibly empty but
 * quoted) was read, END_OF_COMMAND, or an error code.
 */
/* '...': every byte literal up to the closing quote. */
static int read_single_quoted(struct parser *p, struct word *w)
{
	p->cur++;
	while (p->cur < p->end && *p->cur != '\'') {
		if (*p->cur == '\0')
			return UCI_ERR_PARSE; /* as libuci: a NUL ends the text */
		if (!word_put(w, *p->cur++))
			return UCI_ERR_MEM;
	}
	if (p->cur >= p->end)
		return UCI_ERR_PARSE; /* unterminated quote */
	p->cur++;
	return 0;
}

/* "...": a backslash makes the next byte literal, backslash-newline joins. */
static int read_double_quoted(struct parser *p, struct word *w)
{
	p->cur++;
	while (p->cur < p->end && *p->cur != '"') {
		if (at_continuation(p)) {
			p->cur += 2;
			continue;
		}
		if (*p->cur == '\\' && p->cur + 1 < p->end)
			p->cur++;
		if (*p->cur == '\0')
			return UCI_ERR_PARSE;
		if (!word_put(w, *p->cur++))
			return UCI_ERR_MEM;
	}
	if (p->cur >= p->end)
		return UCI_ERR_PARSE;
	p->cur++;
	return 0;
}

/* A backslash outside quotes: joins lines, or makes the next byte literal. */
static int read_escaped(struct parser *p, struct word *w)
{
	if (at_continuation(p)) {
		p->cur += 2;
		return 0;
	}
	p->cur++;
	if (p->cur < p->end && !word_put(w, *p->cur++))
		return UCI_ERR_MEM;
	return 0;
}

/* One piece of a word at p->cur: quoted text, an escape or a plain byte. */
static int read_piece(struct parser *p, struct word *w)
{
	char c = *p->cur;

	if (c == '\'')
		return read_single_quoted(p, w);
	if (c == '"')
		return read_double_quoted(p, w);
	if (c == '\\')
		return read_escaped(p, w);
	if (!word_put(w, c))
		return UCI_ERR_MEM;
	p->cur++;
	return 0;
}

static bool ends_word(char c) { return is_blank(c) || c == '\n' || c == ';' || c == '#'; }

static int read_word(struct parser *p, struct word *w)
{
	w->len = 0;
	if (w->buf)
		w->buf[0] = '\0';

	while (p->cur < p->end && (is_blank(*p->cur) || at_continuation(p)))
		p->cur += at_continuation(p) ? 2 : 1;
	if (p->cur >= p->end || *p->cur == '\n' || *p->cur == ';' || *p->cur == '#')
		return END_OF_COMMAND;

	while (p->cur < p->end && !ends_word(*p->cur)) {
		int err = read_piece(p, w);
		if (err)
			return err;
	}
	if (!w->buf) {
		/* An empty quoted word still needs a text. */
		if (!word_put(w, 'x'))
			return UCI_ERR_MEM;
		w->len = 0;
		w->buf[0] = '\0';
	}
	return 0;
}

static void end_command(struct parser *p)
{
	if (p->cur < p->end && *p->cur == '#')
		while (p->cur < p->end && *p->cur != '\n')
			p->cur++;
	if (p->cur < p->end)
		p->cur++; /* the newline or ';' */
}

static bool valid_name(const char *s)
{
	if (!*s)
		return false;
	for (; *s; s++) {
		unsigned char c = (unsigned char)*s;
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		      c == '_'))
			return false;
	}
	return true;
}

static bool valid_text(const char *s)
{
	if (!*s)
		return false;
	for (; *s; s++)
		if ((unsigned char)*s < 33 || (unsigned char)*s > 126)
			return false;
	return true;
}

static unsigned int djbhash(const char *s)
{
	unsigned int h = 5381;

	for (; *s; s++)
		h = (h << 5) + h + (unsigned int)*s;
	return h & 0x7fffffff;
}

/* A new section at the end of the package; no name or "": an anonymous one. */
static int add_section(struct parser *p, const char *type, const char *name)
{
	struct uci_package *pkg = p->pkg;
	struct uci_section *s;
	char anon[32];

	if (!name || !*name) {
		snprintf(anon, sizeof(anon), "cfg%02x%04x", pkg->n_section + 1,
			 djbhash(type) % (1u << 16));
		name = anon;
	}
	s = (struct uci_section *)(void *)element_new(UCI_TYPE_SECTION, name, sizeof(*s));
	if (!s)
		return UCI_ERR_MEM;
	s->type = text_copy(type);
	if (!s->type) {
		element_free(&s->e);
		return UCI_ERR_MEM;
	}
	list_init(&s->options);
	s->package = pkg;
	s->anonymous = name == anon;
	pkg->n_section++;
	list_append(&pkg->sections, &s->e.list);
	p->section = s;
	return UCI_OK;
}

static int parse_config(struct parser *p, const char *type, const char *name)
{
	if (!valid_text(type))
		return UCI_ERR_PARSE;
	if (name && *name) {
		struct uci_element *e;
		if (!valid_name(name))
			return UCI_ERR_PARSE;
		e = lookup(&p->pkg->sections, name);
		if (e) {
			/* A section named again goes on, if it is of the same type. */
			struct uci_section *s = uci_to_section(e);
			if (strcmp(s->type, type) != 0)
				return UCI_ERR_PARSE;
			p->section = s;
			return UCI_OK;
		}
	}
	return add_section(p, type, name);
}

/*
 * "option NAME VALUE": the option (o, when the section has it already)
 * holds the string from now on, replacing a value or list; an empty value
 * removes it.
 */
static int set_string_option(struct uci_section *s, struct uci_option *o, const char *name,
			     const char *value)
{
	char *copy;

	if (!value || !*value) {
		if (o)
			option_free(o);
		return UCI_OK;
	}
	copy = text_copy(value);
	if (!copy)
		return UCI_ERR_MEM;
	if (!o) {
		o = (struct uci_option *)(void *)element_new(UCI_TYPE_OPTION, name, sizeof(*o));
		if (!o) {
			free(copy);
			return UCI_ERR_MEM;
		}
		o->section = s;
		list_append(&s->options, &o->e.list);
	} else {
		option_clear_value(o);
	}
	o->type = UCI_TYPE_STRING;
	o->v.string = copy;
	return UCI_OK;
}

/*
 * The list option NAME of section s: o itself, a new empty list, or o with
 * its string turned into the first item of the list; NULL when out of memory.
 */
static struct uci_option *list_option(struct uci_section *s, struct uci_option *o, const char *name)
{
	if (!o) {
		o = (struct uci_option *)(void *)element_new(UCI_TYPE_OPTION, name, sizeof(*o));
		if (!o)
			return NULL;
		o->section = s;
		o->type = UCI_TYPE_LIST;
		list_init(&o->v.list);
		list_append(&s->options, &o->e.list);
	} else if (o->type == UCI_TYPE_STRING) {
		struct uci_element *first =
			element_new(UCI_TYPE_ITEM, o->v.string, sizeof(struct uci_element));
		if (!first)
			return NULL;
		free(o->v.string);
		o->type = UCI_TYPE_LIST;
		list_init(&o->v.list);
		list_append(&o->v.list, &first->list);
	}
	return o;
}

/* "list NAME VALUE": one more item at the end of the list. */
static int add_list_item(struct uci_section *s, struct uci_option *o, const char *name,
			 const char *value)
{
	struct uci_element *e;

	o = list_option(s, o, name);
	if (!o)
		return UCI_ERR_MEM;
	e = element_new(UCI_TYPE_ITEM, value ? value : "", sizeof(struct uci_element));
	if (!e)
		return UCI_ERR_MEM;
	list_append(&o->v.list, &e->list);
	return UCI_OK;
}

static int parse_option(struct parser *p, bool is_list, const char *name, const char *value)
{
	struct uci_section *s = p->section;
	struct uci_element *e;
	struct uci_option *o;

	if (!s || !valid_name(name))
		return UCI_ERR_PARSE;
	e = lookup(&s->options, name);
	o = e ? uci_to_option(e) : NULL;
	return is_list ? add_list_item(s, o, name, value) : set_string_option(s, o, name, value);
}

static int parse_command(struct parser *p, struct word *words, int n)
{
	const char *cmd = words[0].buf;

	if (strcmp(cmd, "config") == 0 || strcmp(cmd, "c") == 0) {
		if (n < 2 || n > 3)
			return UCI_ERR_PARSE;
		return parse_config(p, words[1].buf, n == 3 ? words[2].buf : NULL);
	}
	if (strcmp(cmd, "option") == 0 || strcmp(cmd, "o") == 0 || strcmp(cmd, "list") == 0 ||
	    strcmp(cmd, "l") == 0) {
		if (n < 2)
			return UCI_ERR_PARSE;
		return parse_option(p, cmd[0] == 'l', words[1].buf, n == 3 ? words[2].buf : NULL);
	}
	if (strcmp(cmd, "package") == 0 || strcmp(cmd, "p") == 0) {
		/* Only meaningful in multi-package imports; the name is checked. */
		if (n != 2 || !valid_text(words[1].buf))
			return UCI_ERR_PARSE;
		return UCI_OK;
	}
	return UCI_ERR_PARSE;
}

static int parse_buffer(struct parser *p)
{
	struct word words[UCI_MAX_WORDS + 1];
	int rc = UCI_OK;
	int i;

	memset(words, 0, sizeof(words));
	while (rc == UCI_OK && p->cur < p->end) {
		int n = 0;
		for (;;) {
			int r = read_word(p, &words[n < UCI_MAX_WORDS ? n : UCI_MAX_WORDS]);
			if (r == END_OF_COMMAND)
				break;
			if (r != 0) {
				rc = r;
				break;
			}
			n++;
		}
		if (rc != UCI_OK)
			break;
		end_command(p);
		if (n == 0)
			continue;
		if (n > UCI_MAX_WORDS) {
			rc = UCI_ERR_PARSE; /* extra tokens */
			break;
		}
		rc = parse_command(p, words, n);
	}
	for (i = 0; i <= UCI_MAX_WORDS; i++)
		free(words[i].buf);
	return rc;
}

static bool valid_package_name(const char *name) { return valid_text(name); }

/* What a file that cannot be opened is: missing (or not a regular file),
 * or there but unreadable. */
static int open_error(const char *path)
{
	struct stat st;

	return stat(path, &st) < 0 || !S_ISREG(st.st_mode) ? UCI_ERR_NOTFOUND : UCI_ERR_IO;
}

/* Reads up to `size` bytes (fewer at the end of the file or on an error); the count read. */
static size_t read_up_to(int fd, char *buf, size_t size)
{
	size_t have = 0;

	while (have < size) {
		ssize_t r = read(fd, buf + have, size - have);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			break;
		have += (size_t)r;
	}
	return have;
}

static int read_file(const char *path, char **data, size_t *len)
{
	struct stat st;
	char *buf;
	size_t have;
	/* Opened first and then looked at, one path walk per load; O_NONBLOCK
	 * so that a FIFO in its place cannot block the open. */
	int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);

	if (fd < 0)
		return open_error(path);
	if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return UCI_ERR_NOTFOUND;
	}
	if (st.st_size > UCI_MAX_FILE) {
		close(fd);
		return UCI_ERR_IO;
	}
	buf = calloc(1, (size_t)st.st_size + 1);
	if (!buf) {
		close(fd);
		return UCI_ERR_MEM;
	}
	have = read_up_to(fd, buf, (size_t)st.st_size);
	close(fd);
	buf[have] = '\0';
	*data = buf;
	*len = have;
	return UCI_OK;
}

/*
 * The file of package `name` (a path, or a name in the configuration
 * directory) into *path (the caller's to free) and the package's name into
 * *pkgname; UCI_OK or the error.
 */
static int package_path(const struct uci_context *ctx, const char *name, char **path,
			const char **pkgname)
{
	*pkgname = name;
	if (name[0] == '/' || strncmp(name, "./", 2) == 0) {
		*pkgname = strrchr(name, '/') + 1;
		*path = text_copy(name);
	} else {
		size_t n;
		if (!valid_package_name(name))
			return UCI_ERR_INVAL;
		n = strlen(ctx->confdir) + strlen(name) + 2;
		*path = calloc(1, n);
		if (*path)
			snprintf(*path, n, "%s/%s", ctx->confdir, name);
	}
	if (!*path)
		return UCI_ERR_MEM;
	if (!valid_package_name(*pkgname)) {
		free(*path);
		*path = NULL;
		return UCI_ERR_INVAL;
	}
	return UCI_OK;
}

/*
 * Package `pkgname` parsed from the file at `path`, into *out.  `path`
 * belongs to the package from then on (freed when loading fails).
 */
static int load_package(struct uci_context *ctx, const char *pkgname, char *path,
			struct uci_package **out)
{
	struct parser p;
	struct uci_package *pkg;
	char *data = NULL;
	size_t len = 0;
	int rc = read_file(path, &data, &len);

	if (rc != UCI_OK) {
		free(path);
		return rc;
	}
	pkg = (struct uci_package *)(void *)element_new(UCI_TYPE_PACKAGE, pkgname, sizeof(*pkg));
	if (!pkg) {
		free(path);
		free(data);
		return UCI_ERR_MEM;
	}
	list_init(&pkg->sections);
	pkg->ctx = ctx;
	pkg->path = path;

	memset(&p, 0, sizeof(p));
	p.cur = data;
	p.end = data + len;
	p.pkg = pkg;
	rc = parse_buffer(&p);
	free(data);
	if (rc != UCI_OK) {
		package_free(pkg);
		return rc;
	}
	*out = pkg;
	return UCI_OK;
}

int uci_load(struct uci_context *ctx, const char *name, struct uci_package **package)
{
	struct uci_package *pkg;
	const char *pkgname;
	char *path = NULL;
	int rc;

	if (!ctx)
		return UCI_ERR_INVAL;
	if (!name || !*name)
		return ctx->err = UCI_ERR_INVAL;
	rc = package_path(ctx, name, &path, &pkgname);
	if (rc != UCI_OK)
		return ctx->err = rc;
	if (lookup(&ctx->root, pkgname)) {
		free(path);
		return ctx->err = UCI_ERR_DUPLICATE;
	}
	rc = load_package(ctx, pkgname, path, &pkg);
	if (rc != UCI_OK)
		return ctx->err = rc;
	list_append(&ctx->root, &pkg->e.list);
	if (package)
		*package = pkg;
	return ctx->err = UCI_OK;
}
