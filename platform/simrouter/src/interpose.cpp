/*
 * libc entry points interposed in front of the real ones: the model answers
 * for /sys/class/net/ and for the ioctls of the interfaces it knows, and
 * everything else goes on to the next definition (libc, or a sanitizer's
 * interceptor) through dlsym(RTLD_NEXT, ...).
 *
 * Built without _FILE_OFFSET_BITS=64 so that the plain and the 64-bit
 * variants (readdir/readdir64, fopen/fopen64, open/open64) are separate
 * symbols here: callers built with 64-bit offsets on the 32-bit target reach
 * the *64 names.
 */
#undef _FILE_OFFSET_BITS
#include "model.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <set>

#ifndef __THROW
#define __THROW
#endif

#define SIM_INTERPOSE extern "C" __attribute__((visibility("default")))

namespace {

using sim::detail::PathAnswer;

template <typename F> F next(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

#define REAL(fn) (next<decltype(&fn)>(#fn))

/* A simulated directory handed out as a DIR *. */
struct FakeDir {
	std::vector<sim::DirEntry> entries; /* ".", "..", then the listing */
	size_t pos = 0;
	struct dirent d;
#ifdef __GLIBC__
	struct dirent64 d64;
#endif
};

std::mutex dirs_mu;
std::set<void *> &dirs()
{
	static std::set<void *> *s = new std::set<void *>;
	return *s;
}

FakeDir *fake(DIR *d)
{
	std::lock_guard g(dirs_mu);
	return dirs().count(d) ? reinterpret_cast<FakeDir *>(d) : nullptr;
}

DIR *make_dir(std::vector<sim::DirEntry> entries)
{
	auto *f = new FakeDir;
	f->entries.push_back({".", DT_DIR});
	f->entries.push_back({"..", DT_DIR});
	for (auto &e : entries)
		f->entries.push_back(std::move(e));
	std::lock_guard g(dirs_mu);
	dirs().insert(f);
	return reinterpret_cast<DIR *>(f);
}

template <typename D> D *next_entry(FakeDir *f, D *d)
{
	if (f->pos >= f->entries.size())
		return nullptr; /* end: errno untouched */
	const auto &e = f->entries[f->pos++];
	memset(d, 0, sizeof *d);
	d->d_ino = f->pos;
	d->d_off = static_cast<decltype(d->d_off)>(f->pos);
	d->d_reclen = sizeof *d;
	d->d_type = e.dtype;
	snprintf(d->d_name, sizeof d->d_name, "%s", e.name.c_str());
	return d;
}

/* A descriptor that reads `content` from its start. */
int content_fd(const std::string &content)
{
	int fd = memfd_create("simrouter", MFD_CLOEXEC);
	if (fd < 0)
		return -1;
	if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
	    lseek(fd, 0, SEEK_SET) != 0) {
		int e = errno;
		close(fd);
		errno = e;
		return -1;
	}
	return fd;
}

/* open(2) of a simulated path: a descriptor, or -1 with errno. */
int open_answer(const PathAnswer &a, int flags, int (*real_open)(const char *, int, ...))
{
	bool writing = (flags & O_ACCMODE) != O_RDONLY;
	switch (a.kind) {
	case PathAnswer::Kind::error:
		errno = a.err;
		return -1;
	case PathAnswer::Kind::dir:
		if (writing) {
			errno = EISDIR;
			return -1;
		}
		/* Any real directory reads like a sysfs one: EISDIR. */
		return real_open("/", O_RDONLY | O_DIRECTORY | (flags & O_CLOEXEC));
	case PathAnswer::Kind::file:
		if (writing) {
			errno = EACCES;
			return -1;
		}
		if (flags & O_DIRECTORY) {
			errno = ENOTDIR;
			return -1;
		}
		return content_fd(a.content);
	default:
		errno = EINVAL;
		return -1;
	}
}

FILE *fopen_answer(const PathAnswer &a, const char *mode, int (*real_open)(const char *, int, ...))
{
	int flags = O_RDONLY;
	if (mode[0] != 'r' || strchr(mode, '+'))
		flags = O_RDWR;
	int fd = open_answer(a, flags, real_open);
	if (fd < 0)
		return nullptr;
	FILE *f = fdopen(fd, "r");
	if (!f) {
		int e = errno;
		close(fd);
		errno = e;
	}
	return f;
}

DIR *opendir_answer(const PathAnswer &a)
{
	if (a.kind == PathAnswer::Kind::error) {
		errno = a.err;
		return nullptr;
	}
	if (a.kind == PathAnswer::Kind::file) {
		errno = ENOTDIR;
		return nullptr;
	}
	return make_dir(a.entries);
}

int open_mode(int flags, va_list ap)
{
	if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
		return va_arg(ap, int);
	return 0;
}

using FopenFn = FILE *(*)(const char *, const char *);
using OpenFn = int (*)(const char *, int, ...);

FILE *sim_fopen(const char *path, const char *mode, FopenFn real)
{
	PathAnswer a = sim::detail::sysfs_lookup(path);
	if (a.kind == PathAnswer::Kind::not_ours)
		return real(path, mode);
	return fopen_answer(a, mode, next<OpenFn>("open"));
}

int sim_open(const char *path, int flags, int mode, OpenFn real)
{
	PathAnswer a = sim::detail::sysfs_lookup(path);
	if (a.kind == PathAnswer::Kind::not_ours)
		return real(path, flags, mode);
	return open_answer(a, flags, next<OpenFn>("open"));
}

} /* namespace */

SIM_INTERPOSE DIR *opendir(const char *name)
{
	PathAnswer a = sim::detail::sysfs_lookup(name);
	if (a.kind == PathAnswer::Kind::not_ours)
		return REAL(opendir)(name);
	return opendir_answer(a);
}

SIM_INTERPOSE struct dirent *readdir(DIR *d)
{
	if (FakeDir *f = fake(d))
		return next_entry(f, &f->d);
	return REAL(readdir)(d);
}

#ifdef __GLIBC__ /* musl's *64 names are macros for the plain ones */
SIM_INTERPOSE struct dirent64 *readdir64(DIR *d)
{
	if (FakeDir *f = fake(d))
		return next_entry(f, &f->d64);
	return REAL(readdir64)(d);
}
#endif

SIM_INTERPOSE int closedir(DIR *d)
{
	if (FakeDir *f = fake(d)) {
		{
			std::lock_guard g(dirs_mu);
			dirs().erase(f);
		}
		delete f;
		return 0;
	}
	return REAL(closedir)(d);
}

SIM_INTERPOSE int dirfd(DIR *d) __THROW
{
	if (fake(d)) {
		errno = ENOTSUP;
		return -1;
	}
	return REAL(dirfd)(d);
}

SIM_INTERPOSE FILE *fopen(const char *path, const char *mode)
{
	return sim_fopen(path, mode, REAL(fopen));
}

SIM_INTERPOSE int open(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int mode = open_mode(flags, ap);
	va_end(ap);
	return sim_open(path, flags, mode, REAL(open));
}

#ifdef __GLIBC__
SIM_INTERPOSE FILE *fopen64(const char *path, const char *mode)
{
	return sim_fopen(path, mode, REAL(fopen64));
}

SIM_INTERPOSE int open64(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int mode = open_mode(flags, ap);
	va_end(ap);
	return sim_open(path, flags, mode, REAL(open64));
}
#endif

#ifdef __GLIBC__
SIM_INTERPOSE int ioctl(int fd, unsigned long req, ...) __THROW
#else
SIM_INTERPOSE int ioctl(int fd, int req, ...)
#endif
{
	va_list ap;
	va_start(ap, req);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	int ret;
	if (sim::detail::ioctl_answer(static_cast<unsigned long>(req), arg, &ret))
		return ret;
	return REAL(ioctl)(fd, req, arg);
}
