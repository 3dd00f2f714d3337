/*
 * calloc, realloc and free of a test executable: forwarded to the next
 * definition (libc, or the sanitizer runtime), with failures on demand and
 * a record of the blocks handed out while tracking.
 *
 * Nothing here may allocate through the interposed functions themselves.
 * dlsym may allocate while the next definitions are looked up: those calls
 * are served from a small static buffer whose blocks are never given back.
 *
 * The sanitizer runtime calls free through dlsym before it has set itself
 * up, so this file is built without instrumentation and uses no function
 * that other files may have instrumented (std::atomic's members are shared
 * between files; the __atomic builtins are used instead).
 */
#include "allocfail.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>
#include <sys/auxv.h>
#include <stdint.h>
#include <string.h>

namespace {

using calloc_fn = void *(*)(size_t, size_t);
using realloc_fn = void *(*)(void *, size_t);
using free_fn = void (*)(void *);

template <class T> T load(const T &v) { return __atomic_load_n(&v, __ATOMIC_SEQ_CST); }
template <class T> void store(T &v, T x) { __atomic_store_n(&v, x, __ATOMIC_SEQ_CST); }
template <class T> T add(T &v, T x) { return __atomic_fetch_add(&v, x, __ATOMIC_SEQ_CST); }
template <class T> bool cas(T &v, T &expected, T x)
{
	return __atomic_compare_exchange_n(&v, &expected, x, false, __ATOMIC_SEQ_CST,
					   __ATOMIC_SEQ_CST);
}

calloc_fn g_calloc;
realloc_fn g_realloc;
free_fn g_free;
int g_resolving;

/* Blocks for dlsym during the look-up: a size word, then the block. */
constexpr size_t BOOT_SIZE = 16384;
constexpr size_t BOOT_ALIGN = 16;
alignas(BOOT_ALIGN) unsigned char g_boot[BOOT_SIZE];
size_t g_boot_used;

bool in_boot(const void *p)
{
	auto *b = static_cast<const unsigned char *>(p);
	return b >= g_boot && b < g_boot + BOOT_SIZE;
}

void *boot_alloc(size_t size)
{
	if (size > BOOT_SIZE)
		return nullptr;
	size_t need = BOOT_ALIGN + (size + BOOT_ALIGN - 1) / BOOT_ALIGN * BOOT_ALIGN;
	size_t at = add(g_boot_used, need);
	if (at + need > BOOT_SIZE)
		return nullptr;
	memcpy(g_boot + at, &size, sizeof size);
	return g_boot + at + BOOT_ALIGN; /* static storage: already zero */
}

size_t boot_size(const void *p)
{
	size_t size;
	memcpy(&size, static_cast<const unsigned char *>(p) - BOOT_ALIGN, sizeof size);
	return size;
}

/* false while the look-up is under way (the caller then uses g_boot). */
bool resolve()
{
	if (load(g_free))
		return true;
	int expected = 0;
	if (!cas(g_resolving, expected, 1))
		return load(g_free) != nullptr;
	store(g_calloc, reinterpret_cast<calloc_fn>(dlsym(RTLD_NEXT, "calloc")));
	store(g_realloc, reinterpret_cast<realloc_fn>(dlsym(RTLD_NEXT, "realloc")));
	store(g_free, reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free")));
	return true;
}

__attribute__((constructor(101))) void resolve_early() { resolve(); }

/* Failure plan.  g_nth: number of the call (counted from the last arm) that
 * fails, 0 for none.  g_size/g_size_left: calls of that size still to fail. */
unsigned long g_count;
unsigned long g_failures;
unsigned long g_nth;
size_t g_size;
unsigned g_size_skip;
unsigned g_size_left;

struct Range {
	uintptr_t addr, lo, hi;
	bool holds(const void *p) const
	{
		auto a = reinterpret_cast<uintptr_t>(p);
		return a >= lo && a < hi;
	}
};

/* The PT_LOAD extent of the object that has a segment holding r->addr. */
int find_object(struct dl_phdr_info *info, size_t, void *arg)
{
	auto *r = static_cast<Range *>(arg);
	bool holds = false;
	uintptr_t lo = UINTPTR_MAX, hi = 0;
	for (int i = 0; i < info->dlpi_phnum; i++) {
		const auto &ph = info->dlpi_phdr[i];
		if (ph.p_type != PT_LOAD)
			continue;
		uintptr_t a = info->dlpi_addr + ph.p_vaddr, b = a + ph.p_memsz;
		holds = holds || (r->addr >= a && r->addr < b);
		lo = a < lo ? a : lo;
		hi = b > hi ? b : hi;
	}
	if (!holds)
		return 0;
	r->lo = lo;
	r->hi = hi;
	return 1;
}

Range object_of(const void *addr)
{
	Range r{reinterpret_cast<uintptr_t>(addr), 0, 0};
	if (addr)
		dl_iterate_phdr(find_object, &r);
	return r;
}

/*
 * Calls made by libc itself are neither counted nor failed: the sanitizer
 * runtime sets up each new thread through libc calls that allocate and
 * must not fail.  Blocks of the dynamic loader (thread control blocks,
 * link maps) are counted but not recorded: it keeps them past the code
 * under test, in caches of its own.
 */
Range g_libc, g_ldso;
bool g_ranges_known;

void find_ranges()
{
	if (load(g_ranges_known))
		return;
	g_libc = object_of(reinterpret_cast<void *>(&getauxval));
	uintptr_t base = getauxval(AT_BASE);
	Range r{base, 0, 0};
	if (base)
		dl_iterate_phdr(find_object, &r);
	g_ldso = r;
	store(g_ranges_known, true);
}

/* Calls counted: all but libc's, or only those made from one object. */
Range g_from;

bool counted(const void *caller)
{
	if (!load(g_ranges_known))
		return false; /* nothing has been armed yet */
	if (g_libc.holds(caller))
		return false;
	return load(g_from.hi) == 0 || g_from.holds(caller);
}

bool should_fail(size_t bytes)
{
	unsigned long c = add(g_count, 1ul) + 1;
	unsigned long nth = load(g_nth);
	if (nth != 0 && c == nth && cas(g_nth, nth, 0ul)) {
		add(g_failures, 1ul);
		return true;
	}
	if (bytes != 0 && load(g_size) == bytes) {
		unsigned skip = load(g_size_skip);
		while (skip > 0) {
			if (cas(g_size_skip, skip, skip - 1))
				return false;
		}
		unsigned left = load(g_size_left);
		while (left > 0) {
			if (cas(g_size_left, left, left - 1)) {
				add(g_failures, 1ul);
				return true;
			}
		}
	}
	return false;
}

/* Records of live blocks: open addressing over the complement of the
 * address (so that LeakSanitizer does not take the table for a reference
 * to the block), 0 = empty, 1 = deleted. */
constexpr size_t SLOTS = 1 << 15;
uintptr_t g_table[SLOTS];
bool g_tracking;
size_t g_live; /* changed under g_lock */
bool g_lock;

struct Lock {
	Lock()
	{
		while (__atomic_test_and_set(&g_lock, __ATOMIC_ACQUIRE)) {
		}
	}
	~Lock() { __atomic_clear(&g_lock, __ATOMIC_RELEASE); }
};

size_t slot_of(uintptr_t key) { return static_cast<size_t>((key >> 4) * 2654435761u) % SLOTS; }

void record(void *p)
{
	uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
	Lock l;
	for (size_t i = slot_of(key), n = 0; n < SLOTS; i = (i + 1) % SLOTS, n++) {
		if (g_table[i] <= 1) {
			g_table[i] = key;
			store(g_live, load(g_live) + 1);
			return;
		}
	}
	/* Table full: the block stays counted as live for good. */
	store(g_live, load(g_live) + 1);
}

void forget(void *p)
{
	if (load(g_live) == 0)
		return;
	uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
	Lock l;
	for (size_t i = slot_of(key), n = 0; n < SLOTS && g_table[i] != 0;
	     i = (i + 1) % SLOTS, n++) {
		if (g_table[i] == key) {
			g_table[i] = 1;
			store(g_live, load(g_live) - 1);
			return;
		}
	}
}

} /* namespace */

extern "C" {

/* The interposers proper; calloc, realloc and free below are aliases. */
__attribute__((visibility("hidden"))) void *allocfail_calloc(size_t n, size_t size);
__attribute__((visibility("hidden"))) void *allocfail_realloc(void *old, size_t size);
__attribute__((visibility("hidden"))) void allocfail_free(void *p);

__attribute__((visibility("hidden"))) void *allocfail_calloc(size_t n, size_t size)
{
	size_t bytes;
	if (__builtin_mul_overflow(n, size, &bytes))
		bytes = SIZE_MAX;
	if (!resolve())
		return boot_alloc(bytes);
	if (counted(__builtin_return_address(0)) && should_fail(bytes)) {
		errno = ENOMEM;
		return nullptr;
	}
	void *p = load(g_calloc)(n, size);
	if (p && load(g_tracking) && !g_ldso.holds(__builtin_return_address(0)))
		record(p);
	return p;
}

__attribute__((visibility("hidden"))) void *allocfail_realloc(void *old, size_t size)
{
	if (!resolve())
		return nullptr; /* dlsym does not reallocate */
	if (counted(__builtin_return_address(0)) && should_fail(size)) {
		errno = ENOMEM;
		return nullptr;
	}
	if (old && in_boot(old)) {
		void *p = load(g_realloc)(nullptr, size);
		if (p) {
			size_t had = boot_size(old);
			memcpy(p, old, had < size ? had : size);
			if (load(g_tracking))
				record(p);
		}
		return p;
	}
	void *p = load(g_realloc)(old, size);
	if (old && (p || size == 0))
		forget(old);
	if (p && load(g_tracking) && !g_ldso.holds(__builtin_return_address(0)))
		record(p);
	return p;
}

__attribute__((visibility("hidden"))) void allocfail_free(void *p)
{
	if (!p || in_boot(p))
		return;
	if (!resolve() || !load(g_free))
		return; /* a block given out before the look-up: kept */
	forget(p);
	load(g_free)(p);
}

__attribute__((weak, visibility("default"),
	       alias("allocfail_calloc"))) void *calloc(size_t, size_t) noexcept;
__attribute__((weak, visibility("default"), alias("allocfail_realloc"))) void *
realloc(void *, size_t) noexcept;
__attribute__((weak, visibility("default"), alias("allocfail_free"))) void free(void *) noexcept;

} /* extern "C" */

namespace allocfail {

void disarm()
{
	store(g_nth, 0ul);
	store(g_size, size_t{0});
	store(g_size_left, 0u);
	store(g_size_skip, 0u);
}

void reset()
{
	find_ranges();
	store(g_count, 0ul);
	store(g_failures, 0ul);
}

void fail_nth(unsigned long n)
{
	find_ranges();
	disarm();
	reset();
	store(g_nth, n);
}

void fail_size(size_t bytes, unsigned times, unsigned skip)
{
	find_ranges();
	disarm();
	reset();
	store(g_size_skip, skip);
	store(g_size_left, times);
	store(g_size, bytes);
}

bool only_from(const void *addr)
{
	find_ranges();
	Range r = object_of(addr);
	if (addr && r.hi == 0)
		return false;
	store(g_from.hi, uintptr_t{0});
	store(g_from.lo, r.lo);
	store(g_from.hi, r.hi);
	return true;
}

unsigned long count() { return load(g_count); }
unsigned long failures() { return load(g_failures); }

bool active()
{
	void *own = reinterpret_cast<void *>(&allocfail_calloc);
	return reinterpret_cast<void *>(&::calloc) == own && dlsym(RTLD_DEFAULT, "calloc") == own;
}

void track(bool on)
{
	store(g_tracking, false);
	find_ranges();
	if (on) {
		Lock l;
		memset(g_table, 0, sizeof g_table);
		store(g_live, size_t{0});
	}
	store(g_tracking, on);
}

size_t live() { return load(g_live); }

} /* namespace allocfail */
