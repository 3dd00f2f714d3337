/*
 * norvis: the fields of the statistics objects, as lists for hosts that
 * walk them by name (printers, exporters).
 *
 * Each list names every member of one object record of norvis.h, in
 * declaration order, as X(name, kind, flag).  `kind` says what the member
 * holds:
 *
 *   header    the common stats_hdr
 *   value     a counter or value (a scalar, or an array of them)
 *   valid_if  a value that holds only while the byte member `flag` is nonzero
 *   flag      a byte member that makes other values valid
 *   identity  what names the object: interface name, MAC address, the
 *             station-information entry
 *   chain     a per-receive-chain value; an element holding -128 has none
 *
 * `flag` is empty except for valid_if.  A host defines X, passes it and
 * dispatches on the kind, typically by pasting it onto a macro name:
 *
 *   #define FIELD(name, kind, flag) FIELD_##kind(name, flag)
 *   NORVIS_VAPLEVEL_FIELDS(FIELD)
 *
 * In C++, including this header checks at compile time that each list names
 * exactly the members of its record, in order.
 */
#ifndef NORVIS_FIELDS_H
#define NORVIS_FIELDS_H

#include "norvis.h"

/* Entries stand side by side with no separator, so the X a host passes has to bring its own comma
   or semicolon. The third argument is left empty, not omitted, because X always takes three. The
   flag of a valid_if entry is a member of the same record, which a host reads from the object it
   is printing. The checks at the end of this header do not look at that argument, so keep it
   correct by hand when a member is renamed. A new member goes into the struct and into this list
   at the same position. */
#define NORVIS_APLEVEL_FIELDS(X)                      \
	X(hdr, header, )                              \
	X(tx_data_packets, value, )                   \
	X(tx_data_bytes, value, )                     \
	X(rx_data_packets, value, )                   \
	X(rx_data_bytes, value, )                     \
	X(tx_ucast_data_packets, value, )             \
	X(tx_mbcast_data_packets, value, )            \
	X(txrx_rate_available, flag, )                \
	X(avg_tx_rate, valid_if, txrx_rate_available) \
	X(avg_rx_rate, valid_if, txrx_rate_available) \
	X(res_util_enab, flag, )                      \
	X(res_util, valid_if, res_util_enab)          \
	X(rx_phyerr, value, )                         \
	X(rx_crcerr, value, )                         \
	X(rx_micerr, value, )                         \
	X(rx_decrypterr, value, )                     \
	X(rx_pnerr, value, )                          \
	X(rx_err, value, )                            \
	X(tx_dropped, value, )                        \
	X(tx_failures, value, )                       \
	X(thrput_enab, flag, )                        \
	X(thrput, valid_if, thrput_enab)              \
	X(total_per, value, )                         \
	X(prdic_per_enab, flag, )                     \
	X(prdic_per, valid_if, prdic_per_enab)

/*
 * The radio's EMA values hold only with EMA, except active_vaps, whose
 * first slot the radio report prints in either case.
 */
#define NORVIS_RADIOLEVEL_FIELDS(X)                   \
	X(hdr, header, )                              \
	X(tx_data_packets, value, )                   \
	X(tx_data_bytes, value, )                     \
	X(rx_data_packets, value, )                   \
	X(rx_data_bytes, value, )                     \
	X(tx_ucast_data_packets, value, )             \
	X(tx_mbcast_data_packets, value, )            \
	X(tx_data_packets_ac, value, )                \
	X(rx_data_packets_ac, value, )                \
	X(tx_beacon_frames, value, )                  \
	X(tx_mgmt_frames, value, )                    \
	X(rx_mgmt_frames, value, )                    \
	X(rx_mgmt_frames_rssi_drop, value, )          \
	X(avg_tx_rate, valid_if, txrx_rate_available) \
	X(avg_rx_rate, valid_if, txrx_rate_available) \
	X(txrx_rate_available, flag, )                \
	X(rx_rssi, value, )                           \
	X(thrput_enab, flag, )                        \
	X(chan_util_enab, flag, )                     \
	X(chan_util, valid_if, chan_util_enab)        \
	X(total_per, value, )                         \
	X(prdic_per_enab, flag, )                     \
	X(rx_phyerr, value, )                         \
	X(rx_crcerr, value, )                         \
	X(rx_micerr, value, )                         \
	X(rx_decrypterr, value, )                     \
	X(rx_pnerr, value, )                          \
	X(rx_err, value, )                            \
	X(tx_dropped, value, )                        \
	X(tx_failures, value, )                       \
	X(rx_ctl_frames, value, )                     \
	X(tx_ctl_frames, value, )                     \
	X(conn_refuse_radio_limit, value, )           \
	X(conn_refuse_vap_limit, value, )             \
	X(auth_attempts, value, )                     \
	X(auth_success, value, )                      \
	X(mlme_authorize_attempts, value, )           \
	X(mlme_authorize_success, value, )            \
	X(thrput, valid_if, thrput_enab)              \
	X(prdic_per, valid_if, prdic_per_enab)        \
	X(self_bss_util, value, )                     \
	X(obss_util, value, )                         \
	X(stats_format, value, )                      \
	X(ifname, identity, )                         \
	X(macaddr, identity, )                        \
	X(chan_nf, value, )                           \
	X(tx_frame_cnt, value, )                      \
	X(rx_frame_cnt, value, )                      \
	X(rx_clear_cnt, value, )                      \
	X(cycle_cnt, value, )                         \
	X(phy_err_cnt, value, )                       \
	X(chan_tx_pwr, value, )                       \
	X(ema_enab, flag, )                           \
	X(ema_group_count, valid_if, ema_enab)        \
	X(profile_periodicity, valid_if, ema_enab)    \
	X(active_vaps, value, )                       \
	X(tx_vap_id, valid_if, ema_enab)              \
	X(rnr_created_vaps, value, )                  \
	X(rnr_active_vaps, value, )                   \
	X(rnr_count, value, )                         \
	X(soc_6ghz_status, value, )

/* Rates come before the flag they depend on here: avg_tx_rate is listed ahead of
   txrx_rate_available, so a walker must fetch the flag from the record and not count on having
   passed it already. The EMA members are plain values, unlike the radio's, since this record has
   no ema_enab to name. fils_enable is a value despite its name: it is a signed 64-bit member, and
   the flag kind is for bytes that validate others. A value may thus be signed or unsigned and of
   several widths, so X should take the type from the member itself. */
#define NORVIS_VAPLEVEL_FIELDS(X)                     \
	X(hdr, header, )                              \
	X(tx_data_packets, value, )                   \
	X(tx_data_bytes, value, )                     \
	X(tx_data_payload_bytes, value, )             \
	X(tx_data_packets_ac, value, )                \
	X(rx_data_packets_ac, value, )                \
	X(rx_data_packets, value, )                   \
	X(rx_data_bytes, value, )                     \
	X(rx_data_payload_bytes, value, )             \
	X(tx_ucast_data_packets, value, )             \
	X(rx_ucast_data_packets, value, )             \
	X(tx_mbcast_data_packets, value, )            \
	X(rx_mbcast_data_packets, value, )            \
	X(tx_bcast_data_packets, value, )             \
	X(tx_bcast_data_bytes, value, )               \
	X(rx_bcast_data_packets, value, )             \
	X(avg_tx_rate, valid_if, txrx_rate_available) \
	X(avg_rx_rate, valid_if, txrx_rate_available) \
	X(chan_util_enab, flag, )                     \
	X(txrx_rate_available, flag, )                \
	X(chan_util, valid_if, chan_util_enab)        \
	X(ifname, identity, )                         \
	X(macaddr, identity, )                        \
	X(rx_micerr, value, )                         \
	X(rx_decrypterr, value, )                     \
	X(rx_pnerr, value, )                          \
	X(rx_err, value, )                            \
	X(tx_failures, value, )                       \
	X(tx_dropped, value, )                        \
	X(host_discard, value, )                      \
	X(rx_dropped, value, )                        \
	X(last_tx_rate_ucast, value, )                \
	X(last_tx_rate_mcast, value, )                \
	X(last_tx_rate_mcs_ucast, value, )            \
	X(last_tx_rate_mcs_mcast, value, )            \
	X(tx_offer_data_packets, value, )             \
	X(tx_offer_data_bytes, value, )               \
	X(tx_mgmt_failures, value, )                  \
	X(last_per, value, )                          \
	X(offchan_tx_mgmt, value, )                   \
	X(offchan_tx_data, value, )                   \
	X(beacons_swba, value, )                      \
	X(retries, value, )                           \
	X(tx_mgmt_packets, value, )                   \
	X(rx_mgmt_packets, value, )                   \
	X(excessive_retries_ac, value, )              \
	X(beacon_success, value, )                    \
	X(beacon_failed, value, )                     \
	X(conn_refuse_radio_limit, value, )           \
	X(conn_refuse_vap_limit, value, )             \
	X(auth_attempts, value, )                     \
	X(auth_success, value, )                      \
	X(mlme_authorize_attempts, value, )           \
	X(mlme_authorize_success, value, )            \
	X(tx_eapol_packets, value, )                  \
	X(peer_delete_req, value, )                   \
	X(peer_delete_resp, value, )                  \
	X(peer_delete_all_req, value, )               \
	X(peer_delete_all_resp, value, )              \
	X(probe_req_drops, value, )                   \
	X(oob_probe_reqs, value, )                    \
	X(wildcard_probe_req_drops, value, )          \
	X(offchan_tx_failed, value, )                 \
	X(ema_group_id, value, )                      \
	X(profile_periodicity, value, )               \
	X(active_vaps, value, )                       \
	X(tx_vap_id, value, )                         \
	X(fils_enable, value, )                       \
	X(fils_frames_sent, value, )                  \
	X(fils_frames_sent_fail, value, )             \
	X(unsolicited_prb_resp_success, value, )      \
	X(unsolicited_prb_resp_failed, value, )       \
	X(prb_resp_20tu_status, value, )              \
	X(prb_resp_20tu_interval, value, )            \
	X(non_tx_profile_rollback, value, )           \
	X(ie_overflow, value, )                       \
	X(dpp_offchan_tx_queued, value, )             \
	X(dpp_offchan_tx_completed, value, )          \
	X(eapol_m1_count, value, )                    \
	X(eapol_m2_count, value, )                    \
	X(eapol_m3_count, value, )                    \
	X(eapol_m4_count, value, )

/* An array is a single entry whatever its length: tx_mcs is listed once for its 102 elements, and
   X can get the count from the member's size. The plain average rates are unconditional here
   because the node record has no txrx_rate_available; only the PPDU averages depend on a flag,
   ppdu_rate_enab, which follows them. twt_flags is a value because it holds separate bits and
   validates no other member. ack_rssi_chain needs its test made per element, as one chain may hold
   -128 while its neighbour holds a reading. */
#define NORVIS_NODELEVEL_FIELDS(X)                    \
	X(hdr, header, )                              \
	X(tx_data_packets, value, )                   \
	X(tx_data_bytes, value, )                     \
	X(tx_success_data_packets, value, )           \
	X(tx_success_data_bytes, value, )             \
	X(tx_data_packets_ac, value, )                \
	X(rx_data_packets_ac, value, )                \
	X(rx_data_packets, value, )                   \
	X(rx_data_bytes, value, )                     \
	X(tx_bytes_last_sec, value, )                 \
	X(tx_packets_last_sec, value, )               \
	X(rx_bytes_last_sec, value, )                 \
	X(rx_packets_last_sec, value, )               \
	X(rx_ucast_data_packets, value, )             \
	X(rx_ucast_data_bytes, value, )               \
	X(rx_mcast_data_packets, value, )             \
	X(rx_mcast_data_bytes, value, )               \
	X(tx_success_ucast_data_packets, value, )     \
	X(tx_ofdma, value, )                          \
	X(tx_mcs, value, )                            \
	X(rx_ofdma, value, )                          \
	X(rx_mcs, value, )                            \
	X(tx_success_ucast_data_bytes, value, )       \
	X(tx_success_mcast_data_packets, value, )     \
	X(tx_success_mcast_data_bytes, value, )       \
	X(tx_success_bcast_data_packets, value, )     \
	X(tx_success_bcast_data_bytes, value, )       \
	X(last_per, value, )                          \
	X(avg_tx_rate, value, )                       \
	X(avg_rx_rate, value, )                       \
	X(host_discard, value, )                      \
	X(rx_micerr, value, )                         \
	X(rx_decrypterr, value, )                     \
	X(rx_pnerr, value, )                          \
	X(rx_err, value, )                            \
	X(tx_dropped, value, )                        \
	X(packets_queued, value, )                    \
	X(tx_failed, value, )                         \
	X(last_tx_rate, value, )                      \
	X(last_rx_rate, value, )                      \
	X(last_mgmt_rx_rate, value, )                 \
	X(rx_mpdu_count, value, )                     \
	X(rx_ppdu_count, value, )                     \
	X(rx_retry_count, value, )                    \
	X(tx_mpdu_success_count, value, )             \
	X(tx_ppdu_count, value, )                     \
	X(tx_mpdu_tried_count, value, )               \
	X(rx_rssi, value, )                           \
	X(rx_avg_rssi, value, )                       \
	X(ack_rssi, value, )                          \
	X(rx_mgmt_rssi, value, )                      \
	X(chan_width, value, )                        \
	X(ht_caps, value, )                           \
	X(vht_caps, value, )                          \
	X(tx_mgmt_packets, value, )                   \
	X(rx_mgmt_packets, value, )                   \
	X(ack_rssi_chain, chain, )                    \
	X(noise_floor, value, )                       \
	X(avg_ppdu_tx_rate, valid_if, ppdu_rate_enab) \
	X(avg_ppdu_rx_rate, valid_if, ppdu_rate_enab) \
	X(ppdu_rate_enab, flag, )                     \
	X(sta_info, identity, )                       \
	X(macaddr, identity, )                        \
	X(excessive_retries_ac, value, )              \
	X(msdu_tx_failed_retry, value, )              \
	X(msdu_tx_retry, value, )                     \
	X(msdu_tx_multiple_retry, value, )            \
	X(twt_tx_packets, value, )                    \
	X(twt_rx_packets, value, )                    \
	X(twt_event_type, value, )                    \
	X(twt_flow_id, value, )                       \
	X(twt_flags, value, )                         \
	X(twt_dialog_id, value, )                     \
	X(twt_wake_duration, value, )                 \
	X(twt_wake_interval, value, )                 \
	X(twt_sp_offset, value, )

#ifdef __cplusplus
namespace norvis_fields_check {

/* The bytes one member occupies in its record. The entries are filled by position from
   NORVIS_FIELDS_AT_, so the offset must stay the first field and the size the second; swapping
   them would still compile but would make the order check compare the wrong numbers. */
struct span {
	/* Counted in bytes from the start of the record, so the common header has 0. */
	size_t off;
	/* Covers a whole array but not the padding after the member: four 64-bit counters give 32, a
	   flag byte gives 1 even when the next member starts on a 4-byte boundary. */
	size_t size;
};

/* The members lie one after the other, each past the end of the one before. */
template <size_t N> constexpr bool in_order(const span (&s)[N], size_t record_size)
{
	/* Starts at 1 because each entry is compared with the one before it. Gaps are accepted, since
	   alignment creates them: in the 32-bit AP layout res_util_enab is one byte at 84 and res_util
	   starts at 86, which is not below 85. Listed the other way round, 84 would be below 86 + 2
	   and the check would fail. A member listed twice fails as well. A skipped member only looks
	   like a wider gap, so finding it is left to binds_every_member(). */
	for (size_t i = 1; i < N; ++i)
		if (s[i].off < s[i - 1].off + s[i - 1].size)
			return false;
	/* The first entry must be at offset 0, where the common header lies. The end is tested with <=
	   because a record may finish with padding: the 32-bit AP object ends its last member at 162 +
	   1 = 163 but is 168 bytes long. N is at least 1, as an array cannot be empty, so both indexes
	   exist. */
	return s[0].off == 0 && s[N - 1].off + s[N - 1].size <= record_size;
}

/* REC_ is not a parameter, because a list passes X only the name, kind and flag; it resolves to
   the alias in the namespace where the list is expanded. The comma after the last entry is allowed
   in a braced initializer. A name that is not a member of the record fails to compile here. */
#define NORVIS_FIELDS_AT_(name, kind, flag) {offsetof(REC_, name), sizeof(REC_::name)},
/* Pastes the kind onto the prefix to choose one of the macros below, and drops the flag. A
   misspelt kind finds no macro and leaves text that is not valid in a binding list, so it stops
   the build. A new kind needs its own macro here and an #undef at the end. */
#define NORVIS_FIELDS_NAME_(name, kind, flag) NORVIS_FIELDS_NAME_##kind(name)
/* The only kind without a comma. A structured binding allows no trailing comma, so separators lead
   instead, and the header entry has to come first and appear once: the AP list becomes hdr ,
   tx_data_packets , tx_data_bytes and so on. */
#define NORVIS_FIELDS_NAME_header(name) name
/* The leading comma joins the name to the entry before it. */
#define NORVIS_FIELDS_NAME_value(name) , name
/* The condition plays no part in the count; a conditional member takes one name like the rest. */
#define NORVIS_FIELDS_NAME_valid_if(name) , name
/* Here flag is the kind taken from the list, not the third argument of the same name. */
#define NORVIS_FIELDS_NAME_flag(name) , name
/* Arrays such as ifname bind as one name, not one per element. */
#define NORVIS_FIELDS_NAME_identity(name) , name
/* Must exist although a single entry uses it, or the node list would not compile. */
#define NORVIS_FIELDS_NAME_chain(name) , name
/* The two checks complete each other. Ascending, non-overlapping offsets prove that the listed
   members are distinct, and the binding proves that there are as many names as members, so
   together the list is exact. The namespace built from T keeps REC_ and SPANS apart between
   records, which requires T to be a plain identifier. binds_every_member() is not a template, so
   its body is checked without a call, and it binds by reference, so nothing is copied. Structured
   bindings need C++17. */
#define NORVIS_FIELDS_CHECK_(T, LIST)                                                                 \
	namespace T##_check                                                                           \
	{                                                                                             \
		using REC_ = T;                                                                       \
		constexpr span SPANS[] = {LIST(NORVIS_FIELDS_AT_)};                                   \
		static_assert(in_order(SPANS, sizeof(T)),                                             \
			      #LIST " must list the members in order");                               \
		/* One name per member: a list with a member too many or too few does not compile. */ \
		inline void binds_every_member(const T &r)                                            \
		{                                                                                     \
			[[maybe_unused]] auto &[LIST(NORVIS_FIELDS_NAME_)] = r;                       \
		}                                                                                     \
	}

/* One line per record; a new object record needs its own, placed before the #undef lines, because
   the helper macros are looked up where they are expanded. No semicolon follows, as each line
   becomes a complete namespace. For the AP, 25 entries must match 25 members. The list macros
   themselves stay defined for hosts. */
NORVIS_FIELDS_CHECK_(aplevel_stats, NORVIS_APLEVEL_FIELDS)
NORVIS_FIELDS_CHECK_(radiolevel_stats, NORVIS_RADIOLEVEL_FIELDS)
NORVIS_FIELDS_CHECK_(vaplevel_stats, NORVIS_VAPLEVEL_FIELDS)
NORVIS_FIELDS_CHECK_(nodelevel_stats, NORVIS_NODELEVEL_FIELDS)

#undef NORVIS_FIELDS_CHECK_
#undef NORVIS_FIELDS_NAME_chain
#undef NORVIS_FIELDS_NAME_identity
#undef NORVIS_FIELDS_NAME_flag
#undef NORVIS_FIELDS_NAME_valid_if
#undef NORVIS_FIELDS_NAME_value
#undef NORVIS_FIELDS_NAME_header
#undef NORVIS_FIELDS_NAME_
#undef NORVIS_FIELDS_AT_

} /* namespace norvis_fields_check */
#endif /* __cplusplus */

#endif /* NORVIS_FIELDS_H */
