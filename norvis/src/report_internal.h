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

/* Rate-name table: 102 rows of 35 bytes, six groups of 17 rows. */
struct rate_name_row {
	char name[34];
	uint8_t valid;
};
inline constexpr int RATE_NAME_ROWS = 102;
inline constexpr int RATE_NAME_GROUP_ROWS = 17;
extern const std::array<rate_name_row, RATE_NAME_ROWS> RATE_NAME_TABLE;

/* Resource-unit names; entry i names element i of a node's tx_ofdma. */
inline constexpr int RU_NAME_COUNT = 16;
extern const std::array<const char *, RU_NAME_COUNT> RU_NAMES;

/* Highest index of ieee80211_phymode_str that holds a name. */
inline constexpr unsigned PHYMODE_MAX = 43;

} /* namespace norvis */

#endif /* NORVIS_REPORT_INTERNAL_H */
