/*
 * The driver's ABI as norvis uses it, named once: command and parameter
 * numbers, ioctls, socket-context identifiers, record sizes and the byte
 * offsets the library reads.  Values are in host byte order, as the driver
 * writes them.  Not installed.
 */
#ifndef NORVIS_DRIVER_ABI_H
#define NORVIS_DRIVER_ABI_H

#include <stddef.h>
#include <stdint.h>

namespace norvis {

/* ---- driver command channel ---- */

inline constexpr int CMD_SOCK_ID = 779;        /* init_socket_context: command socket id */
inline constexpr int EVENT_SOCK_ID = 781;      /* init_socket_context: event socket id */
inline constexpr int GENERIC_VENDOR_CMD = 74;  /* vendor command carrying the generic ones */
inline constexpr int PARAM_CMD = 200;          /* get-parameter command */
inline constexpr int RADIO_PARAM_BIT = 0x1000; /* parameter number of a radio's parameter */

/* Generic sub-commands (vendor command GENERIC_VENDOR_CMD). */
inline constexpr int GENERIC_STA_LIST = 214;     /* station list (VAP in station-list mode 6) */
inline constexpr int GENERIC_STA_LIST_ALT = 458; /* station list (VAP in station-list mode 1) */
inline constexpr int GENERIC_RADIO_STATS = 219;  /* radio statistics record */
inline constexpr int GENERIC_RADIO_INDIRECT =
	220;                                  /* indirect radio request: format, extended record */
inline constexpr int GENERIC_VAP_STATS = 223; /* VAP statistics record */
inline constexpr int GENERIC_STA_STATS = 224; /* one station's statistics record */

/* ---- private ioctls on the library's AF_INET socket ---- */

inline constexpr unsigned long IOCTL_INDIRECT = 0x89F0;    /* indirect radio request */
inline constexpr unsigned long IOCTL_VAP_STATS = 0x89F2;   /* VAP statistics record */
inline constexpr unsigned long IOCTL_STA_STATS = 0x89F5;   /* station statistics record */
inline constexpr unsigned long IOCTL_STA_LIST = 0x89F6;    /* station list */
inline constexpr unsigned long IOCTL_RADIO_STATS = 0x89FB; /* radio statistics record */
inline constexpr unsigned long IOCTL_GETPARAM = 0x8BE1;    /* integer parameter */

/* ---- parameters (get-parameter command, or IOCTL_GETPARAM) ---- */

inline constexpr int PARAM_TOTAL_PER = 89;            /* radio: total packet error rate, % */
inline constexpr int PARAM_PPDU_RATE = 114;           /* radio: PPDU rates reported */
inline constexpr int PARAM_CHAN_UTIL_ENAB = 260;      /* VAP: channel utilisation valid */
inline constexpr int PARAM_CHAN_UTIL = 261;           /* VAP: channel utilisation (0-255) */
inline constexpr int PARAM_STA_LIST_MODE = 616;       /* VAP: which station-list command */
inline constexpr int PARAM_PROFILE_PERIODICITY = 706; /* VAP: EMA profile periodicity */
inline constexpr int PARAM_ACTIVE_VAPS = 707;         /* VAP: number of active VAPs */
inline constexpr int PARAM_TX_VAP_ID = 708;           /* VAP: transmitting VAP id */
inline constexpr int PARAM_FILS_ENABLE = 709;         /* VAP: FILS enabled */
/* Values of PARAM_STA_LIST_MODE that have a station-list command. */
inline constexpr int STA_LIST_MODE_PRIMARY = 6; /* list by GENERIC_STA_LIST */
inline constexpr int STA_LIST_MODE_ALT = 1;     /* list by GENERIC_STA_LIST_ALT */

/* ---- /sys/class/net/ ---- */

/* Directory entry types looked at: DT_CHR, DT_DIR, DT_BLK bits (others are skipped). */
inline constexpr unsigned char SYSFS_DTYPE_MASK = 0x2 | 0x4 | 0x8;

/* ---- station list and station-information entry ---- */

inline constexpr size_t STA_LIST_LEN = 22000;      /* station-list buffer */
inline constexpr size_t STA_LIST_REPLY_LEN = 3072; /* offered per station-list reply part */
inline constexpr size_t STA_LIST_GROW = 10;        /* ioctl path: bytes added to a full buffer */
inline constexpr size_t STA_INFO_LEN = 440;        /* entry bytes kept per node */
inline constexpr size_t STA_INFO_ENTRY_LEN = 0;    /* 16-bit length of the entry */
inline constexpr size_t STA_INFO_MAC = 45;         /* station MAC, 6 bytes */
inline constexpr size_t STA_INFO_RATES = 52; /* supported rates, one byte each (0.5 Mbps units) */
inline constexpr uint8_t STA_INFO_RATE_MASK = 0x7F;  /* rate bits of a supported-rate byte */
inline constexpr uint32_t STA_INFO_RATE_UNIT = 500;  /* kbps per supported-rate unit */
inline constexpr size_t STA_INFO_TX_RATE_INDEX = 96; /* 8-bit index into the supported rates */
inline constexpr size_t STA_INFO_TX_RATE = 100; /* current transmit rate, kbps (0: use the index) */
inline constexpr size_t STA_INFO_ASSOCID = 106; /* 16-bit association id */
inline constexpr size_t STA_INFO_HT_CAPS = 200; /* 16-bit HT capabilities */
inline constexpr size_t STA_INFO_RX_RATE = 204; /* current receive rate, kbps */
inline constexpr size_t STA_INFO_PHYMODE = 212; /* 16-bit PHY mode */
inline constexpr size_t STA_INFO_MESH_CHAINMASK = 232; /* chain mask shown in the mesh block */
inline constexpr size_t STA_INFO_CHAINMASK = 233;      /* chain mask: tx NSS low nibble, rx high */
inline constexpr size_t STA_INFO_256QAM = 234;         /* 256-QAM supported */
inline constexpr size_t STA_INFO_CHAN_WIDTH = 236;     /* channel width code */
inline constexpr size_t STA_INFO_VHT_CAPS = 240;       /* 32-bit VHT capabilities */
/* STBC bits of the HT and VHT capabilities. */
inline constexpr uint32_t HT_CAP_TX_STBC = 0x0080;
inline constexpr uint32_t HT_CAP_RX_STBC = 0x0300;
inline constexpr uint32_t VHT_CAP_TX_STBC = 0x0080;
inline constexpr uint32_t VHT_CAP_RX_STBC = 0x0700;

/* ---- indirect radio request (GENERIC_RADIO_INDIRECT / IOCTL_INDIRECT) ---- */

inline constexpr int32_t INDIRECT_RESULT_PRESET = -1; /* result preset of the format query */
inline constexpr size_t RADIO_WORK_LEN = 81696;       /* buffer of the format query */

/* ---- radio statistics records ---- */

inline constexpr uint8_t RADIO_FORMAT_0 = 0; /* 4512-byte record and the extended record */
inline constexpr uint8_t RADIO_FORMAT_1 = 1; /* 336-byte record */
inline constexpr uint8_t RADIO_FORMAT_2 = 2; /* 336-byte record, no total PER */

/* Format 0: twelve blocks of 376 bytes. */
inline constexpr size_t FMT0_LEN = 4512;
inline constexpr size_t FMT0_BLOCKS = 12;
inline constexpr size_t FMT0_BLOCK_LEN = 376;
inline constexpr size_t FMT0_CRCERR = 48;   /* added to rx_crcerr */
inline constexpr size_t FMT0_PHYERR_W = 64; /* rx_phyerr += W - X - Y - Z */
inline constexpr size_t FMT0_PHYERR_X = 160;
inline constexpr size_t FMT0_PHYERR_Y = 168;
inline constexpr size_t FMT0_PHYERR_Z = 312;

/* Format 0, extended record (5272 bytes, by the indirect request). */
inline constexpr size_t FMT0_EXT_LEN = 5272;
inline constexpr size_t FMT0_EXT_TX_MGMT = 24;   /* 32-bit */
inline constexpr size_t FMT0_EXT_RX_MGMT = 60;   /* 32-bit */
inline constexpr size_t FMT0_EXT_TX_BEACON = 72; /* 32-bit */
inline constexpr size_t FMT0_EXT_SELF_BSS_UTIL = 340;
inline constexpr size_t FMT0_EXT_OBSS_UTIL = 341;
inline constexpr size_t FMT0_EXT_RX_RSSI = 2407;

/* Formats 1 and 2 (336 bytes); 32-bit values unless noted. */
inline constexpr size_t FMT12_LEN = 336;
inline constexpr size_t FMT12_TX_BEACON = 0; /* 64-bit */
inline constexpr size_t FMT12_TX_MGMT = 12;
inline constexpr size_t FMT12_RX_MGMT_A = 16; /* rx_mgmt_frames = A + B */
inline constexpr size_t FMT12_RX_MGMT_B = 20;
inline constexpr size_t FMT12_RX_CTL = 24;
inline constexpr size_t FMT12_RX_RSSI = 32;
inline constexpr size_t FMT12_RX_PHYERR_A = 56; /* rx_phyerr = A + PHY_ERR_CNT */
inline constexpr size_t FMT12_TX_CTL = 68;
inline constexpr size_t FMT12_SELF_BSS_UTIL = 93; /* byte */
inline constexpr size_t FMT12_OBSS_UTIL = 94;     /* byte */
inline constexpr size_t FMT12_CHAN_NF = 104;      /* signed 16-bit */
inline constexpr size_t FMT12_RX_MGMT_RSSI_DROP = 132;
inline constexpr size_t FMT12_TX_FRAME_CNT = 136;
inline constexpr size_t FMT12_RX_FRAME_CNT = 140;
inline constexpr size_t FMT12_RX_CLEAR_CNT = 144;
inline constexpr size_t FMT12_CYCLE_CNT = 148;
inline constexpr size_t FMT12_PHY_ERR_CNT = 152;
inline constexpr size_t FMT12_CHAN_TX_PWR = 156;
inline constexpr size_t FMT12_RX_CRCERR = 304;
inline constexpr size_t FMT12_RNR_CREATED_VAPS = 320;
inline constexpr size_t FMT12_RNR_ACTIVE_VAPS = 324;
inline constexpr size_t FMT12_RNR_COUNT = 328;
inline constexpr size_t FMT12_SOC_6GHZ_STATUS = 332;

/* ---- VAP statistics record (1612 bytes); 64-bit values unless noted ---- */

inline constexpr size_t VAP_STATS_LEN = 1612;
inline constexpr size_t VAP_HOST_DISCARD = 216; /* also a term of tx_dropped */
inline constexpr size_t VAP_TX_FAILURES = 240;
inline constexpr size_t VAP_BEACONS_SWBA = 248;
inline constexpr size_t VAP_OFFCHAN_TX_MGMT = 408;   /* 32-bit */
inline constexpr size_t VAP_OFFCHAN_TX_DATA = 416;   /* 32-bit */
inline constexpr size_t VAP_OFFCHAN_TX_FAILED = 424; /* 32-bit */
inline constexpr size_t VAP_BEACON_SUCCESS = 440;    /* 32-bit */
inline constexpr size_t VAP_BEACON_FAILED = 448;     /* 32-bit */
inline constexpr size_t VAP_CONN_REFUSE_RADIO_LIMIT = 456;
inline constexpr size_t VAP_CONN_REFUSE_VAP_LIMIT = 464;
inline constexpr size_t VAP_AUTH_ATTEMPTS = 472;
inline constexpr size_t VAP_AUTH_SUCCESS = 480;
inline constexpr size_t VAP_MLME_AUTHORIZE_ATTEMPTS = 488;
inline constexpr size_t VAP_MLME_AUTHORIZE_SUCCESS = 496;
inline constexpr size_t VAP_PEER_DELETE_REQ = 528;
inline constexpr size_t VAP_PEER_DELETE_RESP = 536;
inline constexpr size_t VAP_PEER_DELETE_ALL_REQ = 544;
inline constexpr size_t VAP_PEER_DELETE_ALL_RESP = 552;
inline constexpr size_t VAP_PROBE_REQ_DROPS = 560;
inline constexpr size_t VAP_OOB_PROBE_REQS = 568;
inline constexpr size_t VAP_WILDCARD_PROBE_REQ_DROPS = 576;
inline constexpr size_t VAP_TX_OFFER_DATA_PACKETS = 768;
inline constexpr size_t VAP_TX_OFFER_DATA_BYTES = 776;
inline constexpr size_t VAP_TX_MGMT_FAILURES = 784;
inline constexpr size_t VAP_RX_DATA_PACKETS = 808;
inline constexpr size_t VAP_RX_DATA_BYTES = 816;
inline constexpr size_t VAP_FILS_FRAMES_SENT = 824;
inline constexpr size_t VAP_FILS_FRAMES_SENT_FAIL = 832;
inline constexpr size_t VAP_UNSOLICITED_PRB_RESP_SUCCESS = 840;
inline constexpr size_t VAP_UNSOLICITED_PRB_RESP_FAILED = 848;
inline constexpr size_t VAP_PRB_RESP_20TU_STATUS = 856;
inline constexpr size_t VAP_PRB_RESP_20TU_INTERVAL = 864;
inline constexpr size_t VAP_RX_PNERR = 888; /* also a term of rx_err */
inline constexpr size_t VAP_TX_MGMT_PACKETS = 976;
inline constexpr size_t VAP_RX_MGMT_PACKETS = 984;

/* The unicast (U) and multicast (M) blocks: the same layout at two places. */
inline constexpr size_t VAP_UCAST = 1024;
inline constexpr size_t VAP_MCAST = 1392;
inline constexpr size_t VAP_BLK_TX_DATA_PACKETS = 0;        /* U: unicast, M: multi/broadcast */
inline constexpr size_t VAP_BLK_RX_DATA_PACKETS = 8;        /* U: unicast, M: multi/broadcast */
inline constexpr size_t VAP_BLK_TX_BCAST_DATA_PACKETS = 16; /* M only */
inline constexpr size_t VAP_BLK_TX_BCAST_DATA_BYTES = 24;   /* M only */
inline constexpr size_t VAP_BLK_RX_BCAST_DATA_PACKETS = 32; /* M only */
inline constexpr size_t VAP_BLK_TX_DATA_BYTES = 40;
inline constexpr size_t VAP_BLK_TX_DATA_PAYLOAD_BYTES = 56;
inline constexpr size_t VAP_BLK_RX_DATA_PAYLOAD_BYTES = 64;
inline constexpr size_t VAP_BLK_TX_DATA_PACKETS_AC = 72;  /* 4 x 64, best effort first */
inline constexpr size_t VAP_BLK_RX_DATA_PACKETS_AC = 104; /* 4 x 64 */
inline constexpr size_t VAP_BLK_DECRYPTERR = 144;
inline constexpr size_t VAP_BLK_TX_DROPPED = 168;
inline constexpr size_t VAP_BLK_LAST_TX_RATE = 184;
inline constexpr size_t VAP_BLK_LAST_TX_RATE_MCS = 192;
inline constexpr size_t VAP_BLK_RETRIES = 200;  /* U only */
inline constexpr size_t VAP_BLK_TX_EAPOL = 208; /* U only */

/* Terms of rx_micerr and rx_err the record holds outside the two blocks. */
inline constexpr size_t VAP_RX_ERR_A = 520;
inline constexpr size_t VAP_RX_ERR_B = 592;
inline constexpr size_t VAP_RX_ERR_C = 656;
inline constexpr size_t VAP_RX_ERR_D = 896;
inline constexpr size_t VAP_RX_ERR_E = 920;
inline constexpr size_t VAP_RX_MICERR_A = 944;
inline constexpr size_t VAP_RX_MICERR_B = 960;
/* Block offsets of the error terms (U and M alike unless noted). */
inline constexpr size_t VAP_BLK_MICERR = 152;     /* term of rx_micerr and of rx_err */
inline constexpr size_t VAP_BLK_RX_ERR = 160;     /* term of rx_err */
inline constexpr size_t VAP_BLK_RX_ERR_U_A = 240; /* U only: term of rx_err */
inline constexpr size_t VAP_BLK_RX_ERR_U_B = 264; /* U only: term of rx_err */
inline constexpr size_t VAP_BLK_MICERR_U_A = 288; /* U only: term of rx_micerr */
inline constexpr size_t VAP_BLK_MICERR_U_B = 304; /* U only: term of rx_micerr */

/* Addends of rx_micerr; and those of rx_err besides rx_micerr and rx_decrypterr. */
inline constexpr size_t VAP_RX_MICERR_TERMS[] = {VAP_RX_MICERR_A,
						 VAP_RX_MICERR_B,
						 VAP_UCAST + VAP_BLK_MICERR,
						 VAP_MCAST + VAP_BLK_MICERR,
						 VAP_UCAST + VAP_BLK_MICERR_U_A,
						 VAP_UCAST + VAP_BLK_MICERR_U_B};
inline constexpr size_t VAP_RX_ERR_TERMS[] = {VAP_UCAST + VAP_BLK_DECRYPTERR,
					      VAP_MCAST + VAP_BLK_DECRYPTERR,
					      VAP_UCAST + VAP_BLK_MICERR,
					      VAP_MCAST + VAP_BLK_MICERR,
					      VAP_UCAST + VAP_BLK_RX_ERR,
					      VAP_MCAST + VAP_BLK_RX_ERR,
					      VAP_UCAST + VAP_BLK_RX_ERR_U_A,
					      VAP_UCAST + VAP_BLK_RX_ERR_U_B,
					      VAP_RX_ERR_A,
					      VAP_RX_ERR_B,
					      VAP_RX_ERR_C,
					      VAP_RX_PNERR,
					      VAP_RX_ERR_D,
					      VAP_RX_ERR_E};

/* ---- station statistics record (1576 bytes); 32-bit values unless noted ---- */

inline constexpr size_t STA_STATS_LEN = 1576;
/* Length of the vendor command that asks for it (the record is shorter). */
inline constexpr size_t STA_STATS_CMD_LEN = 3072;
inline constexpr size_t STA_STATS_MAC = 0;          /* in: the station's MAC, 6 bytes */
inline constexpr size_t STA_STATS_RX_MGMT_RSSI = 8; /* byte */
inline constexpr size_t STA_STATS_RX_MGMT_PACKETS = 12;
inline constexpr size_t STA_STATS_RX_PNERR = 36;
inline constexpr size_t STA_STATS_TX_MGMT_PACKETS = 40;
inline constexpr size_t STA_STATS_TX_FAILED = 44;
inline constexpr size_t STA_STATS_LAST_MGMT_RX_RATE = 52;
inline constexpr size_t STA_STATS_HOST_DISCARD = 72;
inline constexpr size_t STA_STATS_RX_DECRYPTERR = 76;
inline constexpr size_t STA_STATS_RX_DATA_PACKETS = 80;
inline constexpr size_t STA_STATS_RX_UCAST_DATA_PACKETS = 88;
inline constexpr size_t STA_STATS_RX_MCAST_DATA_PACKETS = 92;
inline constexpr size_t STA_STATS_RX_DATA_BYTES = 96; /* 64-bit */
inline constexpr size_t STA_STATS_LAST_PER = 104;     /* 64-bit */
inline constexpr size_t STA_STATS_TX_DATA_PACKETS = 164;
inline constexpr size_t STA_STATS_TX_SUCCESS_DATA_PACKETS = 168;
inline constexpr size_t STA_STATS_TX_DATA_PACKETS_AC = 176; /* 4 x 64 */
inline constexpr size_t STA_STATS_RX_DATA_PACKETS_AC = 208; /* 4 x 64 */
inline constexpr size_t STA_STATS_TX_SUCCESS_UCAST_DATA_PACKETS = 240;
inline constexpr size_t STA_STATS_TX_SUCCESS_MCAST_DATA_PACKETS = 244;
inline constexpr size_t STA_STATS_TX_SUCCESS_BCAST_DATA_PACKETS = 248;
inline constexpr size_t STA_STATS_TX_DATA_BYTES = 256;         /* 64-bit */
inline constexpr size_t STA_STATS_TX_SUCCESS_DATA_BYTES = 264; /* 64-bit */
inline constexpr size_t STA_STATS_ACK_RSSI = 284;
inline constexpr size_t STA_STATS_LAST_TX_RATE = 320;
inline constexpr size_t STA_STATS_LAST_RX_RATE = 324;
inline constexpr size_t STA_STATS_TX_BYTES_LAST_SEC = 336;
inline constexpr size_t STA_STATS_TX_PACKETS_LAST_SEC = 340;
inline constexpr size_t STA_STATS_RX_BYTES_LAST_SEC = 344;
inline constexpr size_t STA_STATS_RX_PACKETS_LAST_SEC = 348;
inline constexpr size_t STA_STATS_ACK_RSSI_CHAIN = 392;       /* signed 32-bit per chain */
inline constexpr size_t STA_STATS_EXCESSIVE_RETRIES_AC = 432; /* 4 x 64 */
inline constexpr size_t STA_STATS_RX_UCAST_DATA_BYTES = 464;  /* 64-bit, to 504 */
inline constexpr size_t STA_STATS_RX_MCAST_DATA_BYTES = 472;
inline constexpr size_t STA_STATS_TX_SUCCESS_UCAST_DATA_BYTES = 480;
inline constexpr size_t STA_STATS_TX_SUCCESS_MCAST_DATA_BYTES = 488;
inline constexpr size_t STA_STATS_TX_SUCCESS_BCAST_DATA_BYTES = 496;
inline constexpr size_t STA_STATS_RX_MPDU_COUNT = 504; /* 64-bit, to 544 */
inline constexpr size_t STA_STATS_RX_PPDU_COUNT = 512;
inline constexpr size_t STA_STATS_RX_RETRY_COUNT = 520;
inline constexpr size_t STA_STATS_TX_MPDU_SUCCESS_COUNT = 528;
inline constexpr size_t STA_STATS_TX_PPDU_COUNT = 536;
inline constexpr size_t STA_STATS_TX_MPDU_TRIED_COUNT = 544;
inline constexpr size_t STA_STATS_AVG_PPDU_TX_RATE = 552;
inline constexpr size_t STA_STATS_AVG_PPDU_RX_RATE = 556;
inline constexpr size_t STA_STATS_RX_RSSI = 560;
inline constexpr size_t STA_STATS_RX_AVG_RSSI = 564;
inline constexpr size_t STA_STATS_MSDU_TX_FAILED_RETRY = 572;
inline constexpr size_t STA_STATS_MSDU_TX_RETRY = 576;
inline constexpr size_t STA_STATS_MSDU_TX_MULTIPLE_RETRY = 580;
inline constexpr size_t STA_STATS_TX_OFDMA = 584; /* signed 32-bit per resource unit */
inline constexpr size_t STA_STATS_TX_MCS = 648;   /* signed 32-bit per rate */
inline constexpr size_t STA_STATS_RX_OFDMA = 1056;
inline constexpr size_t STA_STATS_RX_MCS = 1120;
inline constexpr size_t STA_STATS_TWT_TX_PACKETS = 1528;
inline constexpr size_t STA_STATS_TWT_RX_PACKETS = 1532;
inline constexpr size_t STA_STATS_TWT_EVENT_TYPE = 1536;
inline constexpr size_t STA_STATS_TWT_FLOW_ID = 1540; /* 16-bit */
inline constexpr size_t STA_STATS_TWT_FLAGS = 1542;   /* byte: broadcast, trigger, announcement */
inline constexpr uint8_t STA_STATS_TWT_FLAG_BITS = 0x07;
inline constexpr size_t STA_STATS_TWT_DIALOG_ID = 1544;
inline constexpr size_t STA_STATS_TWT_WAKE_DURATION = 1548;
inline constexpr size_t STA_STATS_TWT_WAKE_INTERVAL = 1552;
inline constexpr size_t STA_STATS_TWT_SP_OFFSET = 1556;
inline constexpr size_t STA_STATS_NOISE_FLOOR = 1564; /* signed */
/* Terms of the composite counters that have no field of their own. */
inline constexpr size_t STA_STATS_RX_ERR_A = 20;
inline constexpr size_t STA_STATS_RX_MICERR_A = 24;
inline constexpr size_t STA_STATS_RX_MICERR_B = 28;
inline constexpr size_t STA_STATS_RX_ERR_B = 32;
inline constexpr size_t STA_STATS_RX_MICERR_C = 132;
inline constexpr size_t STA_STATS_RX_ERR_C = 136;
inline constexpr size_t STA_STATS_TX_DROPPED_B = 280;
/* Addends of the composite counters, each a 32-bit value. */
inline constexpr size_t STA_STATS_RX_MICERR_TERMS[] = {STA_STATS_RX_MICERR_C, STA_STATS_RX_MICERR_A,
						       STA_STATS_RX_MICERR_B};
inline constexpr size_t STA_STATS_RX_ERR_TERMS[] = {STA_STATS_RX_PNERR, STA_STATS_RX_ERR_B,
						    STA_STATS_RX_ERR_A, STA_STATS_RX_DECRYPTERR,
						    STA_STATS_RX_ERR_C}; /* + rx_micerr */
inline constexpr size_t STA_STATS_TX_DROPPED_TERMS[] = {STA_STATS_HOST_DISCARD,
							STA_STATS_TX_DROPPED_B};
inline constexpr size_t STA_STATS_PACKETS_QUEUED_TERMS[] = {STA_STATS_TX_DATA_PACKETS,
							    STA_STATS_TX_FAILED};

} /* namespace norvis */

#endif /* NORVIS_DRIVER_ABI_H */
