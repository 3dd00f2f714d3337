/*
 * The recursive report written out line by line, from the report tables:
 * each value line one fprintf of its form with the field it names, read
 * from the object in the order of the lines.  Headings the report takes
 * from its line tables go through fputs with a text the compiler does not
 * know; texts the report writes as literals are literals here too, so
 * that the compiler turns both sides' calls into the same stdio calls.
 */
#include "print_baseline.hpp"

#include <stdint.h>
#include <string.h>

namespace norvis_bench {

namespace {

// Column width of the labels. The form %-*s pads on the right up to this width but cuts nothing:
// "Tx Data Packets" (15 characters) gets 16 spaces, "Tx Multi/Broadcast Data Packets" fits
// exactly, and a longer label pushes its own equals sign to the right.
constexpr int W = 31;

// The cast matters because the value goes through variable arguments: uint64_t is unsigned long on
// some platforms, while %llu takes an unsigned long long. The other line helpers cast to the type
// of their own format for the same reason.
void l64(FILE *f, const char *label, uint64_t v)
{
	fprintf(f, "%-*s = %llu\n", W, label, static_cast<unsigned long long>(v));
}
void l32(FILE *f, const char *label, uint32_t v)
{
	fprintf(f, "%-*s = %u\n", W, label, static_cast<unsigned>(v));
}
void l16(FILE *f, const char *label, uint16_t v)
{
	fprintf(f, "%-*s = %hu\n", W, label, static_cast<unsigned short>(v));
}
// Takes a wide value and keeps its low eight bits, so 300 prints as 44 and a negative reading such
// as -60 prints as 196. Use ls16 where the sign has to show.
void l8(FILE *f, const char *label, uint32_t v)
{
	fprintf(f, "%-*s = %hhu\n", W, label, static_cast<unsigned char>(v));
}
// The signed counterpart of l16: a value of -95 prints as -95, where l16 would print 65441.
void ls16(FILE *f, const char *label, int32_t v)
{
	fprintf(f, "%-*s = %hi\n", W, label, static_cast<short>(v));
}
void ltxt(FILE *f, const char *label, const char *text)
{
	fprintf(f, "%-*s = %s\n", W, label, text);
}
// Unlike the other line helpers this one pads nothing and puts a colon after the name. Any
// alignment comes from spaces inside the name tables.
void lname(FILE *f, const char *name, int32_t count)
{
	fprintf(f, "%s: %d\n", name, static_cast<int>(count));
}
/*
 * A heading the report takes from a line table, where the text is not a
 * literal at the call: hidden from the optimiser, which would otherwise
 * write a known text with fwrite.
 */
void heading(FILE *f, const char *text)
{
	// An empty asm statement that emits no instruction. The "+r" operand tells the compiler that
	// the register holding the pointer is both read and rewritten, so it can no longer assume
	// which string arrives at fputs, although the pointer is in fact unchanged.
	asm("" : "+r"(text));
	fputs(text, f);
}
// Prints one line per access category, with the array index fixing the category: 0 best effort, 1
// background, 2 video, 3 voice. The parameter is a reference to an array of exactly four, so
// passing an array of another length does not compile.
void ac(FILE *f, const uint64_t (&v)[4])
{
	l64(f, " Best effort", v[0]);
	l64(f, " Background", v[1]);
	l64(f, " Video", v[2]);
	l64(f, " Voice", v[3]);
}

/* The six data totals of the AP and radio reports. */
template <class T> void data_totals(FILE *f, const T *o)
{
	// The template needs nothing of T but members with these names, so one body serves both
	// structures and each instance reads the fields at that structure's own offsets.
	l64(f, "Tx Data Packets", o->tx_data_packets);
	l64(f, "Tx Data Bytes", o->tx_data_bytes);
	l64(f, "Rx Data Packets", o->rx_data_packets);
	l64(f, "Rx Data Bytes", o->rx_data_bytes);
	l64(f, "Tx Unicast Data Packets", o->tx_ucast_data_packets);
	l64(f, "Tx Multi/Broadcast Data Packets", o->tx_mbcast_data_packets);
}

/* The eight error totals of the AP and radio reports. */
template <class T> void error_totals(FILE *f, const T *o)
{
	l64(f, "Rx PHY errors", o->rx_phyerr);
	l64(f, "Rx CRC errors", o->rx_crcerr);
	l64(f, "Rx MIC errors", o->rx_micerr);
	l64(f, "Rx Decryption errors", o->rx_decrypterr);
	l64(f, "Rx PN errors", o->rx_pnerr);
	l64(f, "Rx errors", o->rx_err);
	l64(f, "Tx failures", o->tx_failures);
	l64(f, "Tx Dropped", o->tx_dropped);
}

/* The connection and authorisation counts of the radio and VAP reports. */
template <class T> void connection_totals(FILE *f, const T *o)
{
	// The radio report and the VAP report both place this block in the middle of their own lines,
	// so changing a line or its order here changes both.
	l64(f, "Connections refuse Radio limit", o->conn_refuse_radio_limit);
	l64(f, "Connections refuse Vap limit", o->conn_refuse_vap_limit);
	l64(f, "802.11 Auth Attempts", o->auth_attempts);
	l64(f, "802.11 Auth Success", o->auth_success);
	l64(f, "MLME Authorize Attempts", o->mlme_authorize_attempts);
	l64(f, "MLME Authorize Success", o->mlme_authorize_success);
}

// Reads one byte of the station entry held in the node. The offset counts bytes, whatever the
// element type of sta_info, because the pointer is cast first; it must lie inside the entry.
uint8_t sta_u8(const nodelevel_stats *n, size_t off)
{
	return reinterpret_cast<const uint8_t *>(n->sta_info)[off];
}
// As sta_u8, for two bytes in the host's byte order. Copying with memcpy avoids reading a uint16_t
// through a pointer of another type or at an address not aligned for it. The last byte read is off
// + 1.
uint16_t sta_u16(const nodelevel_stats *n, size_t off)
{
	uint16_t v;
	memcpy(&v, reinterpret_cast<const uint8_t *>(n->sta_info) + off, sizeof v);
	return v;
}

// Formats into one static buffer: six pairs of digits, five colons and the terminator make 18
// bytes. The next call overwrites the text, so use the result before calling again, do not pass
// two results to one fprintf, and do not call it from two threads at once.
const char *mac_text(const uint8_t *mac)
{
	static char text[18];
	memset(text, 0, sizeof text);
	snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
		 mac[4], mac[5]);
	return text;
}

/* Valid rate names, group by group; row r of group g counts element 17 g + r. */
const char *const OFDM[] = {"OFDM 48 Mbps", "OFDM 24 Mbps", "OFDM 12 Mbps", "OFDM 6 Mbps ",
			    "OFDM 54 Mbps", "OFDM 36 Mbps", "OFDM 18 Mbps", "OFDM 9 Mbps "};
// The trailing spaces in these names are part of the output. They give all names of a group the
// same length, so that the counts printed by lname line up.
const char *const CCK[] = {"CCK 11 Mbps Long  ", "CCK 5.5 Mbps Long ", "CCK 2 Mbps Long   ",
			   "CCK 1 Mbps Long   ", "CCK 11 Mbps Short ", "CCK 5.5 Mbps Short",
			   "CCK 2 Mbps Short  "};
const char *const HT[] = {"HT MCS 0 (BPSK 1/2)  ", "HT MCS 1 (QPSK 1/2)  ", "HT MCS 2 (QPSK 3/4)  ",
			  "HT MCS 3 (16-QAM 1/2)", "HT MCS 4 (16-QAM 3/4)", "HT MCS 5 (64-QAM 2/3)",
			  "HT MCS 6 (64-QAM 3/4)", "HT MCS 7 (64-QAM 5/6)"};
const char *const VHT[] = {
	"VHT MCS 0 (BPSK 1/2)     ", "VHT MCS 1 (QPSK 1/2)     ", "VHT MCS 2 (QPSK 3/4)     ",
	"VHT MCS 3 (16-QAM 1/2)   ", "VHT MCS 4 (16-QAM 3/4)   ", "VHT MCS 5 (64-QAM 2/3)   ",
	"VHT MCS 6 (64-QAM 3/4)   ", "VHT MCS 7 (64-QAM 5/6)   ", "VHT MCS 8 (256-QAM 3/4)  ",
	"VHT MCS 9 (256-QAM 5/6)  ", "VHT MCS 10 (1024-QAM 3/4)", "VHT MCS 11 (1024-QAM 5/6)"};
const char *const HE[] = {
	"HE MCS 0 (BPSK 1/2)     ", "HE MCS 1 (QPSK 1/2)     ", "HE MCS 2 (QPSK 3/4)     ",
	"HE MCS 3 (16-QAM 1/2)   ", "HE MCS 4 (16-QAM 3/4)   ", "HE MCS 5 (64-QAM 2/3)   ",
	"HE MCS 6 (64-QAM 3/4)   ", "HE MCS 7 (64-QAM 5/6)   ", "HE MCS 8 (256-QAM 3/4)  ",
	"HE MCS 9 (256-QAM 5/6)  ", "HE MCS 10 (1024-QAM 3/4)", "HE MCS 11 (1024-QAM 5/6)",
	"HE MCS 12 (4096-QAM 3/4)", "HE MCS 13 (4096-QAM 5/6)"};
const char *const EHT[] = {
	"EHT MCS 0 (BPSK 1/2)     ", "EHT MCS 1 (QPSK 1/2)     ", "EHT MCS 2 (QPSK 3/4)     ",
	"EHT MCS 3 (16-QAM 1/2)   ", "EHT MCS 4 (16-QAM 3/4)   ", "EHT MCS 5 (64-QAM 2/3)   ",
	"EHT MCS 6 (64-QAM 3/4)   ", "EHT MCS 7 (64-QAM 5/6)   ", "EHT MCS 8 (256-QAM 3/4)  ",
	"EHT MCS 9 (256-QAM 5/6)  ", "EHT MCS 10 (1024-QAM 3/4)", "EHT MCS 11 (1024-QAM 5/6)",
	"EHT MCS 12 (4096-QAM 3/4)", "EHT MCS 13 (4096-QAM 5/6)", "EHT MCS 14 (BPSK-DCM 1/2)",
	"EHT MCS 15 (BPSK-DCM 1/2)"};
// A name table with its length, since the pointer alone no longer knows the size of the array. The
// count has to match the table: too large reads past the names, too small drops lines.
struct RateGroup {
	const char *const *names;
	int count;
};
// The position in this array is the group number g used to find the counters, so reordering it
// would put names beside the wrong counts. The groups start at elements 0, 17, 34, 51, 68 and 85.
const RateGroup RATE_GROUPS[] = {{OFDM, 8}, {CCK, 7}, {HT, 8}, {VHT, 12}, {HE, 14}, {EHT, 16}};

// Entry i names counter i of tx_ofdma, so the order is fixed by that array. These names carry no
// padding, and their counts therefore do not line up.
const char *const RU_NAMES[16] = {"RU_26",        "RU_52",      "RU_52_26",       "RU_106",
				  "RU_106_26",    "RU_242",     "RU_484",         "RU_484_242",
				  "RU_996",       "RU_996_484", "RU_996_484_242", "RU_2x996",
				  "RU_2x996_484", "RU_3x996",   "RU_3x996_484",   "RU_4x996"};

// Prints 65 lines (8 + 7 + 8 + 12 + 14 + 16), zero counts included. Each group owns 17 counters,
// and those beyond its names are skipped. "HT MCS 3" is group 2, row 3, so it reads element 37;
// the last one read is element 100 of the 102, for "EHT MCS 15".
void rate_lines(FILE *f, const int32_t (&counts)[102])
{
	for (int g = 0; g < 6; g++)
		for (int r = 0; r < RATE_GROUPS[g].count; r++)
			lname(f, RATE_GROUPS[g].names[r], counts[17 * g + r]);
}

// Whole-number percentage, rounded down: 2 of 3 gives 66. A total of zero gives 0 instead of
// dividing by zero. Multiplying before dividing keeps the fraction from being lost, and in 64 bits
// the product has room for about 1.8e17 packets.
uint32_t twt_share(uint64_t twt, uint64_t total)
{
	return total == 0 ? 0 : static_cast<uint32_t>(twt * 100 / total);
}

// Mixes two sources: the association ID, PHY mode, chain mask and 256 QAM flag come from the raw
// station entry at fixed byte offsets, the rest from the node's own fields.
void mesh_block(FILE *f, const nodelevel_stats *o)
{
	const uint16_t phymode = sta_u16(o, 212);
	const uint8_t chainmask = sta_u8(o, 232);
	fprintf(f, "\n ------ mesh stats for %s ------\n", mac_text(o->macaddr));
	l8(f, "associd: ", sta_u16(o, 106));
	// A mode above 43 is shown with the name at index 2, which keeps the table index within 0 to
	// 43 whatever the station entry holds.
	fprintf(f, "HW mode: %s \n", ieee80211_phymode_str[phymode <= 43 ? phymode : 2]);
	// One byte carries both masks, transmit in the low four bits and receive in the high four:
	// 0x42 prints as tx 2, rx 4.
	fprintf(f, "chainmask (NSS) - tx: %d rx: %d \n", chainmask & 0x0f, chainmask >> 4);
	fprintf(f, "256 QAM support: %s \n", sta_u8(o, 234) ? "Yes" : "No");
	l64(f, "Last rx rate (data): ", o->last_rx_rate);
	l8(f, "Rx RSSI (data): ", o->rx_rssi);
	l64(f, "Last rx rate (mgmt): ", o->last_mgmt_rx_rate);
	l8(f, "Rx RSSI (mgmt): ", o->rx_mgmt_rssi);
	l64(f, "Rx Data Bytes: ", o->rx_data_bytes);
	l64(f, "Rx MIC Errors: ", o->rx_micerr);
	l64(f, "Rx Decryption errors: ", o->rx_decrypterr);
	l64(f, "Rx PN errors: ", o->rx_pnerr);
	l64(f, "Rx errors: ", o->rx_err);
	l64(f, "Last tx rate", o->last_tx_rate);
	l64(f, "Tx Data Packets", o->tx_data_packets);
	l64(f, "Tx Data Bytes", o->tx_data_bytes);
	l64(f, "Tx failures", o->tx_dropped);
	heading(f, "--------------------------------------- \n");
}

// Writes one station's block. The node must be linked below a VAP, because the first line takes
// the VAP's name through the parent pointer.
void node_report(FILE *f, const nodelevel_stats *o)
{
	// STBC support is taken from the HT capabilities first and from the VHT capabilities if the HT
	// bit is clear. Bit 7 is the transmit flag in both.
	const int stbc_tx = (o->ht_caps & 0x0080) ? 1 : (o->vht_caps & 0x0080) ? 1 : 0;
	// The receive field is a number of streams, two bits wide in HT and three in VHT, but it is
	// reduced to yes or no: 0x0100 and 0x0300 both give 1.
	const int stbc_rx = (o->ht_caps & 0x0300) ? 1 : (o->vht_caps & 0x0700) ? 1 : 0;
	// The parent link points at a stats_hdr, and the cast relies on that header being at the start
	// of the VAP object. The same holds for the child and sibling links followed further down.
	const auto *vap = reinterpret_cast<const vaplevel_stats *>(o->hdr.parent);
	// The precision of 16 bounds how much of the interface name is read, so a name that fills its
	// field without a terminator still prints correctly.
	fprintf(f, "Node Level Stats: %s (under VAP %.*s)\n", mac_text(o->macaddr), 16,
		vap->ifname);
	l64(f, "Tx Data Packets", o->tx_data_packets);
	l64(f, "Tx Data Bytes", o->tx_data_bytes);
	l64(f, "Tx Success Data Packets", o->tx_success_data_packets);
	l64(f, "Tx Success Data Bytes", o->tx_success_data_bytes);
	heading(f, "Tx Data Packets per AC:\n");
	ac(f, o->tx_data_packets_ac);
	heading(f, "Rx Data Packets per AC:\n");
	ac(f, o->rx_data_packets_ac);
	l64(f, "Tx Success Unicast Data Packets", o->tx_success_ucast_data_packets);
	heading(f, "TX MCS Stats\n");
	rate_lines(f, o->tx_mcs);
	// Left as a plain literal while the TX heading above goes through heading(). The compiler may
	// turn this call into fwrite but not the other, so swapping the two forms would change which
	// stdio calls are being compared.
	fputs("RX MCS Stats\n", f);
	rate_lines(f, o->rx_mcs);
	fputs("TX OFDMA Stats\n", f);
	for (int i = 0; i < 16; i++)
		lname(f, RU_NAMES[i], o->tx_ofdma[i]);
	l64(f, "Tx Success Unicast Data Bytes", o->tx_success_ucast_data_bytes);
	l64(f, "Tx Success Multicast Data Packets", o->tx_success_mcast_data_packets);
	l64(f, "Tx Success Multicast Data Bytes", o->tx_success_mcast_data_bytes);
	l64(f, "Tx Success Broadcast Data Packets", o->tx_success_bcast_data_packets);
	l64(f, "Tx Success Broadcast Data Bytes", o->tx_success_bcast_data_bytes);
	l64(f, "Last Packet Error Rate (PER)", o->last_per);
	l64(f, "Rx Data Packets", o->rx_data_packets);
	l64(f, "Rx Data Bytes", o->rx_data_bytes);
	l64(f, "Rx Unicast   Data Packets", o->rx_ucast_data_packets);
	l64(f, "Rx Unicast   Data Bytes", o->rx_ucast_data_bytes);
	l64(f, "Rx Multicast Data Packets", o->rx_mcast_data_packets);
	l64(f, "Rx Multicast Data Bytes", o->rx_mcast_data_bytes);
	l32(f, "Average Tx Rate (kbps)", o->avg_tx_rate);
	l32(f, "Average Rx Rate (kbps)", o->avg_rx_rate);
	l64(f, "Last tx rate", o->last_tx_rate);
	l64(f, "Last rx rate", o->last_rx_rate);
	l64(f, "Last mgmt rx rate", o->last_mgmt_rx_rate);
	l64(f, "Rx MIC Errors", o->rx_micerr);
	l64(f, "Rx Decryption errors", o->rx_decrypterr);
	l64(f, "Rx PN errors", o->rx_pnerr);
	l64(f, "Rx errors", o->rx_err);
	l64(f, "Packets Queued", o->packets_queued);
	l64(f, "Tx failed", o->tx_failed);
	l64(f, "Host Discard", o->host_discard);
	l64(f, "Tx Mgmt Packets", o->tx_mgmt_packets);
	l64(f, "Rx Mgmt Packets", o->rx_mgmt_packets);
	l64(f, "Rx mpdu count", o->rx_mpdu_count);
	l64(f, "Rx ppdu count", o->rx_ppdu_count);
	l64(f, "Rx retry count", o->rx_retry_count);
	l64(f, "Tx ppdu count", o->tx_ppdu_count);
	l64(f, "Tx mpdu success count", o->tx_mpdu_success_count);
	l64(f, "Tx mpdu tried count", o->tx_mpdu_tried_count);
	l64(f, "MSDU: Tx failed retry count", o->msdu_tx_failed_retry);
	l64(f, "MSDU: Tx retry count", o->msdu_tx_retry);
	l64(f, "MSDU: Tx multiple retry count", o->msdu_tx_multiple_retry);
	// When the rates are not enabled both lines are left out altogether, whereas the VAP report
	// keeps its rate lines and puts a text in place of the number.
	if (o->ppdu_rate_enab) {
		l32(f, "Avg ppdu Tx rate(kbps)", o->avg_ppdu_tx_rate);
		l32(f, "Avg ppdu Rx rate(kbps)", o->avg_ppdu_rx_rate);
	}
	l64(f, "Tx Dropped(valid for offload driver)    ", o->tx_dropped);
	l8(f, "Tx RSSI for last acknowledged pkt ", o->ack_rssi);
	l8(f, "Rx RSSI", o->rx_rssi);
	l8(f, "Rx Average RSSI", o->rx_avg_rssi);
	l8(f, "Rx MGMT RSSI", o->rx_mgmt_rssi);
	heading(f, "Excessive retries per AC:\n");
	ac(f, o->excessive_retries_ac);
	for (int c = 0; c < 8; c++) {
		const int32_t rssi = o->ack_rssi_chain[c];
		// A reading of -128 marks a chain without a value, and it gets no line. The others keep
		// their own number, counted from 1, so the output may jump from chain 2 to chain 5.
		if (rssi == -128)
			continue;
		// The signal-to-noise ratio is the RSSI minus the noise floor: -60 with a floor of -95
		// gives 35. Subtracting as unsigned wraps for extreme values, where signed overflow would
		// be undefined behaviour.
		const int32_t snr = static_cast<int32_t>(static_cast<uint32_t>(rssi) -
							 static_cast<uint32_t>(o->noise_floor));
		fprintf(f, "Ack RSSI chain %d: RSSI %d \t SNR %d\n", c + 1, static_cast<int>(rssi),
			static_cast<int>(snr));
	}
	// Indexed by chan_width: 0 to 2 give 20, 40 and 80 MHz, and 3 and 4 both give 160. A value of
	// 5 or more has no entry and prints as unknown.
	static constexpr uint32_t MHZ[] = {20, 40, 80, 160, 160};
	if (o->chan_width < 5)
		l32(f, "Band Width", MHZ[o->chan_width]);
	else
		fputs("Band Width: Unknown\n", f);
	fprintf(f, "stbc                            tx(%d) rx(%d)\n", stbc_tx, stbc_rx);
	// This is byte 233 of the entry, while the mesh block reads byte 232. Both split the byte the
	// same way, so the two reports can show different masks for one station.
	const uint8_t chainmask = sta_u8(o, 233);
	fprintf(f, "chainmask (NSS)                 tx(%d) rx(%d)\n", chainmask & 0x0f,
		chainmask >> 4);
	l64(f, "Tx packets for last one second ", o->tx_packets_last_sec);
	l64(f, "Tx bytes for last one second", o->tx_bytes_last_sec);
	l64(f, "Rx packets for last one second ", o->rx_packets_last_sec);
	l64(f, "Rx bytes for last one second", o->rx_bytes_last_sec);
	l32(f, "TWT event type ", o->twt_event_type);
	l32(f, "TWT flow ID ", o->twt_flow_id);
	// Three flags packed in one word: bit 0 broadcast, bit 1 trigger, bit 2 announcement. A value
	// of 5 prints 1, 0 and 1.
	l32(f, "Broadcast TWT  ", o->twt_flags & 0x1u);
	l32(f, "TWT Trigger ", (o->twt_flags >> 1) & 0x1u);
	l32(f, "TWT Announcement ", (o->twt_flags >> 2) & 0x1u);
	l32(f, "TWT Dialog ID", o->twt_dialog_id);
	l32(f, "TWT Wake duration (us)", o->twt_wake_duration);
	l32(f, "TWT Wake interval (us)", o->twt_wake_interval);
	l32(f, "TWT SP offset (us)", o->twt_sp_offset);
	// The transmit share is measured against successful data packets, not against all data packets
	// sent; the receive share below uses all data packets received.
	l32(f, "Percentage of TX pkt in TWT session",
	    twt_share(o->twt_tx_packets, o->tx_success_data_packets));
	l32(f, "Percentage of RX pkt in TWT session",
	    twt_share(o->twt_rx_packets, o->rx_data_packets));
	fputc('\n', f);
	if (display_mesh_stats)
		mesh_block(f, o);
}

// Takes the broadcast part out of a combined count: 10 combined with 3 broadcast gives 7. If the
// broadcast count is the larger one, as with 3 and 10, the combined count is returned unchanged,
// since the subtraction would wrap to a huge number.
uint64_t multicast_only(uint64_t mbcast, uint64_t bcast)
{
	return mbcast < bcast ? mbcast : mbcast - bcast;
}

// Writes the VAP's own lines, then the report of each station linked below it. The VAP must have a
// radio as parent, because its name is on the first line.
void vap_report(FILE *f, const vaplevel_stats *o)
{
	const char *na = "<NO STA/AP>";
	const auto *radio = reinterpret_cast<const radiolevel_stats *>(o->hdr.parent);
	fprintf(f, "VAP Level Stats: %.*s (under radio %.*s)\n", 16, o->ifname, 16, radio->ifname);
	l64(f, "Tx Data Packets", o->tx_data_packets);
	l64(f, "Tx Data Bytes", o->tx_data_bytes);
	l64(f, "Tx Offer Data Packets", o->tx_offer_data_packets);
	l64(f, "Tx Offer Data Bytes", o->tx_offer_data_bytes);
	l64(f, "Tx Data Payload Bytes", o->tx_data_payload_bytes);
	l64(f, "Tx Eapol Packets", o->tx_eapol_packets);
	l64(f, "Rx Data Packets", o->rx_data_packets);
	l64(f, "Rx Data Bytes", o->rx_data_bytes);
	l64(f, "Rx Data Payload Bytes", o->rx_data_payload_bytes);
	heading(f, "Tx Data Packets per AC:\n");
	ac(f, o->tx_data_packets_ac);
	heading(f, "Rx Data Packets per AC:\n");
	ac(f, o->rx_data_packets_ac);
	l64(f, "Tx Unicast Data Packets", o->tx_ucast_data_packets);
	l64(f, "Rx Unicast Data Packets", o->rx_ucast_data_packets);
	l64(f, "Tx Multi/Broadcast Data Packets", o->tx_mbcast_data_packets);
	l64(f, "Rx Multi/Broadcast Data Packets", o->rx_mbcast_data_packets);
	l64(f, "Last Packet Error Rate(PER)", o->last_per);
	// One flag decides both the transmit and the receive rate line. Either way a line is written,
	// so the number of lines does not depend on it.
	if (o->txrx_rate_available)
		l32(f, "Average Tx Rate (kbps)", o->avg_tx_rate);
	else
		ltxt(f, "Average Tx Rate (kbps)", na);
	if (o->txrx_rate_available)
		l32(f, "Average Rx Rate (kbps)", o->avg_rx_rate);
	else
		ltxt(f, "Average Rx Rate (kbps)", na);
	l64(f, "Tx multicast Data Packets",
	    multicast_only(o->tx_mbcast_data_packets, o->tx_bcast_data_packets));
	l64(f, "Tx Broadcast Data Packets", o->tx_bcast_data_packets);
	l64(f, "Tx Broadcast Data Bytes", o->tx_bcast_data_bytes);
	l64(f, "Rx multicast Data Packets",
	    multicast_only(o->rx_mbcast_data_packets, o->rx_bcast_data_packets));
	l64(f, "Rx Broadcast Data Packets", o->rx_bcast_data_packets);
	// Dropped and errored packets are sums of both directions: 4 dropped on transmit and 3 on
	// receive print as 7. The parts follow on lines of their own.
	l64(f, "Packets Dropped", o->tx_dropped + o->rx_dropped);
	l64(f, "Packets Errored", o->rx_err + o->tx_failures);
	l64(f, "Rx errors", o->rx_err);
	l64(f, "Rx Dropped", o->rx_dropped);
	l64(f, "Tx failures", o->tx_failures);
	l64(f, "Tx Dropped", o->tx_dropped);
	l64(f, "Tx Mgmt Failures", o->tx_mgmt_failures);
	l64(f, "Host Discard", o->host_discard);
	l64(f, "Rx MIC Errors", o->rx_micerr);
	l64(f, "Rx PN Errors", o->rx_pnerr);
	l64(f, "Last Tx rate for unicast Packets       ", o->last_tx_rate_ucast);
	l64(f, "Last Tx rate for unicast Packets(mcs)  ", o->last_tx_rate_mcs_ucast);
	l64(f, "Last Tx rate for multicast Packets     ", o->last_tx_rate_mcast);
	l64(f, "Last Tx rate for multicast Packets(mcs)", o->last_tx_rate_mcs_mcast);
	l32(f, "Total number of offchan TX mgmt frames", o->offchan_tx_mgmt);
	l32(f, "Total number of offchan TX data frames", o->offchan_tx_data);
	l32(f, "Number of failed offchan TX frames", o->offchan_tx_failed);
	l64(f, "Total beacons sent to fw in SWBA intr", o->beacons_swba);
	l64(f, "Retries", o->retries);
	l64(f, "Tx Mgmt Packets", o->tx_mgmt_packets);
	l64(f, "Rx Mgmt Packets", o->rx_mgmt_packets);
	connection_totals(f, o);
	l64(f, "Peer delete req", o->peer_delete_req);
	l64(f, "Peer delete resp", o->peer_delete_resp);
	l64(f, "Peer delete all req", o->peer_delete_all_req);
	l64(f, "Peer delete all resp", o->peer_delete_all_resp);
	heading(f, "Excessive retries per AC:\n");
	ac(f, o->excessive_retries_ac);
	l64(f, "Beacon success", o->beacon_success);
	l64(f, "Beacon failed", o->beacon_failed);
	l64(f, "Probe request drops", o->probe_req_drops);
	l64(f, "OOB probe requests", o->oob_probe_reqs);
	l64(f, "Wildcard probe requests drops", o->wildcard_probe_req_drops);
	l64(f, "FILS enable", static_cast<uint64_t>(o->fils_enable));
	l64(f, "FILS frames sent", o->fils_frames_sent);
	l64(f, "FILS frames sent fail", o->fils_frames_sent_fail);
	heading(f, "6GHz stats:\n");
	l64(f, " unsolicited probe response success", o->unsolicited_prb_resp_success);
	l64(f, " unsolicited probe response failed", o->unsolicited_prb_resp_failed);
	l64(f, " 20TU probe response status", o->prb_resp_20tu_status);
	l64(f, " 20TU probe response interval", o->prb_resp_20tu_interval);
	l64(f, "Non-Tx Profile rollback count when ema_ext enabled", o->non_tx_profile_rollback);
	l64(f, "IE Overflow count for Tx/Non-Tx VAP Beacon resource overflow", o->ie_overflow);
	l64(f, "Total number of dpp offchan tx mgmt frames queued", o->dpp_offchan_tx_queued);
	l64(f, "Total number of dpp offchan tx mgmt frames completed", o->dpp_offchan_tx_completed);
	l16(f, "TX/RX EAPOL M1 Packet Count", o->eapol_m1_count);
	l16(f, "TX/RX EAPOL M2 Packet Count", o->eapol_m2_count);
	l16(f, "TX/RX EAPOL M3 Packet Count", o->eapol_m3_count);
	l16(f, "TX/RX EAPOL M4 Packet Count", o->eapol_m4_count);
	fputc('\n', f);
	// Stations form a singly linked list through next. An empty VAP has a null child and the loop
	// writes nothing.
	for (const stats_hdr *n = o->hdr.child; n; n = n->next)
		node_report(f, reinterpret_cast<const nodelevel_stats *>(n));
}

// Writes the VAP counts per EMA group. Without EMA there is a single count, kept in element 0, and
// the other group lines are left out.
void radio_groups(FILE *f, const radiolevel_stats *o, const char *na)
{
	if (!o->ema_enab) {
		l32(f, "Number of Active Vaps", o->active_vaps[0]);
		return;
	}
	// Stops after group 8 even if the stored count is higher, which bounds the index into the
	// per-group arrays. A count of 0 prints nothing.
	for (uint32_t g = 0; g < o->ema_group_count && g < 9; g++) {
		// The group heading appears when there is more than one group to tell apart.
		if (o->ema_group_count != 1)
			fprintf(f, "EMA/MBSSID stats for group id:%d -------\n",
				static_cast<int>(g));
		// A periodicity of 0 stands for not set and is printed as the text passed in by
		// radio_report. The VAP ID below uses 255 for the same purpose, because 0 is printed there
		// as an ordinary ID.
		if (o->profile_periodicity[g] != 0)
			l32(f, "Current profile periodicity", o->profile_periodicity[g]);
		else
			ltxt(f, "Current profile periodicity", na);
		l32(f, "Number of Active Vaps", o->active_vaps[g]);
		if (o->tx_vap_id[g] != 255)
			l32(f, "TX Vap ID", o->tx_vap_id[g]);
		else
			ltxt(f, "TX Vap ID", na);
	}
}

// Writes the radio's own lines, then each VAP below it with that VAP's stations, so a whole radio
// is finished before the next one starts.
void radio_report(FILE *f, const radiolevel_stats *o)
{
	const char *na = "<DISABLED>";
	fprintf(f, "Radio Level Stats: %.*s\n", 16, o->ifname);
	data_totals(f, o);
	heading(f, "Tx Data Packets per AC:\n");
	ac(f, o->tx_data_packets_ac);
	heading(f, "Rx Data Packets per AC:\n");
	ac(f, o->rx_data_packets_ac);
	if (o->chan_util_enab)
		l16(f, "Channel Utilization (0-255)", o->chan_util);
	else
		ltxt(f, "Channel Utilization (0-255)", na);
	l64(f, "Tx Beacon Frames", o->tx_beacon_frames);
	l64(f, "Tx Mgmt Frames", o->tx_mgmt_frames);
	l64(f, "Rx Mgmt Frames", o->rx_mgmt_frames);
	l64(f, "Rx Mgmt Frames dropped(RSSI too low)", o->rx_mgmt_frames_rssi_drop);
	l64(f, "Tx Ctl Frames", o->tx_ctl_frames);
	l64(f, "Rx Ctl Frames", o->rx_ctl_frames);
	l8(f, "Rx RSSI", o->rx_rssi);
	error_totals(f, o);
	connection_totals(f, o);
	l8(f, "Self BSS chan util", o->self_bss_util);
	l8(f, "OBSS chan util", o->obss_util);
	heading(f, "brixon_cycle_counts:\n");
	// The noise floor goes through the signed helper because levels in dBm are normally negative;
	// the counters after it are unsigned.
	ls16(f, "brixon_cycle_cnt: Chan NF (BDF averaged NF_dBm)", o->chan_nf);
	l32(f, "brixon_cycle_cnt: Tx Frame Cnt", o->tx_frame_cnt);
	l32(f, "brixon_cycle_cnt: Rx Frame Cnt", o->rx_frame_cnt);
	l32(f, "brixon_cycle_cnt: Rx Clear Cnt", o->rx_clear_cnt);
	l32(f, "brixon_cycle_cnt: Cycle Cnt", o->cycle_cnt);
	l32(f, "brixon_cycle_cnt: Phy Err Cnt", o->phy_err_cnt);
	l32(f, "brixon_cycle_cnt: Chan Tx Pwr", o->chan_tx_pwr);
	radio_groups(f, o, na);
	if (o->thrput_enab)
		l32(f, "Throughput (kbps)", o->thrput);
	else
		ltxt(f, "Throughput (kbps)", na);
	// The periodic error rate depends on its enable flag, while the total error rate after it is
	// printed in every case.
	if (o->prdic_per_enab)
		l8(f, "PER over configured period (%)", o->prdic_per);
	else
		ltxt(f, "PER over configured period (%)", na);
	l8(f, "Total PER (%)", o->total_per);
	heading(f, "Co-located RNR stats:\n");
	l32(f, " Created vap:", o->rnr_created_vaps);
	l32(f, " Active vap:", o->rnr_active_vaps);
	l32(f, " RNR count:", o->rnr_count);
	l32(f, " 6GHz SoC status:", o->soc_6ghz_status);
	fputc('\n', f);
	for (const stats_hdr *v = o->hdr.child; v; v = v->next)
		vap_report(f, reinterpret_cast<const vaplevel_stats *>(v));
}

// Totals over the whole access point, called when at least one radio exists. Two texts replace
// missing values: one for a measurement that is switched off, the other for rates that are not
// available.
void ap_totals(FILE *f, const aplevel_stats *o)
{
	const char *disabled = "<DISABLED>", *no_sta = "<NO STA>";
	heading(f, "WLAN Stats:\n");
	data_totals(f, o);
	if (o->res_util_enab)
		l16(f, "Resource Utilization (0-255)", o->res_util);
	else
		ltxt(f, "Resource Utilization (0-255)", disabled);
	if (o->txrx_rate_available)
		l32(f, "Average Tx Rate (kbps)", o->avg_tx_rate);
	else
		ltxt(f, "Average Tx Rate (kbps)", no_sta);
	if (o->txrx_rate_available)
		l32(f, "Average Rx Rate (kbps)", o->avg_rx_rate);
	else
		ltxt(f, "Average Rx Rate (kbps)", no_sta);
	error_totals(f, o);
	if (o->thrput_enab)
		l32(f, "Throughput (kbps)", o->thrput);
	else
		ltxt(f, "Throughput (kbps)", disabled);
	l8(f, "Total PER (%)", o->total_per);
	if (o->prdic_per_enab)
		l8(f, "PER over configured period (%)", o->prdic_per);
	else
		ltxt(f, "PER over configured period (%)", disabled);
	fputc('\n', f);
}

} /* namespace */

// Entry point: writes the tree depth first, from the AP through each radio and VAP to the
// stations. It only reads the tree, which must be fully linked and must not change meanwhile.
// Siblings of the given AP object are not visited, and the shared MAC buffer allows one print at a
// time.
void baseline_print(FILE *f, const aplevel_stats *ap)
{
	fputs("AP Level Stats:\n\n", f);
	// Without radios a short message takes the place of the totals, and the loop below then has
	// nothing to visit.
	if (ap->hdr.child == nullptr)
		fputs("WLAN stats:\nNo radio interfaces found\n\n", f);
	else
		ap_totals(f, ap);
	for (const stats_hdr *r = ap->hdr.child; r; r = r->next)
		radio_report(f, reinterpret_cast<const radiolevel_stats *>(r));
}

} /* namespace norvis_bench */
