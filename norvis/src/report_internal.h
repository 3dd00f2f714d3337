/*
 * Shared pieces of the four text reports: the value-line forms and the name
 * tables of the node report.
 *
 * Every value line is a label left-justified in a 31-character field (a
 * longer label is written whole), " = " and the value.
 */
#ifndef NORVIS_REPORT_INTERNAL_H
#define NORVIS_REPORT_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <span>

#include "norvis_internal.h"

namespace norvis {

/* Field width of the labels of every value line. */
inline constexpr int REPORT_LABEL_WIDTH = 31;

/* Interface names are at most 15 characters and a NUL in a 16-byte field;
   the reports never read past the field. */
inline constexpr int REPORT_IFNAME_MAX = 16;

inline void report_l64(FILE *stream, const char *label, uint64_t value)
{
	fprintf(stream, "%-*s = %llu\n", REPORT_LABEL_WIDTH, label,
		static_cast<unsigned long long>(value));
}

inline void report_l32(FILE *stream, const char *label, uint32_t value)
{
	fprintf(stream, "%-*s = %u\n", REPORT_LABEL_WIDTH, label, static_cast<unsigned>(value));
}

inline void report_l16(FILE *stream, const char *label, uint16_t value)
{
	fprintf(stream, "%-*s = %hu\n", REPORT_LABEL_WIDTH, label,
		static_cast<unsigned short>(value));
}

/* Prints the low 8 bits of the value passed. */
inline void report_l8(FILE *stream, const char *label, uint32_t value)
{
	fprintf(stream, "%-*s = %hhu\n", REPORT_LABEL_WIDTH, label,
		static_cast<unsigned char>(value));
}

/* A 32-bit field printed as a signed 16-bit value. */
inline void report_ls16(FILE *stream, const char *label, int32_t value)
{
	fprintf(stream, "%-*s = %hi\n", REPORT_LABEL_WIDTH, label, static_cast<short>(value));
}

/* A fixed text in place of a value that is not available. */
inline void report_ltxt(FILE *stream, const char *label, const char *text)
{
	fprintf(stream, "%-*s = %s\n", REPORT_LABEL_WIDTH, label, text);
}

/* The value line `line` when `available`, else `text` in place of the value. */
template <class Line, class Value>
inline void report_or_text(FILE *stream, Line line, const char *label, bool available, Value value,
			   const char *text)
{
	if (available)
		line(stream, label, value);
	else
		report_ltxt(stream, label, text);
}

/* A table name and a signed count (rate and resource-unit rows). */
inline void report_lname(FILE *stream, const char *name, int32_t count)
{
	fprintf(stream, "%s: %d\n", name, static_cast<int>(count));
}

/* The four per-access-category lines, labels indented by one blank. */
inline void report_ac_lines(FILE *stream, const uint64_t (&per_ac)[4])
{
	static constexpr const char *labels[4] = {" Best effort", " Background", " Video",
						  " Voice"};
	for (int i = 0; i < 4; i++)
		report_l64(stream, labels[i], per_ac[i]);
}

/*
 * Table-driven value lines: a run of lines whose values are fields of one
 * object, each line a label (an offset into one shared text), the field's
 * offset and width, and its form.  Runs are written as line_spec lists
 * (report_lines.h) and packed at compile time; report_lines() writes each
 * line with the report_l* form above, or the heading as it stands.
 */
enum report_form : uint8_t {
	FORM_L64,
	FORM_L32,
	FORM_L16,
	FORM_L8,
	FORM_LS16,
	FORM_HEADING, /* the text as it stands, no value */
	FORM_AC,      /* the four per-access-category lines of a uint64_t[4] */
};

/* One packed line: 4 bytes. */
struct report_line {
	uint32_t text : 13;  /* offset of the label in the shared text */
	uint32_t field : 11; /* offset of the field in the object */
	uint32_t form : 3;   /* report_form */
	uint32_t wlog : 2;   /* log2 of the field's width: 1, 2, 4 or 8 bytes */
};
static_assert(sizeof(report_line) == 4);
inline constexpr size_t REPORT_TEXT_MAX = size_t{1} << 13;
inline constexpr size_t REPORT_FIELD_MAX = size_t{1} << 11;

struct line_spec {
	report_form form;
	const char *text;
	uint16_t field;
	uint8_t width;
};

/* The offset and width of field `f` of record `T`, for a line_spec. */
#define REPORT_FIELD(T, f) static_cast<uint16_t>(offsetof(T, f)), static_cast<uint8_t>(sizeof(T::f))

/* Called only from constant evaluation, where it stops the build: a line that cannot be packed. */
void report_line_does_not_fit();

constexpr size_t report_text_length(const char *s)
{
	size_t n = 0;
	while (s[n])
		n++;
	return n;
}

constexpr bool report_same_text(const char *a, const char *b)
{
	while (*a && *a == *b) {
		a++;
		b++;
	}
	return *a == *b;
}

/* Whether the label of runs[r][i] is also the label of an earlier line. */
template <size_t R>
constexpr bool report_label_seen(const std::span<const line_spec> (&runs)[R], size_t r, size_t i)
{
	const char *t = runs[r][i].text;
	for (size_t pr = 0; pr <= r; pr++)
		for (size_t pi = 0; pi < (pr == r ? i : runs[pr].size()); pi++)
			if (runs[pr][pi].text[0] == t[0] && report_same_text(runs[pr][pi].text, t))
				return true;
	return false;
}

/* Bytes of the shared text: each distinct label once, with its NUL. */
template <size_t R> constexpr size_t report_text_size(const std::span<const line_spec> (&runs)[R])
{
	size_t n = 0;
	for (size_t r = 0; r < R; r++)
		for (size_t i = 0; i < runs[r].size(); i++)
			if (!report_label_seen(runs, r, i))
				n += report_text_length(runs[r][i].text) + 1;
	return n;
}

template <size_t LEN, size_t R>
constexpr std::array<char, LEN> make_report_text(const std::span<const line_spec> (&runs)[R])
{
	std::array<char, LEN> text{};
	size_t at = 0;
	for (size_t r = 0; r < R; r++)
		for (size_t i = 0; i < runs[r].size(); i++) {
			if (report_label_seen(runs, r, i))
				continue;
			for (const char *p = runs[r][i].text; *p; p++)
				text[at++] = *p;
			text[at++] = '\0';
		}
	if (LEN > REPORT_TEXT_MAX)
		report_line_does_not_fit();
	return text;
}

/* The line of `l`, its label found in `text`. */
template <size_t LEN>
constexpr report_line make_report_line(const line_spec &l, const std::array<char, LEN> &text)
{
	size_t at = 0;
	while (at < LEN && !report_same_text(text.data() + at, l.text))
		at += report_text_length(text.data() + at) + 1;
	const bool fits = l.form == FORM_HEADING ? true
			  : l.form == FORM_AC    ? l.width == 4 * sizeof(uint64_t)
			  : l.form == FORM_L64   ? l.width == 8 || l.width == 4
						 : l.width <= 4 && (l.width & (l.width - 1)) == 0;
	if (at >= LEN || !fits || l.field >= REPORT_FIELD_MAX)
		report_line_does_not_fit();
	uint32_t wlog = l.width >= 8 ? 3 : l.width == 4 ? 2 : l.width == 2 ? 1 : 0;
	return {static_cast<uint32_t>(at), l.field, l.form, wlog};
}

template <size_t N, size_t LEN>
constexpr std::array<report_line, N> make_report_table(const line_spec (&spec)[N],
						       const std::array<char, LEN> &text)
{
	std::array<report_line, N> t{};
	for (size_t i = 0; i < N; i++)
		t[i] = make_report_line(spec[i], text);
	return t;
}

/* Writes `n` lines of `obj`'s fields. */
void report_lines(FILE *stream, const void *obj, const report_line *lines, size_t n);

template <size_t N>
inline void report_lines(FILE *stream, const void *obj, const std::array<report_line, N> &table)
{
	report_lines(stream, obj, table.data(), N);
}

/*
 * Rate-name table: 102 rows of 35 bytes, six groups of 17 rows; row k
 * names element k of a node's tx_mcs and rx_mcs.  Only the valid rows'
 * names are stored (end to end); rate_name() gives any row in full.
 */
struct rate_name_row {
	char name[34]; /* NUL-padded */
	uint8_t valid;
};
inline constexpr int RATE_NAME_ROWS = 102;
inline constexpr int RATE_NAME_GROUP_ROWS = 17;
inline constexpr int RATE_NAME_GROUPS = RATE_NAME_ROWS / RATE_NAME_GROUP_ROWS;
/* Row k of the table (0 <= k < RATE_NAME_ROWS). */
rate_name_row rate_name(int k);
/* One LNAME line per valid row, in row order, with the count of its element. */
void report_rate_lines(FILE *stream, const int32_t (&counts)[RATE_NAME_ROWS]);

/* Resource-unit names; name i names element i of a node's tx_ofdma. */
inline constexpr int RU_NAME_COUNT = 16;
const char *ru_name(int i);
/* One LNAME line per resource-unit name, with its count. */
void report_ru_lines(FILE *stream, const int32_t (&counts)[RU_NAME_COUNT]);

/* Highest index of ieee80211_phymode_str that holds a name. */
inline constexpr unsigned PHYMODE_MAX = 43;

} /* namespace norvis */

#endif /* NORVIS_REPORT_INTERNAL_H */
