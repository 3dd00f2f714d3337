/*
 * What marlet relies on from the Wi-Fi driver and its command channel:
 * commands, parameters, socket identifiers, attributes, feature bits and
 * the offsets of the driver's records, each named once.
 *
 * The kernel's own interface requests (SIOCGIFFLAGS, SIOCGIFHWADDR) and
 * interface flags (IFF_UP, IFF_RUNNING) keep the names of the system headers.
 */
#ifndef MARLET_DRIVER_ABI_H
#define MARLET_DRIVER_ABI_H

#include <stddef.h>
#include <stdint.h>

namespace marlet {

/* ---- command channel ----------------------------------------------- */

constexpr int CMD_SOCK_ID = 777;   /* command socket of the socket context */
constexpr int EVENT_SOCK_ID = 778; /* event socket of the socket context */

/* ---- vendor commands and parameters ---------------------------------- */

constexpr int STATS_VENDOR_CMD = 334;         /* statistics of one object, replies as attributes */
constexpr int GENERIC_VENDOR_CMD = 74;        /* carrier of the generic sub-commands */
constexpr int GENERIC_STA_LIST = 214;         /* generic: station-information entries of a VAP */
constexpr int PARAM_CMD = 200;                /* get/set-parameter command of a VAP */
constexpr int PARAM_MLD_NAME = 798;           /* text: the VAP's MLD interface, "" if none */
constexpr int PARAM_STA_LIST_MODE = 616;      /* 32-bit: the VAP's station-list mode */
constexpr uint32_t STA_LIST_MODE_PRIMARY = 6; /* ... listed by GENERIC_STA_LIST */
constexpr int PARAM_EXT_STATS = 4501;         /* 32-bit switch set by an EXT-only request */

constexpr size_t STA_LIST_LEN = 22000;      /* buffer the station list is read into */
constexpr size_t STA_LIST_REPLY_LEN = 3500; /* bytes offered for each reply part */

/*
 * Directory entry types (d_type bits) under which sysfs shows an interface;
 * type codes 0 (unknown) and 1 (FIFO) have none of them.
 */
constexpr unsigned char SYSFS_DTYPE_MASK = 0x2 | 0x4 | 0x8;

/* Station-information entry of the station list (byte offsets in an entry). */
constexpr size_t STA_INFO_LEN = 440;     /* entries are read while this much is left */
constexpr size_t STA_INFO_ENTRY_LEN = 0; /* u16: length of the entry */
constexpr size_t STA_INFO_MAC = 45;      /* 6 bytes: link address */
constexpr size_t STA_INFO_IS_MLD = 404;  /* u8: non-zero when an MLD address follows */
constexpr size_t STA_INFO_MLD_MAC = 405; /* 6 bytes: MLD address */

/* ---- statistics command: request attributes ------------------------- */

enum : int {
	ATTR_LEVEL = 1,     /* u8: level */
	ATTR_OBJECT = 2,    /* u8: object type */
	ATTR_TYPE = 3,      /* u8: statistics type */
	ATTR_AGGREGATE = 4, /* flag: the driver sums the subtree */
	ATTR_FEATURES = 5,  /* u64: feature mask */
	ATTR_STA_MAC = 6,   /* 6 bytes: station address */
	ATTR_SERVICEID = 7, /* u8: service identifier */
	ATTR_MLD_LINK = 8,  /* flag: link statistics of an MLD-affiliated VAP */
	ATTR_LINK_PEER = 9, /* u8: p_link_peer */
};

/* ---- statistics command: reply attributes ---------------------------- */

enum : int {
	REPLY_LEVEL = 1,     /* u8 */
	REPLY_OBJ = 2,       /* u8 */
	REPLY_OBJ_ID = 3,    /* station MAC or interface name */
	REPLY_STA_EXTRA = 4, /* u8, stations */
	REPLY_PARENT = 5,    /* text: parent interface */
	REPLY_TYPE = 6,      /* u8 */
	REPLY_STATS = 7,     /* nested: one attribute per group */
	REPLY_CONTINUED = 8, /* flag: more of the last object */
	REPLY_MAX = 9,
};

/* Nested statistics attributes, one per feature group (0: the peer cache, never in a reply). */
enum : uint8_t {
	G_PEER_CACHE = 0,
	G_ME = 1,
	G_TX = 2,
	G_RX = 3,
	G_AST = 4,
	G_CFR = 5,
	G_FWD = 6,
	G_RAW = 7,
	G_TSO = 8,
	G_TWT = 9,
	G_VOW = 10,
	G_WDI = 11,
	G_WMI = 12,
	G_IGMP = 13,
	G_LINK = 14,
	G_MESH = 15,
	G_RATE = 16,
	G_NAWDS = 17,
	G_DELAY = 18,
	G_JITTER = 19,
	G_TXCAP = 20,
	G_MONITOR = 21,
	G_SAWFDELAY = 22,
	G_SAWFTX = 23,
	G_DETER = 24,
};
constexpr int STATS_ATTR_MAX = 25;

/* ---- control counters a radio sums from its VAPs (sub-record offsets) */

constexpr size_t CTRL_COUNT = 0;              /* 32-bit, RX and TX of radios and VAPs */
constexpr size_t RADIO_ADV_CTRL_RX_SUM = 8;   /* 64-bit, advance radio RX */
constexpr size_t VAP_ADV_CTRL_RX_PART_A = 48; /* 64-bit, advance VAP RX: the two parts */
constexpr size_t VAP_ADV_CTRL_RX_PART_B = 56; /* of the radio's sum */

/* ---- feature bits (the request's feat_flags) ------------------------ */

constexpr uint64_t FEAT_RX = 0x1;
constexpr uint64_t FEAT_TX = 0x2;
constexpr uint64_t FEAT_AST = 0x4;
constexpr uint64_t FEAT_CFR = 0x8;
constexpr uint64_t FEAT_FWD = 0x10;
constexpr uint64_t FEAT_RAW = 0x20;
constexpr uint64_t FEAT_EXT = 0x40; /* alone: the parameter switch, not a group */
constexpr uint64_t FEAT_TSO = 0x80;
constexpr uint64_t FEAT_TWT = 0x100;
constexpr uint64_t FEAT_VOW = 0x200;
constexpr uint64_t FEAT_WDI = 0x400;
constexpr uint64_t FEAT_WMI = 0x800;
constexpr uint64_t FEAT_IGMP = 0x1000;
constexpr uint64_t FEAT_LINK = 0x2000;
constexpr uint64_t FEAT_MESH = 0x4000;
constexpr uint64_t FEAT_RATE = 0x8000;
constexpr uint64_t FEAT_DELAY = 0x10000;
constexpr uint64_t FEAT_ME = 0x20000;
constexpr uint64_t FEAT_NAWDS = 0x40000;
constexpr uint64_t FEAT_TXCAP = 0x80000;
constexpr uint64_t FEAT_MONITOR = 0x100000;
constexpr uint64_t FEAT_JITTER = 0x200000;
constexpr uint64_t FEAT_SAWFDELAY = 0x400000;
constexpr uint64_t FEAT_SAWFTX = 0x800000;
constexpr uint64_t FEAT_DETER = 0x1000000;
/* The advance station's peer cache slot is asked for with EXT. */
constexpr uint64_t FEAT_PEER_CACHE = FEAT_EXT;
/* Every group: the bits up to DETER but EXT. */
constexpr uint64_t FEAT_ALL = ((FEAT_DETER << 1) - 1) & ~FEAT_EXT;
static_assert(FEAT_ALL == 0x1ffffbf, "ALL is every group");

/* ---- peer statistics event ------------------------------------------- */

constexpr uint32_t PEER_STATS_EVENT = 178; /* vendor event sub-command */

enum : int {
	EV_CACHE_TYPE = 1, /* u32: kind of statistics (PEER_CACHE_*) */
	EV_PEER_MAC = 2,   /* 6 bytes */
	EV_STATS = 3,      /* the statistics buffer */
	EV_COOKIE = 4,     /* u64: peer cookie */
	EV_MAX = 4,
};

/* Shortest statistics buffer each kind is copied from. */
constexpr size_t RX_RATE_MIN = 2920;
constexpr size_t TX_RATE_MIN = 424;
constexpr size_t LINK_MIN = 112;
constexpr size_t AVG_RATE_MIN = 256;

/* Transmit rate buffer: the three 8-word blocks after the 10 entries. */
constexpr size_t TX_RATE_EV_3240 = 356;
constexpr size_t TX_RATE_EV_3272 = 324;
constexpr size_t TX_RATE_EV_3304 = 392;

/* Average rate buffer: 4 entries of 32 bytes twice, 28 bytes of each used. */
constexpr size_t AVG_RATE_ENTRIES = 4;
constexpr size_t AVG_RATE_STRIDE = 32;
constexpr size_t AVG_RATE_USED = 28;
constexpr size_t AVG_RATE_EV_B = 128;

/* Link statistics buffer: where each field of a link record comes from. */
constexpr size_t LINK_EV_V8 = 0;
constexpr size_t LINK_EV_V16 = 8;
constexpr size_t LINK_EV_V24 = 16;
constexpr size_t LINK_EV_V32 = 24;
constexpr size_t LINK_EV_V36 = 28;
constexpr size_t LINK_EV_V40 = 32;
constexpr size_t LINK_EV_V48 = 40; /* 6 words */
constexpr size_t LINK_EV_V72 = 64;
constexpr size_t LINK_EV_V74 = 66;
constexpr size_t LINK_EV_PUNC_BW = 72; /* 5 words */
constexpr size_t LINK_EV_PUNC_BW_100 = 92;
constexpr size_t LINK_EV_PUNC_BW_101 = 93;
constexpr size_t LINK_EV_V104 = 96;
constexpr size_t LINK_EV_V116 = 108;

} /* namespace marlet */

#endif /* MARLET_DRIVER_ABI_H */
