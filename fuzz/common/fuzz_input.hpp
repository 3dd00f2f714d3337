/*
 * Framing of the fuzz inputs.  An input is read front to back: single bytes
 * (option flags) and parts, each part a 16-bit little-endian length followed
 * by that many bytes (cut to what is left).  A part is copied into a heap
 * buffer of exactly its size, so that AddressSanitizer sees any read past it.
 */
#ifndef FUZZ_INPUT_HPP
#define FUZZ_INPUT_HPP

#include <stddef.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

class Input {
public:
	Input(const uint8_t *data, size_t size) : p_(data), n_(size) {}

	/* The next byte, or `fallback` when the input is used up. */
	uint8_t byte(uint8_t fallback = 0)
	{
		if (!n_)
			return fallback;
		n_--;
		return *p_++;
	}
	/* The next part; false when the input is used up. */
	bool part(Bytes &out)
	{
		if (n_ < 2)
			return false;
		size_t len = p_[0] | (size_t{p_[1]} << 8);
		p_ += 2;
		n_ -= 2;
		if (len > n_)
			len = n_;
		out.assign(p_, p_ + len);
		p_ += len;
		n_ -= len;
		return true;
	}
	/* Everything not read yet. */
	Bytes rest()
	{
		Bytes b(p_, p_ + n_);
		p_ += n_;
		n_ = 0;
		return b;
	}
	bool empty() const { return n_ == 0; }

private:
	const uint8_t *p_;
	size_t n_;
};

/* The framing written by the seed generator: flag bytes, then parts. */
inline Bytes frame(const Bytes &flags, const std::vector<Bytes> &parts)
{
	Bytes b(flags);
	for (const Bytes &p : parts) {
		size_t len = p.size() > 0xffff ? 0xffff : p.size();
		b.push_back(static_cast<uint8_t>(len));
		b.push_back(static_cast<uint8_t>(len >> 8));
		b.insert(b.end(), p.begin(), p.begin() + static_cast<long>(len));
	}
	return b;
}

/*
 * A heap copy of exactly `b.size()` bytes (one byte for an empty part, with
 * the length still 0).  Free with free().
 */
inline uint8_t *exact_copy(const Bytes &b)
{
	auto *p = static_cast<uint8_t *>(malloc(b.empty() ? 1 : b.size()));
	if (p && !b.empty())
		memcpy(p, b.data(), b.size());
	return p;
}

/*
 * Hands each remaining part of `in`, cut to `max` bytes, to f(data, len)
 * in an exact heap copy that is freed afterwards.
 */
template <class F> void each_part(Input &in, size_t max, F f)
{
	Bytes part;
	while (in.part(part)) {
		if (part.size() > max)
			part.resize(max);
		uint8_t *copy = exact_copy(part);
		if (!copy)
			abort();
		f(copy, part.size());
		free(copy);
	}
}

/*
 * A fresh directory "/tmp/<name>.XXXXXX" holding one file `file`, removed
 * when the process exits.  The file's path, or an empty text on failure.
 */
inline std::string scratch_file(const char *name, const char *file)
{
	static std::string dir, path;
	std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
	std::vector<char> buf(pattern.begin(), pattern.end());
	buf.push_back('\0');
	if (!mkdtemp(buf.data()))
		return "";
	dir = buf.data();
	path = dir + "/" + file;
	atexit([] {
		unlink(path.c_str());
		rmdir(dir.c_str());
	});
	return path;
}

/* Replaces the file at `path` by the `size` bytes at `data`. */
inline bool write_file(const char *path, const uint8_t *data, size_t size)
{
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
	close(fd);
	return ok;
}

} /* namespace fuzz */

#endif /* FUZZ_INPUT_HPP */
