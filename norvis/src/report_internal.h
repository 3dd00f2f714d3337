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

namespace norvis
{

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

/* Rate-name table: 102 rows of 35 bytes, six groups of 17 rows. */
struct rate_name_row {
	char name[34];
	uint8_t valid;
};
inline constexpr int RATE_NAME_ROWS = 102;
inline constexpr int RATE_NAME_GROUP_ROWS = 17;
extern const std::array<rate_name_row, RATE_NAME_ROWS> rate_name_table;

/* Resource-unit names; entry i names element i of a node's tx_ofdma. */
inline constexpr int RU_NAME_COUNT = 16;
extern const std::array<const char *, RU_NAME_COUNT> ru_names;

/* Highest index of ieee80211_phymode_str that holds a name. */
inline constexpr unsigned PHYMODE_MAX = 43;

} // namespace norvis

#endif /* NORVIS_REPORT_INTERNAL_H */
