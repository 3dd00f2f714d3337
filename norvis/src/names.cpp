/*
 * Name tables of the node report: rate names, resource-unit names, the PHY
 * mode names (exported), the mesh switch (exported) and the MAC text.
 */
#include <stdio.h>
#include <string.h>

#include <array>
#include <span>

#include "report_internal.h"

namespace norvis {

// Turns rate indexes, resource-unit indexes and MAC addresses into text for the node report. The
// names are written as separate lists and packed at compile time into one block of NUL-ended
// strings for rates and one for resource units; readers reach a name by stepping over the strings
// before it. A rate index is group times RATE_NAME_GROUP_ROWS plus row, while the packed text
// holds only the named rows, so RATE_GROUP_VALID keeps index and text in step. The name tables are
// constant; the address buffer and the mesh switch are the only state that changes.
static_assert(sizeof(rate_name_row) == 35);
// With `valid` at byte 34 of 35, it is the last byte of the row and no padding follows it.
static_assert(offsetof(rate_name_row, valid) == 34);

namespace {

// The position in the list is the row number that selects the counter, so sorting these by speed
// would put names beside the wrong counts. Trailing spaces give the names of one group equal
// width.
constexpr std::array<const char *, 8> OFDM_NAMES = {
	"OFDM 48 Mbps", "OFDM 24 Mbps", "OFDM 12 Mbps", "OFDM 6 Mbps ",
	"OFDM 54 Mbps", "OFDM 36 Mbps", "OFDM 18 Mbps", "OFDM 9 Mbps ",
};

constexpr std::array<const char *, 7> CCK_NAMES = {
	"CCK 11 Mbps Long  ", "CCK 5.5 Mbps Long ", "CCK 2 Mbps Long   ", "CCK 1 Mbps Long   ",
	"CCK 11 Mbps Short ", "CCK 5.5 Mbps Short", "CCK 2 Mbps Short  ",
};

// Eight names fill rows 0 to 7; later rows of the group have no text and rate_name() reports them
// as invalid.
constexpr std::array<const char *, 8> HT_NAMES = {
	"HT MCS 0 (BPSK 1/2)  ", "HT MCS 1 (QPSK 1/2)  ", "HT MCS 2 (QPSK 3/4)  ",
	"HT MCS 3 (16-QAM 1/2)", "HT MCS 4 (16-QAM 3/4)", "HT MCS 5 (64-QAM 2/3)",
	"HT MCS 6 (64-QAM 3/4)", "HT MCS 7 (64-QAM 5/6)",
};

constexpr std::array<const char *, 12> VHT_NAMES = {
	"VHT MCS 0 (BPSK 1/2)     ", "VHT MCS 1 (QPSK 1/2)     ", "VHT MCS 2 (QPSK 3/4)     ",
	"VHT MCS 3 (16-QAM 1/2)   ", "VHT MCS 4 (16-QAM 3/4)   ", "VHT MCS 5 (64-QAM 2/3)   ",
	"VHT MCS 6 (64-QAM 3/4)   ", "VHT MCS 7 (64-QAM 5/6)   ", "VHT MCS 8 (256-QAM 3/4)  ",
	"VHT MCS 9 (256-QAM 5/6)  ", "VHT MCS 10 (1024-QAM 3/4)", "VHT MCS 11 (1024-QAM 5/6)",
};

constexpr std::array<const char *, 14> HE_NAMES = {
	"HE MCS 0 (BPSK 1/2)     ", "HE MCS 1 (QPSK 1/2)     ", "HE MCS 2 (QPSK 3/4)     ",
	"HE MCS 3 (16-QAM 1/2)   ", "HE MCS 4 (16-QAM 3/4)   ", "HE MCS 5 (64-QAM 2/3)   ",
	"HE MCS 6 (64-QAM 3/4)   ", "HE MCS 7 (64-QAM 5/6)   ", "HE MCS 8 (256-QAM 3/4)  ",
	"HE MCS 9 (256-QAM 5/6)  ", "HE MCS 10 (1024-QAM 3/4)", "HE MCS 11 (1024-QAM 5/6)",
	"HE MCS 12 (4096-QAM 3/4)", "HE MCS 13 (4096-QAM 5/6)",
};

constexpr std::array<const char *, 16> EHT_NAMES = {
	"EHT MCS 0 (BPSK 1/2)     ", "EHT MCS 1 (QPSK 1/2)     ", "EHT MCS 2 (QPSK 3/4)     ",
	"EHT MCS 3 (16-QAM 1/2)   ", "EHT MCS 4 (16-QAM 3/4)   ", "EHT MCS 5 (64-QAM 2/3)   ",
	"EHT MCS 6 (64-QAM 3/4)   ", "EHT MCS 7 (64-QAM 5/6)   ", "EHT MCS 8 (256-QAM 3/4)  ",
	"EHT MCS 9 (256-QAM 5/6)  ", "EHT MCS 10 (1024-QAM 3/4)", "EHT MCS 11 (1024-QAM 5/6)",
	"EHT MCS 12 (4096-QAM 3/4)", "EHT MCS 13 (4096-QAM 5/6)", "EHT MCS 14 (BPSK-DCM 1/2)",
	"EHT MCS 15 (BPSK-DCM 1/2)",
};

constexpr const char *INVALID_RATE_NAME = "INVALID ";

// The order fixes the group number: CCK is 1 and VHT is 3. rate_name() tests for group 3 by
// number, so moving VHT here means changing that test too.
constexpr std::array<std::span<const char *const>, RATE_NAME_GROUPS> RATE_GROUPS = {
	OFDM_NAMES, CCK_NAMES, HT_NAMES, VHT_NAMES, HE_NAMES, EHT_NAMES,
};

// A strlen() that can be evaluated at compile time, as the sizes of the packed arrays require.
constexpr size_t text_length(const char *s)
{
	size_t n = 0;
	while (s[n])
		n++;
	return n;
}

/* Bytes of `names` laid end to end, each with its NUL. */
template <size_t N>
constexpr size_t text_size(const std::array<std::span<const char *const>, N> &groups)
{
	size_t n = 0;
	for (const auto &g : groups)
		for (const char *name : g)
			n += text_length(name) + 1;
	return n;
}

// LEN must be text_size() of the same groups. A smaller value would index past the array, which
// constant evaluation rejects, and a larger one would leave extra empty strings at the end.
template <size_t LEN, size_t N>
constexpr std::array<char, LEN> join(const std::array<std::span<const char *const>, N> &groups)
{
	std::array<char, LEN> text{};
	size_t at = 0;
	for (const auto &g : groups)
		for (const char *name : g) {
			for (size_t i = 0; name[i]; i++)
				text[at++] = name[i];
			// The NUL is what lets readers move on with strlen(name) + 1.
			text[at++] = '\0';
		}
	return text;
}

// Position is the index into the resource-unit counters. If RU_NAME_COUNT exceeded the names
// given, the rest would be null pointers and the compile-time packing would fail to build.
constexpr std::array<const char *, RU_NAME_COUNT> RU_NAME_LIST = {
	"RU_26",        "RU_52",      "RU_52_26",     "RU_106",     "RU_106_26",      "RU_242",
	"RU_484",       "RU_484_242", "RU_996",       "RU_996_484", "RU_996_484_242", "RU_2x996",
	"RU_2x996_484", "RU_3x996",   "RU_3x996_484", "RU_4x996",
};

/* The valid names only, group by group: the invalid rows are never printed. */
constexpr auto RATE_NAME_TEXT = join<text_size(RATE_GROUPS)>(RATE_GROUPS);

constexpr std::array<std::span<const char *const>, 1> RU_GROUPS = {RU_NAME_LIST};
constexpr auto RU_NAME_TEXT = join<text_size(RU_GROUPS)>(RU_GROUPS);

/* Valid rows per group: the first ones of the group. */
constexpr std::array<uint8_t, RATE_NAME_GROUPS> RATE_GROUP_VALID = [] {
	// Gives 8, 7, 8, 12, 14 and 16 for the six lists, so a name added at the end of a list is
	// counted without a second edit.
	std::array<uint8_t, RATE_NAME_GROUPS> n{};
	for (size_t g = 0; g < RATE_NAME_GROUPS; g++)
		n[g] = static_cast<uint8_t>(RATE_GROUPS[g].size());
	return n;
}();

} /* namespace */

void report_rate_lines(FILE *stream, const int32_t (&counts)[RATE_NAME_ROWS])
{
	const char *name = RATE_NAME_TEXT.data();
	for (int g = 0; g < RATE_NAME_GROUPS; g++) {
		// Rows past the valid count are skipped in `counts` and have no text, so `name` already
		// points at the next group's first name when the inner loop ends.
		for (int r = 0; r < RATE_GROUP_VALID[g]; r++) {
			report_lname(stream, name, counts[g * RATE_NAME_GROUP_ROWS + r]);
			name += strlen(name) + 1;
		}
	}
}

void report_ru_lines(FILE *stream, const int32_t (&counts)[RU_NAME_COUNT])
{
	const char *name = RU_NAME_TEXT.data();
	for (int i = 0; i < RU_NAME_COUNT; i++) {
		report_lname(stream, name, counts[i]);
		name += strlen(name) + 1;
	}
}

// `i` must be below RU_NAME_COUNT, as nothing stops the walk at the end of the text. For i = 2 it
// steps over "RU_26" and "RU_52", 6 bytes each, and returns offset 12, "RU_52_26". The result
// points into constant storage and is not to be freed.
const char *ru_name(int i)
{
	const char *name = RU_NAME_TEXT.data();
	while (i-- > 0)
		name += strlen(name) + 1;
	return name;
}

// `k` must be from 0 to below RATE_NAME_GROUPS * RATE_NAME_GROUP_ROWS, because the group indexes
// RATE_GROUP_VALID unchecked. The zeroed row leaves `valid` at 0 unless a real name is found.
rate_name_row rate_name(int k)
{
	rate_name_row row{};
	const int group = k / RATE_NAME_GROUP_ROWS, r = k % RATE_NAME_GROUP_ROWS;
	const char *name = INVALID_RATE_NAME;
	if (r < RATE_GROUP_VALID[group]) {
		const char *p = RATE_NAME_TEXT.data();
		// Counts through all earlier rows but moves `p` only for those with text. For group 1, row
		// 2, it passes 8 OFDM and 2 CCK names and stops at "CCK 2 Mbps Long".
		for (int i = 0; i < group * RATE_NAME_GROUP_ROWS + r; i++)
			if (i % RATE_NAME_GROUP_ROWS < RATE_GROUP_VALID[i / RATE_NAME_GROUP_ROWS])
				p += strlen(p) + 1;
		name = p;
		row.valid = 1;
	} else if (group == 3 && r == RATE_NAME_GROUP_ROWS - 1) {
		name = ""; /* the VHT group's last row has no name */
	}
	bounded_copy(row.name, name, sizeof row.name);
	return row;
}

char *macaddr_to_text(const uint8_t *mac)
{
	// Holds 17 characters and the NUL. Two calls among the arguments of one printf() would both
	// show the same address, so copy the first result before converting another.
	static char text[18];

	memset(text, 0, sizeof text);
	snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
		 mac[4], mac[5]);
	return text;
}

} /* namespace norvis */

/* Exported through its declaration in norvis.h. */
const char *const ieee80211_phymode_str[norvis::PHYMODE_MAX + 2] = {
	"IEEE80211_MODE_AUTO",
	"IEEE80211_MODE_11A",
	"IEEE80211_MODE_11B",
	"IEEE80211_MODE_11G",
	"IEEE80211_MODE_FH",
	"IEEE80211_MODE_TURBO_A",
	"IEEE80211_MODE_TURBO_G",
	"IEEE80211_MODE_11NA_HT20",
	"IEEE80211_MODE_11NG_HT20",
	"IEEE80211_MODE_11NA_HT40PLUS",
	"IEEE80211_MODE_11NA_HT40MINUS",
	"IEEE80211_MODE_11NG_HT40PLUS",
	"IEEE80211_MODE_11NG_HT40MINUS",
	"IEEE80211_MODE_11NG_HT40",
	"IEEE80211_MODE_11NA_HT40",
	"IEEE80211_MODE_11AC_VHT20",
	"IEEE80211_MODE_11AC_VHT40PLUS",
	"IEEE80211_MODE_11AC_VHT40MINUS",
	"IEEE80211_MODE_11AC_VHT40",
	"IEEE80211_MODE_11AC_VHT80",
	"IEEE80211_MODE_11AC_VHT160",
	"IEEE80211_MODE_11AC_VHT80_80",
	"IEEE80211_MODE_11AXA_HE20",
	"IEEE80211_MODE_11AXG_HE20",
	"IEEE80211_MODE_11AXA_HE40PLUS",
	"IEEE80211_MODE_11AXA_HE40MINUS",
	"IEEE80211_MODE_11AXG_HE40PLUS",
	"IEEE80211_MODE_11AXG_HE40MINUS",
	"IEEE80211_MODE_11AXA_HE40",
	"IEEE80211_MODE_11AXG_HE40",
	"IEEE80211_MODE_11AXA_HE80",
	"IEEE80211_MODE_11AXA_HE160",
	"IEEE80211_MODE_11AXA_HE80_80",
	"IEEE80211_MODE_11BEA_EHT20",
	"IEEE80211_MODE_11BEG_EHT20",
	"IEEE80211_MODE_11BEA_EHT40PLUS",
	"IEEE80211_MODE_11BEA_EHT40MINUS",
	"IEEE80211_MODE_11BEG_EHT40PLUS",
	"IEEE80211_MODE_11BEG_EHT40MINUS",
	"IEEE80211_MODE_11BEA_EHT40",
	"IEEE80211_MODE_11BEG_EHT40",
	"IEEE80211_MODE_11BEA_EHT80",
	"IEEE80211_MODE_11BEA_EHT160",
	"IEEE80211_MODE_11BEA_EHT320",
	nullptr,
};

// Off until set to nonzero; nodelevel_display_stats() then adds the mesh block.
int display_mesh_stats = 0;
