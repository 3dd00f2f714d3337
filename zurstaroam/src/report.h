/* What the daemon tells an operator: a JSON status file and a Prometheus
 * text file, each replaced whole after every pass. */
#ifndef ZURSTAROAM_REPORT_H
#define ZURSTAROAM_REPORT_H

#include <cstddef>

namespace zur {

/* A report on its way to a file descriptor: bytes are gathered in buf
 * and written when it is full and by report_flush.  After a failed write
 * nothing more is written; err keeps its errno. */
struct report_out {
	int fd;
	int err; /* errno of the first failed write, 0 while none failed */
	size_t len;
	char buf[512];
};

void put_bytes(report_out &o, const char *bytes, size_t len);
void put_text(report_out &o, const char *text);
void put_char(report_out &o, char c);

/* Writes a number in decimal: the magnitude, after a minus sign when
 * negative. */
void put_decimal(report_out &o, unsigned long long magnitude, bool negative = false);

inline void put_signed(report_out &o, long long value)
{
	unsigned long long magnitude = static_cast<unsigned long long>(value);
	put_decimal(o, value < 0 ? 0 - magnitude : magnitude, value < 0);
}

/* Writes what buf holds; returns 0 or the errno of the first failed write. */
[[nodiscard]] int report_flush(report_out &o);

/* One file the daemon keeps up to date; path NULL when not asked for. */
struct report_file {
	const char *path;
	void (*write)(report_out &o);
	bool warned; /* the last attempt failed and said so */
};

/* The status document: the daemon and each station (state.h). */
void write_status(report_out &o);

/* The same in the Prometheus text format. */
void write_metrics(report_out &o);

/* How write_quoted writes a text, quotes included: '"' and '\' escaped
 * in both, valid UTF-8 as it is.
 * - JSON: control characters as \u00XX, and each byte that is not part
 *   of valid UTF-8 as the code point of the same value (\u00XX), so that
 *   the document stays valid;
 * - LABEL (a Prometheus label value): newline as \n, and each byte that
 *   is not part of valid UTF-8 replaced by U+FFFD. */
enum class quoting { JSON, LABEL };

void write_quoted(report_out &o, const char *text, size_t len, quoting how);

/* Name of each station_activity but UNKNOWN, from DISABLED on. */
constexpr int ACTIVITY_NAME_COUNT = 5;
extern const char ACTIVITY_NAMES[ACTIVITY_NAME_COUNT][9];

/* Length of the valid UTF-8 sequence at text (at most len bytes), or 0
 * when the byte there does not start one. */
[[nodiscard]] size_t utf8_sequence(const unsigned char *text, size_t len);

/* Writes the file through a temporary file in its own directory, renamed
 * over it, so that a reader sees the old file or the new one, whole.  A
 * failure is logged once as a warning until a write succeeds again; true
 * if the file was replaced. */
bool replace_report_file(report_file &file);

} /* namespace zur */

#endif /* ZURSTAROAM_REPORT_H */
