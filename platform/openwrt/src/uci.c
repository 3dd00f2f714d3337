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

/* Every block is zero-filled from calloc: one allocator family for the
 * whole library.  Each element is one block, its texts (name, a section's
 * type, an option's string, a package's path) stored after the record. */
static char *text_copy(const char *s)
{
	size_t n = strlen(s) + 1;
	char *copy = calloc(1, n);

	if (copy)
		memcpy(copy, s, n);
	return copy;
}

/* The directories a new context starts with; not freed. */
static const char default_confdir[] = UCI_CONFDIR;
static const char default_savedir[] = UCI_SAVEDIR;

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

/* item takes old's place in its list; old is left unlinked. */
static void list_replace(struct uci_list *old, struct uci_list *item)
{
	item->next = old->next;
	item->prev = old->prev;
	item->next->prev = item;
	item->prev->next = item;
	list_init(old);
}

/*
 * A new element of `size` bytes with name (and text, when given, into
 * *text_at) copied behind the record, all in one block; NULL when out of
 * memory.
 */
static struct uci_element *element_new(enum uci_type type, size_t size, const char *name,
				       const char *text, char **text_at)
{
	size_t name_len = strlen(name) + 1;
	size_t text_len = text ? strlen(text) + 1 : 0;
	struct uci_element *e = calloc(1, size + name_len + text_len);
	char *at;

	if (!e)
		return NULL;
	list_init(&e->list);
	e->type = type;
	at = (char *)e + size;
	memcpy(at, name, name_len);
	e->name = at;
	if (text) {
		memcpy(at + name_len, text, text_len);
		*text_at = at + name_len;
	}
	return e;
}

static void option_free_items(struct uci_option *o)
{
	if (o->type != UCI_TYPE_LIST)
		return;
	while (o->v.list.next != &o->v.list) {
		struct uci_element *item = (struct uci_element *)(void *)o->v.list.next;
		list_unlink(&item->list);
		free(item);
	}
}

static void option_free(struct uci_option *o)
{
	list_unlink(&o->e.list);
	option_free_items(o);
	free(o);
}

static void section_free(struct uci_section *s)
{
	while (s->options.next != &s->options)
		option_free((struct uci_option *)(void *)s->options.next);
	list_unlink(&s->e.list);
	free(s);
}

static void package_free(struct uci_package *p)
{
	while (p->sections.next != &p->sections)
		section_free((struct uci_section *)(void *)p->sections.next);
	list_unlink(&p->e.list);
	free(p);
}

static struct uci_element *lookup(struct uci_list *list, const char *name)
{
	struct uci_element *e;

	/* Names mostly differ in their first byte: strcmp only when it is equal. */
	uci_foreach_element(list, e)
	{
		if (e->name && e->name[0] == name[0] && strcmp(e->name, name) == 0)
			return e;
	}
	return NULL;
}

/* A directory text of the context, unless it is a default. */
static void free_dir(char *dir, const char *fallback)
{
	if (dir != fallback)
		free(dir);
}

struct uci_context *uci_alloc_context(void)
{
	struct uci_context *ctx = calloc(1, sizeof(*ctx));
	const char *dir = getenv("UCI_CONFDIR");

	if (!ctx)
		return NULL;
	list_init(&ctx->root);
	ctx->flags = UCI_FLAG_STRICT;
	/* The environment's text is copied: it may change while the context
	 * lives. */
	ctx->confdir = dir && dir[0] == '/' ? text_copy(dir) : (char *)default_confdir;
	ctx->savedir = (char *)default_savedir;
	if (!ctx->confdir) {
		free(ctx);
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
	free_dir(ctx->confdir, default_confdir);
	free_dir(ctx->savedir, default_savedir);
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
	free_dir(ctx->confdir, default_confdir);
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

/*
 * The file's bytes are read in one pass and each word is unquoted in
 * place: a word never comes out longer than the bytes it was read from,
 * so its text is written over bytes already read.  Its terminating NUL
 * may fall on the byte that ended it (a blank, newline, ';' or '#'), so
 * the words of a command are terminated once the whole command has been
 * read.
 */
struct parser {
	char *cur;
	char *end;
	struct uci_package *pkg;
	struct uci_section *section; /* the section of the last config line */
};

/* A word of the command being read: its text and length. */
struct word {
	char *text;
	size_t len;
};

static bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

static bool ends_word(char c) { return is_blank(c) || c == '\n' || c == ';' || c == '#'; }

/* The bytes that end a word or begin a quote or an escape; every other
 * byte stands for itself. */
static const bool SPECIAL[256] = {
	[' '] = true, ['\t'] = true, ['\r'] = true, ['\f'] = true, ['\v'] = true, ['\n'] = true,
	[';'] = true, ['#'] = true,  ['\''] = true, ['"'] = true,  ['\\'] = true,
};

static bool is_special(char c) { return SPECIAL[(unsigned char)c]; }

/* A backslash and a newline at c: the line goes on. */
static bool continuation(const char *c, const char *end)
{
	return c + 1 < end && c[0] == '\\' && c[1] == '\n';
}

/* read_word's result at the end of a command; apart from the UCI codes. */
#define END_OF_COMMAND (-1)

/*
 * Reads one word at p->cur into *word: quoted text ('...' every byte
 * literal; "..." where a backslash makes the next byte literal), a
 * backslash outside quotes making the next byte literal, plain bytes; a
 * backslash before a newline joins the lines, in or out of double quotes.
 * As libuci, a NUL byte inside quotes is an error.  Returns 0 when a word
 * (possibly empty but quoted) was read, END_OF_COMMAND or UCI_ERR_PARSE.
 */
static int read_word(struct parser *p, struct word *word)
{
	char *c = p->cur;
	char *end = p->end;
	char *o;

	while (c < end && (is_blank(*c) || continuation(c, end)))
		c += is_blank(*c) ? 1 : 2;
	p->cur = c;
	if (c >= end || *c == '\n' || *c == ';' || *c == '#')
		return END_OF_COMMAND;

	word->text = o = c;
	while (c < end && !ends_word(*c)) {
		if (!is_special(*c)) {
			/* A run of plain bytes: moved only once the word has
			 * shrunk. */
			char *run = c;
			do
				c++;
			while (c < end && !is_special(*c));
			if (o != run)
				memmove(o, run, (size_t)(c - run));
			o += c - run;
		} else if (*c == '\'') {
			/* Every byte up to the closing quote, as it stands. */
			char *close = memchr(c + 1, '\'', (size_t)(end - c - 1));
			size_t n;
			if (!close)
				return UCI_ERR_PARSE; /* unterminated quote */
			n = (size_t)(close - c - 1);
			if (memchr(c + 1, '\0', n))
				return UCI_ERR_PARSE;
			memmove(o, c + 1, n);
			o += n;
			c = close + 1;
		} else if (*c == '"') {
			for (c++; c < end && *c != '"'; c++) {
				if (continuation(c, end)) {
					c++;
					continue;
				}
				if (*c == '\\' && c + 1 < end)
					c++;
				if (*c == '\0')
					return UCI_ERR_PARSE;
				*o++ = *c;
			}
			if (c >= end)
				return UCI_ERR_PARSE;
			c++;
		} else if (*c == '\\') {
			if (continuation(c, end)) {
				c += 2;
				continue;
			}
			if (++c < end)
				*o++ = *c++;
		}
	}
	word->len = (size_t)(o - word->text);
	p->cur = c;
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
	char *type_copy = NULL;

	if (!name || !*name) {
		snprintf(anon, sizeof(anon), "cfg%02x%04x", pkg->n_section + 1,
			 djbhash(type) % (1u << 16));
		name = anon;
	}
	s = (struct uci_section *)(void *)element_new(UCI_TYPE_SECTION, sizeof(*s), name, type,
						      &type_copy);
	if (!s)
		return UCI_ERR_MEM;
	s->type = type_copy;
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

/* A new option of section s: a string (value given) or an empty list. */
static struct uci_option *option_new(struct uci_section *s, const char *name, const char *value)
{
	char *copy = NULL;
	struct uci_option *o = (struct uci_option *)(void *)element_new(UCI_TYPE_OPTION, sizeof(*o),
									name, value, &copy);

	if (!o)
		return NULL;
	o->section = s;
	if (value) {
		o->type = UCI_TYPE_STRING;
		o->v.string = copy;
	} else {
		o->type = UCI_TYPE_LIST;
		list_init(&o->v.list);
	}
	return o;
}

/* o (NULL: none yet) gives way to n, at its place in the section. */
static void option_put(struct uci_section *s, struct uci_option *o, struct uci_option *n)
{
	if (o) {
		list_replace(&o->e.list, &n->e.list);
		option_free(o);
	} else {
		list_append(&s->options, &n->e.list);
	}
}

/*
 * "option NAME VALUE": the option (o, when the section has it already)
 * holds the string from now on, replacing a value or list; an empty value
 * removes it.
 */
static int set_string_option(struct uci_section *s, struct uci_option *o, const char *name,
			     const char *value)
{
	struct uci_option *n;

	if (!value || !*value) {
		if (o)
			option_free(o);
		return UCI_OK;
	}
	n = option_new(s, name, value);
	if (!n)
		return UCI_ERR_MEM;
	option_put(s, o, n);
	return UCI_OK;
}

static struct uci_element *list_item_new(const char *value)
{
	return element_new(UCI_TYPE_ITEM, sizeof(struct uci_element), value, NULL, NULL);
}

/*
 * The list option NAME of section s: o itself, a new empty list, or, in
 * o's place, a list whose first item is o's string; NULL when out of
 * memory.
 */
static struct uci_option *list_option(struct uci_section *s, struct uci_option *o, const char *name)
{
	struct uci_option *n;
	struct uci_element *first = NULL;

	if (o && o->type == UCI_TYPE_LIST)
		return o;
	n = option_new(s, name, NULL);
	if (!n)
		return NULL;
	if (o) {
		first = list_item_new(o->v.string);
		if (!first) {
			free(n);
			return NULL;
		}
		list_append(&n->v.list, &first->list);
	}
	option_put(s, o, n);
	return n;
}

/* "list NAME VALUE": one more item at the end of the list. */
static int add_list_item(struct uci_section *s, struct uci_option *o, const char *name,
			 const char *value)
{
	struct uci_element *e;

	o = list_option(s, o, name);
	if (!o)
		return UCI_ERR_MEM;
	e = list_item_new(value ? value : "");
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

/* Whether the word is the keyword or its one-letter short form, as C
 * strings (a NUL byte ends a word's text early). */
static bool is_keyword(const struct word *w, const char *keyword)
{
	size_t n = strlen(keyword);

	return w->text[0] == keyword[0] &&
	       (w->text[1] == '\0' || (w->len >= n && memcmp(w->text, keyword, n + 1) == 0));
}

static int parse_command(struct parser *p, const struct word *words, int n)
{
	const struct word *cmd = &words[0];

	if (is_keyword(cmd, "config")) {
		if (n < 2 || n > 3)
			return UCI_ERR_PARSE;
		return parse_config(p, words[1].text, n == 3 ? words[2].text : NULL);
	}
	if (is_keyword(cmd, "option") || is_keyword(cmd, "list")) {
		if (n < 2)
			return UCI_ERR_PARSE;
		return parse_option(p, cmd->text[0] == 'l', words[1].text,
				    n == 3 ? words[2].text : NULL);
	}
	if (is_keyword(cmd, "package")) {
		/* Only meaningful in multi-package imports; the name is checked. */
		if (n != 2 || !valid_text(words[1].text))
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

	while (rc == UCI_OK && p->cur < p->end) {
		int n = 0;
		for (;;) {
			int r = read_word(p, &words[n < UCI_MAX_WORDS ? n : UCI_MAX_WORDS]);
			if (r == END_OF_COMMAND)
				break;
			if (r != 0)
				return r;
			n++;
		}
		end_command(p);
		if (n == 0)
			continue;
		if (n > UCI_MAX_WORDS)
			return UCI_ERR_PARSE; /* extra tokens */
		/* Every byte up to here is read: the ends can be written. */
		for (i = 0; i < n; i++)
			words[i].text[words[i].len] = '\0';
		rc = parse_command(p, words, n);
	}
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

/* The whole file at path into *data (*len bytes and a NUL), the caller's to free. */
static int read_file(const char *path, char **data, size_t *len)
{
	struct stat st;
	char *buf;
	size_t size;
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
	size = (size_t)st.st_size;
	buf = calloc(1, size + 1);
	if (!buf) {
		close(fd);
		return UCI_ERR_MEM;
	}
	have = read_up_to(fd, buf, size);
	close(fd);
	buf[have] = '\0';
	*data = buf;
	*len = have;
	return UCI_OK;
}

/*
 * The package's name and file for `name` (a path, or a name in the
 * configuration directory): *pkgname points into name, and the file is
 * *dir (NULL: none) joined by '/' to *file.  UCI_OK or UCI_ERR_INVAL.
 */
static int package_file(const struct uci_context *ctx, const char *name, const char **pkgname,
			const char **dir, const char **file)
{
	*pkgname = name;
	*dir = NULL;
	*file = name;
	if (name[0] == '/' || strncmp(name, "./", 2) == 0)
		*pkgname = strrchr(name, '/') + 1;
	else if (valid_package_name(name))
		*dir = ctx->confdir;
	else
		return UCI_ERR_INVAL;
	return valid_package_name(*pkgname) ? UCI_OK : UCI_ERR_INVAL;
}

/*
 * A new, empty package `pkgname` whose path is dir (if any), '/' and file,
 * its texts in its own block; NULL when out of memory.
 */
static struct uci_package *package_new(struct uci_context *ctx, const char *pkgname,
				       const char *dir, const char *file)
{
	size_t dir_len = dir ? strlen(dir) + 1 : 0;
	size_t file_len = strlen(file) + 1;
	size_t name_len = strlen(pkgname) + 1;
	struct uci_package *pkg = calloc(1, sizeof(*pkg) + name_len + dir_len + file_len);
	char *at;

	if (!pkg)
		return NULL;
	list_init(&pkg->e.list);
	pkg->e.type = UCI_TYPE_PACKAGE;
	at = (char *)(pkg + 1);
	memcpy(at, pkgname, name_len);
	pkg->e.name = at;
	at += name_len;
	pkg->path = at;
	if (dir) {
		memcpy(at, dir, dir_len - 1);
		at[dir_len - 1] = '/';
		at += dir_len;
	}
	memcpy(at, file, file_len);
	list_init(&pkg->sections);
	pkg->ctx = ctx;
	return pkg;
}

/* The package's file read and parsed into pkg; UCI_OK or the error. */
static int load_package(struct uci_package *pkg)
{
	struct parser p;
	char *data = NULL;
	size_t len = 0;
	int rc = read_file(pkg->path, &data, &len);

	if (rc != UCI_OK)
		return rc;
	memset(&p, 0, sizeof(p));
	p.cur = data;
	p.end = data + len;
	p.pkg = pkg;
	rc = parse_buffer(&p);
	free(data);
	return rc;
}

int uci_load(struct uci_context *ctx, const char *name, struct uci_package **package)
{
	struct uci_package *pkg;
	const char *pkgname;
	const char *dir;
	const char *file;
	int rc;

	if (!ctx)
		return UCI_ERR_INVAL;
	if (!name || !*name)
		return ctx->err = UCI_ERR_INVAL;
	rc = package_file(ctx, name, &pkgname, &dir, &file);
	if (rc != UCI_OK)
		return ctx->err = rc;
	if (lookup(&ctx->root, pkgname))
		return ctx->err = UCI_ERR_DUPLICATE;
	pkg = package_new(ctx, pkgname, dir, file);
	if (!pkg)
		return ctx->err = UCI_ERR_MEM;
	rc = load_package(pkg);
	if (rc != UCI_OK) {
		package_free(pkg);
		return ctx->err = rc;
	}
	list_append(&ctx->root, &pkg->e.list);
	if (package)
		*package = pkg;
	return ctx->err = UCI_OK;
}
