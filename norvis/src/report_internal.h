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
 * object, each line a label (an offset into the table's text), the
 * field's offset and width, and its form.  The text holds every label end
 * to end.  Tables are built at compile time from line_spec lists
 * (REPORT_TABLE); report_lines() writes each line with the report_l*
 * form above, or the heading as it stands.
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

struct report_line {
	uint16_t text;
	uint16_t field;
	uint8_t form;
	uint8_t width; /* bytes of the field: 1, 2, 4 or 8 (32 for FORM_AC) */
};

struct line_spec {
	report_form form;
	const char *text;
	uint16_t field;
	uint8_t width;
};

/* The offset and width of field `f` of record `T`, for a line_spec. */
#define REPORT_FIELD(T, f) static_cast<uint16_t>(offsetof(T, f)), static_cast<uint8_t>(sizeof(T::f))

template <size_t N, size_t LEN> struct report_table {
	std::array<report_line, N> lines;
	std::array<char, LEN> text;
};

/* Reached only in constant evaluation of a line whose form does not fit its field. */
void report_line_does_not_fit_its_field();

template <size_t N> constexpr size_t report_text_size(const line_spec (&spec)[N])
{
	size_t n = 0;
	for (const line_spec &l : spec) {
		for (const char *p = l.text; *p; p++)
			n++;
		n++;
	}
	return n;
}

template <size_t LEN, size_t N>
constexpr report_table<N, LEN> make_report_table(const line_spec (&spec)[N])
{
	report_table<N, LEN> t{};
	size_t at = 0;
	for (size_t i = 0; i < N; i++) {
		const line_spec &l = spec[i];
		const bool fits = l.form == FORM_HEADING ? true
				  : l.form == FORM_AC    ? l.width == 4 * sizeof(uint64_t)
				  : l.form == FORM_L64
					  ? l.width == 8 || l.width == 4
					  : l.width <= 4 && (l.width & (l.width - 1)) == 0;
		if (!fits)
			report_line_does_not_fit_its_field();
		t.lines[i] = {static_cast<uint16_t>(at), l.field, l.form, l.width};
		for (const char *p = l.text; *p; p++)
			t.text[at++] = *p;
		t.text[at++] = '\0';
	}
	return t;
}

#define REPORT_TABLE(name, spec) \
	constexpr auto name = make_report_table<report_text_size(spec)>(spec)

void report_lines(FILE *stream, const void *obj, const report_line *lines, size_t n,
		  const char *text);

template <size_t N, size_t LEN>
inline void report_lines(FILE *stream, const void *obj, const report_table<N, LEN> &table)
{
	report_lines(stream, obj, table.lines.data(), N, table.text.data());
}

/* The six data totals that the AP and the radio reports share. */
template <class Stats> inline void report_data_totals(FILE *stream, const Stats *s)
{
	report_l64(stream, "Tx Data Packets", s->tx_data_packets);
	report_l64(stream, "Tx Data Bytes", s->tx_data_bytes);
	report_l64(stream, "Rx Data Packets", s->rx_data_packets);
	report_l64(stream, "Rx Data Bytes", s->rx_data_bytes);
	report_l64(stream, "Tx Unicast Data Packets", s->tx_ucast_data_packets);
	report_l64(stream, "Tx Multi/Broadcast Data Packets", s->tx_mbcast_data_packets);
}

/* The eight error totals that the AP and the radio reports share
   ("Tx failures" before "Tx Dropped" in both). */
template <class Stats> inline void report_error_totals(FILE *stream, const Stats *s)
{
	report_l64(stream, "Rx PHY errors", s->rx_phyerr);
	report_l64(stream, "Rx CRC errors", s->rx_crcerr);
	report_l64(stream, "Rx MIC errors", s->rx_micerr);
	report_l64(stream, "Rx Decryption errors", s->rx_decrypterr);
	report_l64(stream, "Rx PN errors", s->rx_pnerr);
	report_l64(stream, "Rx errors", s->rx_err);
	report_l64(stream, "Tx failures", s->tx_failures);
	report_l64(stream, "Tx Dropped", s->tx_dropped);
}

/* The connection and authorisation counts of the radio and VAP reports. */
template <class Stats> inline void report_connection_totals(FILE *stream, const Stats *s)
{
	report_l64(stream, "Connections refuse Radio limit", s->conn_refuse_radio_limit);
	report_l64(stream, "Connections refuse Vap limit", s->conn_refuse_vap_limit);
	report_l64(stream, "802.11 Auth Attempts", s->auth_attempts);
	report_l64(stream, "802.11 Auth Success", s->auth_success);
	report_l64(stream, "MLME Authorize Attempts", s->mlme_authorize_attempts);
	report_l64(stream, "MLME Authorize Success", s->mlme_authorize_success);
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
