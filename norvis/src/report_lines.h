/*
 * The runs of value lines of the four reports, in report order, each a
 * list of label, form and field; the lines the reports compute or print
 * conditionally are written by the reports between these runs.  All
 * labels share one text (REPORT_TEXT), each label once.
 */
#ifndef NORVIS_REPORT_LINES_H
#define NORVIS_REPORT_LINES_H

#include "report_internal.h"

namespace norvis {

/* clang-format off */
/* The six data totals of the AP and radio reports. */
#define REPORT_DATA_TOTALS(T)                                                              \
	{FORM_L64, "Tx Data Packets", REPORT_FIELD(T, tx_data_packets)},                   \
	{FORM_L64, "Tx Data Bytes", REPORT_FIELD(T, tx_data_bytes)},                       \
	{FORM_L64, "Rx Data Packets", REPORT_FIELD(T, rx_data_packets)},                   \
	{FORM_L64, "Rx Data Bytes", REPORT_FIELD(T, rx_data_bytes)},                       \
	{FORM_L64, "Tx Unicast Data Packets", REPORT_FIELD(T, tx_ucast_data_packets)},     \
	{FORM_L64, "Tx Multi/Broadcast Data Packets", REPORT_FIELD(T, tx_mbcast_data_packets)}

/* The eight error totals of the AP and radio reports ("Tx failures" before "Tx Dropped"). */
#define REPORT_ERROR_TOTALS(T)                                                  \
	{FORM_L64, "Rx PHY errors", REPORT_FIELD(T, rx_phyerr)},                \
	{FORM_L64, "Rx CRC errors", REPORT_FIELD(T, rx_crcerr)},                \
	{FORM_L64, "Rx MIC errors", REPORT_FIELD(T, rx_micerr)},                \
	{FORM_L64, "Rx Decryption errors", REPORT_FIELD(T, rx_decrypterr)},     \
	{FORM_L64, "Rx PN errors", REPORT_FIELD(T, rx_pnerr)},                  \
	{FORM_L64, "Rx errors", REPORT_FIELD(T, rx_err)},                       \
	{FORM_L64, "Tx failures", REPORT_FIELD(T, tx_failures)},                \
	{FORM_L64, "Tx Dropped", REPORT_FIELD(T, tx_dropped)}

/* The connection and authorisation counts of the radio and VAP reports. */
#define REPORT_CONNECTION_TOTALS(T)                                                              \
	{FORM_L64, "Connections refuse Radio limit", REPORT_FIELD(T, conn_refuse_radio_limit)}, \
	{FORM_L64, "Connections refuse Vap limit", REPORT_FIELD(T, conn_refuse_vap_limit)},     \
	{FORM_L64, "802.11 Auth Attempts", REPORT_FIELD(T, auth_attempts)},                     \
	{FORM_L64, "802.11 Auth Success", REPORT_FIELD(T, auth_success)},                       \
	{FORM_L64, "MLME Authorize Attempts", REPORT_FIELD(T, mlme_authorize_attempts)},        \
	{FORM_L64, "MLME Authorize Success", REPORT_FIELD(T, mlme_authorize_success)}
/* clang-format on */

inline constexpr line_spec AP_DATA_LINES[] = {
	{FORM_HEADING, "WLAN Stats:\n", 0, 0},
	REPORT_DATA_TOTALS(aplevel_stats),
};
/* Kept apart from AP_DATA_LINES because ap_totals writes the utilisation and rate lines between
   the two. RADIO_BODY_LINES expands the same macro, so its eight labels add nothing to the shared
   text. A new run has to be listed in REPORT_RUNS as well: a label that no listed run contains is
   not found by make_report_line, and that stops the build when the run is packed. */
inline constexpr line_spec AP_ERROR_LINES[] = {
	REPORT_ERROR_TOTALS(aplevel_stats),
};
/* A heading is written as it stands, so it carries its own newline, and its field and width are
   unused zeros. The label of a FORM_AC row is not printed, since report_ac_lines supplies the four
   indented names; the heading above it is what tells the Tx group from the Rx group, so each pair
   has to stay together. The field of such a row must be 32 bytes wide, four 64-bit counters, or
   the build stops. */
inline constexpr line_spec RADIO_HEAD_LINES[] = {
	REPORT_DATA_TOTALS(radiolevel_stats),
	{FORM_HEADING, "Tx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(radiolevel_stats, tx_data_packets_ac)},
	{FORM_HEADING, "Rx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(radiolevel_stats, rx_data_packets_ac)},
};
/* Chan NF needs the signed form: field_value zero-extends what it loads, and the cast to a 16-bit
   signed value brings the sign back, so a stored -96 prints as -96. For formats 1 and 2 the Phy
   Err Cnt row shows a number that is also part of Rx PHY errors: with 30 in the other word and 12
   here, the two rows print 42 and 12. The label for dropped management frames has 36 characters,
   so its equals sign stands 5 columns to the right of the usual place. */
inline constexpr line_spec RADIO_BODY_LINES[] = {
	{FORM_L64, "Tx Beacon Frames", REPORT_FIELD(radiolevel_stats, tx_beacon_frames)},
	{FORM_L64, "Tx Mgmt Frames", REPORT_FIELD(radiolevel_stats, tx_mgmt_frames)},
	{FORM_L64, "Rx Mgmt Frames", REPORT_FIELD(radiolevel_stats, rx_mgmt_frames)},
	{FORM_L64, "Rx Mgmt Frames dropped(RSSI too low)",
	 REPORT_FIELD(radiolevel_stats, rx_mgmt_frames_rssi_drop)},
	{FORM_L64, "Tx Ctl Frames", REPORT_FIELD(radiolevel_stats, tx_ctl_frames)},
	{FORM_L64, "Rx Ctl Frames", REPORT_FIELD(radiolevel_stats, rx_ctl_frames)},
	{FORM_L8, "Rx RSSI", REPORT_FIELD(radiolevel_stats, rx_rssi)},
	REPORT_ERROR_TOTALS(radiolevel_stats),
	REPORT_CONNECTION_TOTALS(radiolevel_stats),
	{FORM_L8, "Self BSS chan util", REPORT_FIELD(radiolevel_stats, self_bss_util)},
	{FORM_L8, "OBSS chan util", REPORT_FIELD(radiolevel_stats, obss_util)},
	{FORM_HEADING, "brixon_cycle_counts:\n", 0, 0},
	{FORM_LS16, "brixon_cycle_cnt: Chan NF (BDF averaged NF_dBm)",
	 REPORT_FIELD(radiolevel_stats, chan_nf)},
	{FORM_L32, "brixon_cycle_cnt: Tx Frame Cnt", REPORT_FIELD(radiolevel_stats, tx_frame_cnt)},
	{FORM_L32, "brixon_cycle_cnt: Rx Frame Cnt", REPORT_FIELD(radiolevel_stats, rx_frame_cnt)},
	{FORM_L32, "brixon_cycle_cnt: Rx Clear Cnt", REPORT_FIELD(radiolevel_stats, rx_clear_cnt)},
	{FORM_L32, "brixon_cycle_cnt: Cycle Cnt", REPORT_FIELD(radiolevel_stats, cycle_cnt)},
	{FORM_L32, "brixon_cycle_cnt: Phy Err Cnt", REPORT_FIELD(radiolevel_stats, phy_err_cnt)},
	{FORM_L32, "brixon_cycle_cnt: Chan Tx Pwr", REPORT_FIELD(radiolevel_stats, chan_tx_pwr)},
};
/* Total PER is the mean over the VAPs once gather_vaps has seen at least one, and otherwise the
   value set with the radio's own record. The four RNR values are filled by read_format12 alone, so
   for format 0 these rows show whatever the record held before. The colon and the leading blank
   belong to the labels, and the usual padding and equals sign still follow them. */
inline constexpr line_spec RADIO_TAIL_LINES[] = {
	{FORM_L8, "Total PER (%)", REPORT_FIELD(radiolevel_stats, total_per)},
	{FORM_HEADING, "Co-located RNR stats:\n", 0, 0},
	{FORM_L32, " Created vap:", REPORT_FIELD(radiolevel_stats, rnr_created_vaps)},
	{FORM_L32, " Active vap:", REPORT_FIELD(radiolevel_stats, rnr_active_vaps)},
	{FORM_L32, " RNR count:", REPORT_FIELD(radiolevel_stats, rnr_count)},
	{FORM_L32, " 6GHz SoC status:", REPORT_FIELD(radiolevel_stats, soc_6ghz_status)},
};
/* FORM_L64 accepts fields of 4 or 8 bytes and the table records which, so changing a counter
   between these widths needs no edit here. The value is zero-extended: a 32-bit field with all
   bits set prints 4294967295, even if its type is signed. The two Multi/Broadcast labels are
   exactly 31 characters long, so they fill the label field and are the longest that still keep the
   equals signs in line. */
inline constexpr line_spec VAP_HEAD_LINES[] = {
	{FORM_L64, "Tx Data Packets", REPORT_FIELD(vaplevel_stats, tx_data_packets)},
	{FORM_L64, "Tx Data Bytes", REPORT_FIELD(vaplevel_stats, tx_data_bytes)},
	{FORM_L64, "Tx Offer Data Packets", REPORT_FIELD(vaplevel_stats, tx_offer_data_packets)},
	{FORM_L64, "Tx Offer Data Bytes", REPORT_FIELD(vaplevel_stats, tx_offer_data_bytes)},
	{FORM_L64, "Tx Data Payload Bytes", REPORT_FIELD(vaplevel_stats, tx_data_payload_bytes)},
	{FORM_L64, "Tx Eapol Packets", REPORT_FIELD(vaplevel_stats, tx_eapol_packets)},
	{FORM_L64, "Rx Data Packets", REPORT_FIELD(vaplevel_stats, rx_data_packets)},
	{FORM_L64, "Rx Data Bytes", REPORT_FIELD(vaplevel_stats, rx_data_bytes)},
	{FORM_L64, "Rx Data Payload Bytes", REPORT_FIELD(vaplevel_stats, rx_data_payload_bytes)},
	{FORM_HEADING, "Tx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(vaplevel_stats, tx_data_packets_ac)},
	{FORM_HEADING, "Rx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(vaplevel_stats, rx_data_packets_ac)},
	{FORM_L64, "Tx Unicast Data Packets", REPORT_FIELD(vaplevel_stats, tx_ucast_data_packets)},
	{FORM_L64, "Rx Unicast Data Packets", REPORT_FIELD(vaplevel_stats, rx_ucast_data_packets)},
	{FORM_L64, "Tx Multi/Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, tx_mbcast_data_packets)},
	{FORM_L64, "Rx Multi/Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, rx_mbcast_data_packets)},
	{FORM_L64, "Last Packet Error Rate(PER)", REPORT_FIELD(vaplevel_stats, last_per)},
};
/* A run of its own, so that the caller can place these rows, or leave them out, independently of
   the rows before and after; report_lines itself has no conditions and writes each row of the
   table it is given. */
inline constexpr line_spec VAP_BCAST_TX_LINES[] = {
	{FORM_L64, "Tx Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, tx_bcast_data_packets)},
	{FORM_L64, "Tx Broadcast Data Bytes", REPORT_FIELD(vaplevel_stats, tx_bcast_data_bytes)},
};
/* The receive side has a packet count only, without the byte count of the transmit run. A table of
   one row still goes through the same packing, so its label and field offset get the same
   build-time checks as those of the long runs. */
inline constexpr line_spec VAP_BCAST_RX_LINES[] = {
	{FORM_L64, "Rx Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, rx_bcast_data_packets)},
};
/* The four last-rate labels are padded by hand to 39 characters each. They exceed the 31-character
   field, which therefore adds no blanks, and the trailing ones are what lines up their equals
   signs. Labels are shared only when they match exactly: Rx MIC Errors here and Rx MIC errors in
   the radio report are two entries. Several rows feed the radio's totals through add_vap_counters,
   among them the connection counts and the management packets. The EAPOL rows print 16 bits, so
   65537 in a wider field would show as 1. */
inline constexpr line_spec VAP_TAIL_LINES[] = {
	{FORM_L64, "Rx errors", REPORT_FIELD(vaplevel_stats, rx_err)},
	{FORM_L64, "Rx Dropped", REPORT_FIELD(vaplevel_stats, rx_dropped)},
	{FORM_L64, "Tx failures", REPORT_FIELD(vaplevel_stats, tx_failures)},
	{FORM_L64, "Tx Dropped", REPORT_FIELD(vaplevel_stats, tx_dropped)},
	{FORM_L64, "Tx Mgmt Failures", REPORT_FIELD(vaplevel_stats, tx_mgmt_failures)},
	{FORM_L64, "Host Discard", REPORT_FIELD(vaplevel_stats, host_discard)},
	{FORM_L64, "Rx MIC Errors", REPORT_FIELD(vaplevel_stats, rx_micerr)},
	{FORM_L64, "Rx PN Errors", REPORT_FIELD(vaplevel_stats, rx_pnerr)},
	{FORM_L64, "Last Tx rate for unicast Packets       ",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_ucast)},
	{FORM_L64, "Last Tx rate for unicast Packets(mcs)  ",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_mcs_ucast)},
	{FORM_L64, "Last Tx rate for multicast Packets     ",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_mcast)},
	{FORM_L64, "Last Tx rate for multicast Packets(mcs)",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_mcs_mcast)},
	{FORM_L32, "Total number of offchan TX mgmt frames",
	 REPORT_FIELD(vaplevel_stats, offchan_tx_mgmt)},
	{FORM_L32, "Total number of offchan TX data frames",
	 REPORT_FIELD(vaplevel_stats, offchan_tx_data)},
	{FORM_L32, "Number of failed offchan TX frames",
	 REPORT_FIELD(vaplevel_stats, offchan_tx_failed)},
	{FORM_L64, "Total beacons sent to fw in SWBA intr",
	 REPORT_FIELD(vaplevel_stats, beacons_swba)},
	{FORM_L64, "Retries", REPORT_FIELD(vaplevel_stats, retries)},
	{FORM_L64, "Tx Mgmt Packets", REPORT_FIELD(vaplevel_stats, tx_mgmt_packets)},
	{FORM_L64, "Rx Mgmt Packets", REPORT_FIELD(vaplevel_stats, rx_mgmt_packets)},
	REPORT_CONNECTION_TOTALS(vaplevel_stats),
	{FORM_L64, "Peer delete req", REPORT_FIELD(vaplevel_stats, peer_delete_req)},
	{FORM_L64, "Peer delete resp", REPORT_FIELD(vaplevel_stats, peer_delete_resp)},
	{FORM_L64, "Peer delete all req", REPORT_FIELD(vaplevel_stats, peer_delete_all_req)},
	{FORM_L64, "Peer delete all resp", REPORT_FIELD(vaplevel_stats, peer_delete_all_resp)},
	{FORM_HEADING, "Excessive retries per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(vaplevel_stats, excessive_retries_ac)},
	{FORM_L64, "Beacon success", REPORT_FIELD(vaplevel_stats, beacon_success)},
	{FORM_L64, "Beacon failed", REPORT_FIELD(vaplevel_stats, beacon_failed)},
	{FORM_L64, "Probe request drops", REPORT_FIELD(vaplevel_stats, probe_req_drops)},
	{FORM_L64, "OOB probe requests", REPORT_FIELD(vaplevel_stats, oob_probe_reqs)},
	{FORM_L64, "Wildcard probe requests drops",
	 REPORT_FIELD(vaplevel_stats, wildcard_probe_req_drops)},
	{FORM_L64, "FILS enable", REPORT_FIELD(vaplevel_stats, fils_enable)},
	{FORM_L64, "FILS frames sent", REPORT_FIELD(vaplevel_stats, fils_frames_sent)},
	{FORM_L64, "FILS frames sent fail", REPORT_FIELD(vaplevel_stats, fils_frames_sent_fail)},
	{FORM_HEADING, "6GHz stats:\n", 0, 0},
	{FORM_L64, " unsolicited probe response success",
	 REPORT_FIELD(vaplevel_stats, unsolicited_prb_resp_success)},
	{FORM_L64, " unsolicited probe response failed",
	 REPORT_FIELD(vaplevel_stats, unsolicited_prb_resp_failed)},
	{FORM_L64, " 20TU probe response status",
	 REPORT_FIELD(vaplevel_stats, prb_resp_20tu_status)},
	{FORM_L64, " 20TU probe response interval",
	 REPORT_FIELD(vaplevel_stats, prb_resp_20tu_interval)},
	{FORM_L64, "Non-Tx Profile rollback count when ema_ext enabled",
	 REPORT_FIELD(vaplevel_stats, non_tx_profile_rollback)},
	{FORM_L64, "IE Overflow count for Tx/Non-Tx VAP Beacon resource overflow",
	 REPORT_FIELD(vaplevel_stats, ie_overflow)},
	{FORM_L64, "Total number of dpp offchan tx mgmt frames queued",
	 REPORT_FIELD(vaplevel_stats, dpp_offchan_tx_queued)},
	{FORM_L64, "Total number of dpp offchan tx mgmt frames completed",
	 REPORT_FIELD(vaplevel_stats, dpp_offchan_tx_completed)},
	{FORM_L16, "TX/RX EAPOL M1 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m1_count)},
	{FORM_L16, "TX/RX EAPOL M2 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m2_count)},
	{FORM_L16, "TX/RX EAPOL M3 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m3_count)},
	{FORM_L16, "TX/RX EAPOL M4 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m4_count)},
};
/* The closing heading has no rows of its own in this run. Lines of the form name, colon, signed
   count come from functions such as report_rate_lines, and no table form produces them. The
   heading must stay last, so that whatever the caller writes next appears beneath it; a row added
   after it would land under the MCS title. */
inline constexpr line_spec NODE_HEAD_LINES[] = {
	{FORM_L64, "Tx Data Packets", REPORT_FIELD(nodelevel_stats, tx_data_packets)},
	{FORM_L64, "Tx Data Bytes", REPORT_FIELD(nodelevel_stats, tx_data_bytes)},
	{FORM_L64, "Tx Success Data Packets",
	 REPORT_FIELD(nodelevel_stats, tx_success_data_packets)},
	{FORM_L64, "Tx Success Data Bytes", REPORT_FIELD(nodelevel_stats, tx_success_data_bytes)},
	{FORM_HEADING, "Tx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(nodelevel_stats, tx_data_packets_ac)},
	{FORM_HEADING, "Rx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(nodelevel_stats, rx_data_packets_ac)},
	{FORM_L64, "Tx Success Unicast Data Packets",
	 REPORT_FIELD(nodelevel_stats, tx_success_ucast_data_packets)},
	{FORM_HEADING, "TX MCS Stats\n", 0, 0},
};
/* Resumes the unicast totals after the MCS section: the packet count is in NODE_HEAD_LINES and the
   byte count opens this run. The three blanks after Unicast bring those labels to the width of the
   Multicast ones, and they also make them different texts from the VAP report's label with a
   single blank, so both are stored. The two average rates are printed as plain numbers, 0
   included, whereas the AP report puts a text in their place when its rate flag is clear. */
inline constexpr line_spec NODE_COUNTER_LINES[] = {
	{FORM_L64, "Tx Success Unicast Data Bytes",
	 REPORT_FIELD(nodelevel_stats, tx_success_ucast_data_bytes)},
	{FORM_L64, "Tx Success Multicast Data Packets",
	 REPORT_FIELD(nodelevel_stats, tx_success_mcast_data_packets)},
	{FORM_L64, "Tx Success Multicast Data Bytes",
	 REPORT_FIELD(nodelevel_stats, tx_success_mcast_data_bytes)},
	{FORM_L64, "Tx Success Broadcast Data Packets",
	 REPORT_FIELD(nodelevel_stats, tx_success_bcast_data_packets)},
	{FORM_L64, "Tx Success Broadcast Data Bytes",
	 REPORT_FIELD(nodelevel_stats, tx_success_bcast_data_bytes)},
	{FORM_L64, "Last Packet Error Rate (PER)", REPORT_FIELD(nodelevel_stats, last_per)},
	{FORM_L64, "Rx Data Packets", REPORT_FIELD(nodelevel_stats, rx_data_packets)},
	{FORM_L64, "Rx Data Bytes", REPORT_FIELD(nodelevel_stats, rx_data_bytes)},
	{FORM_L64, "Rx Unicast   Data Packets",
	 REPORT_FIELD(nodelevel_stats, rx_ucast_data_packets)},
	{FORM_L64, "Rx Unicast   Data Bytes", REPORT_FIELD(nodelevel_stats, rx_ucast_data_bytes)},
	{FORM_L64, "Rx Multicast Data Packets",
	 REPORT_FIELD(nodelevel_stats, rx_mcast_data_packets)},
	{FORM_L64, "Rx Multicast Data Bytes", REPORT_FIELD(nodelevel_stats, rx_mcast_data_bytes)},
	{FORM_L32, "Average Tx Rate (kbps)", REPORT_FIELD(nodelevel_stats, avg_tx_rate)},
	{FORM_L32, "Average Rx Rate (kbps)", REPORT_FIELD(nodelevel_stats, avg_rx_rate)},
	{FORM_L64, "Last tx rate", REPORT_FIELD(nodelevel_stats, last_tx_rate)},
	{FORM_L64, "Last rx rate", REPORT_FIELD(nodelevel_stats, last_rx_rate)},
	{FORM_L64, "Last mgmt rx rate", REPORT_FIELD(nodelevel_stats, last_mgmt_rx_rate)},
	{FORM_L64, "Rx MIC Errors", REPORT_FIELD(nodelevel_stats, rx_micerr)},
	{FORM_L64, "Rx Decryption errors", REPORT_FIELD(nodelevel_stats, rx_decrypterr)},
	{FORM_L64, "Rx PN errors", REPORT_FIELD(nodelevel_stats, rx_pnerr)},
	{FORM_L64, "Rx errors", REPORT_FIELD(nodelevel_stats, rx_err)},
	{FORM_L64, "Packets Queued", REPORT_FIELD(nodelevel_stats, packets_queued)},
	{FORM_L64, "Tx failed", REPORT_FIELD(nodelevel_stats, tx_failed)},
	{FORM_L64, "Host Discard", REPORT_FIELD(nodelevel_stats, host_discard)},
	{FORM_L64, "Tx Mgmt Packets", REPORT_FIELD(nodelevel_stats, tx_mgmt_packets)},
	{FORM_L64, "Rx Mgmt Packets", REPORT_FIELD(nodelevel_stats, rx_mgmt_packets)},
	{FORM_L64, "Rx mpdu count", REPORT_FIELD(nodelevel_stats, rx_mpdu_count)},
	{FORM_L64, "Rx ppdu count", REPORT_FIELD(nodelevel_stats, rx_ppdu_count)},
	{FORM_L64, "Rx retry count", REPORT_FIELD(nodelevel_stats, rx_retry_count)},
	{FORM_L64, "Tx ppdu count", REPORT_FIELD(nodelevel_stats, tx_ppdu_count)},
	{FORM_L64, "Tx mpdu success count", REPORT_FIELD(nodelevel_stats, tx_mpdu_success_count)},
	{FORM_L64, "Tx mpdu tried count", REPORT_FIELD(nodelevel_stats, tx_mpdu_tried_count)},
	{FORM_L64, "MSDU: Tx failed retry count",
	 REPORT_FIELD(nodelevel_stats, msdu_tx_failed_retry)},
	{FORM_L64, "MSDU: Tx retry count", REPORT_FIELD(nodelevel_stats, msdu_tx_retry)},
	{FORM_L64, "MSDU: Tx multiple retry count",
	 REPORT_FIELD(nodelevel_stats, msdu_tx_multiple_retry)},
};
/* These rates come from fields of their own, separate from avg_tx_rate and avg_rx_rate in the run
   above, so the two pairs can differ. FORM_L32 rejects a field wider than 4 bytes at build time,
   so widening either one also means changing its form to FORM_L64. */
inline constexpr line_spec NODE_PPDU_LINES[] = {
	{FORM_L32, "Avg ppdu Tx rate(kbps)", REPORT_FIELD(nodelevel_stats, avg_ppdu_tx_rate)},
	{FORM_L32, "Avg ppdu Rx rate(kbps)", REPORT_FIELD(nodelevel_stats, avg_ppdu_rx_rate)},
};
/* The RSSI rows print the low 8 bits without a sign, so a field holding -60 would appear as 196.
   The form decides how much is printed and the field's own width how much is read: a 32-bit field
   is loaded whole and then cut to its low byte. The trailing blanks in the first two labels are
   part of the output, because both labels are longer than the 31-character field; the equals signs
   follow at columns of their own. */
inline constexpr line_spec NODE_RSSI_LINES[] = {
	{FORM_L64, "Tx Dropped(valid for offload driver)    ",
	 REPORT_FIELD(nodelevel_stats, tx_dropped)},
	{FORM_L8, "Tx RSSI for last acknowledged pkt ", REPORT_FIELD(nodelevel_stats, ack_rssi)},
	{FORM_L8, "Rx RSSI", REPORT_FIELD(nodelevel_stats, rx_rssi)},
	{FORM_L8, "Rx Average RSSI", REPORT_FIELD(nodelevel_stats, rx_avg_rssi)},
	{FORM_L8, "Rx MGMT RSSI", REPORT_FIELD(nodelevel_stats, rx_mgmt_rssi)},
	{FORM_HEADING, "Excessive retries per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(nodelevel_stats, excessive_retries_ac)},
};
/* The packet labels reach 31 characters with their trailing blank and the byte labels are padded
   from 28 to the same width, so the four equals signs line up. For labels this short a trailing
   blank merely stands in for padding, and dropping it would leave the output unchanged. The two
   TWT rows close this run instead of opening NODE_TWT_LINES, so they appear whether or not the
   caller goes on to write that run. */
inline constexpr line_spec NODE_LAST_SEC_LINES[] = {
	{FORM_L64, "Tx packets for last one second ",
	 REPORT_FIELD(nodelevel_stats, tx_packets_last_sec)},
	{FORM_L64, "Tx bytes for last one second",
	 REPORT_FIELD(nodelevel_stats, tx_bytes_last_sec)},
	{FORM_L64, "Rx packets for last one second ",
	 REPORT_FIELD(nodelevel_stats, rx_packets_last_sec)},
	{FORM_L64, "Rx bytes for last one second",
	 REPORT_FIELD(nodelevel_stats, rx_bytes_last_sec)},
	{FORM_L32, "TWT event type ", REPORT_FIELD(nodelevel_stats, twt_event_type)},
	{FORM_L32, "TWT flow ID ", REPORT_FIELD(nodelevel_stats, twt_flow_id)},
};
/* The remaining TWT values, separate from the event type and flow ID so that they can be written
   or left out on their own. The numbers are printed as stored: the unit in the label is a
   statement about the field, and nothing is converted on the way, so 102400 in the interval field
   prints as 102400. */
inline constexpr line_spec NODE_TWT_LINES[] = {
	{FORM_L32, "TWT Dialog ID", REPORT_FIELD(nodelevel_stats, twt_dialog_id)},
	{FORM_L32, "TWT Wake duration (us)", REPORT_FIELD(nodelevel_stats, twt_wake_duration)},
	{FORM_L32, "TWT Wake interval (us)", REPORT_FIELD(nodelevel_stats, twt_wake_interval)},
	{FORM_L32, "TWT SP offset (us)", REPORT_FIELD(nodelevel_stats, twt_sp_offset)},
};
/* A second view of a node, built from fields that earlier runs also print, so a change to the type
   or meaning of one of them has to be checked in both places. A packed line holds its label and
   its field separately, which lets one label serve different fields: Tx failures shows tx_dropped
   here and tx_failures in the AP, radio and VAP runs. The labels ending in a colon and a blank are
   still padded and followed by the equals sign. The dashed heading closes the block, so new rows
   belong above it. */
inline constexpr line_spec NODE_MESH_LINES[] = {
	{FORM_L64, "Last rx rate (data): ", REPORT_FIELD(nodelevel_stats, last_rx_rate)},
	{FORM_L8, "Rx RSSI (data): ", REPORT_FIELD(nodelevel_stats, rx_rssi)},
	{FORM_L64, "Last rx rate (mgmt): ", REPORT_FIELD(nodelevel_stats, last_mgmt_rx_rate)},
	{FORM_L8, "Rx RSSI (mgmt): ", REPORT_FIELD(nodelevel_stats, rx_mgmt_rssi)},
	{FORM_L64, "Rx Data Bytes: ", REPORT_FIELD(nodelevel_stats, rx_data_bytes)},
	{FORM_L64, "Rx MIC Errors: ", REPORT_FIELD(nodelevel_stats, rx_micerr)},
	{FORM_L64, "Rx Decryption errors: ", REPORT_FIELD(nodelevel_stats, rx_decrypterr)},
	{FORM_L64, "Rx PN errors: ", REPORT_FIELD(nodelevel_stats, rx_pnerr)},
	{FORM_L64, "Rx errors: ", REPORT_FIELD(nodelevel_stats, rx_err)},
	{FORM_L64, "Last tx rate", REPORT_FIELD(nodelevel_stats, last_tx_rate)},
	{FORM_L64, "Tx Data Packets", REPORT_FIELD(nodelevel_stats, tx_data_packets)},
	{FORM_L64, "Tx Data Bytes", REPORT_FIELD(nodelevel_stats, tx_data_bytes)},
	{FORM_L64, "Tx failures", REPORT_FIELD(nodelevel_stats, tx_dropped)},
	{FORM_HEADING, "--------------------------------------- \n", 0, 0},
};

#undef REPORT_DATA_TOTALS
#undef REPORT_ERROR_TOTALS
#undef REPORT_CONNECTION_TOTALS

/* Every run, for the shared text. */
inline constexpr std::span<const line_spec> REPORT_RUNS[] = {
	AP_DATA_LINES,    AP_ERROR_LINES,      RADIO_HEAD_LINES,   RADIO_BODY_LINES,
	RADIO_TAIL_LINES, VAP_HEAD_LINES,      VAP_BCAST_TX_LINES, VAP_BCAST_RX_LINES,
	VAP_TAIL_LINES,   NODE_HEAD_LINES,     NODE_COUNTER_LINES, NODE_PPDU_LINES,
	NODE_RSSI_LINES,  NODE_LAST_SEC_LINES, NODE_TWT_LINES,     NODE_MESH_LINES,
};

/* Every label once, NUL-terminated, end to end. */
inline constexpr auto REPORT_TEXT = make_report_text<report_text_size(REPORT_RUNS)>(REPORT_RUNS);

/* A run as its table of packed lines (labels as offsets into REPORT_TEXT). */
#define REPORT_TABLE(name, spec) \
	constexpr auto name = make_report_table<std::size(spec)>(spec, REPORT_TEXT)

} /* namespace norvis */

#endif /* NORVIS_REPORT_LINES_H */
