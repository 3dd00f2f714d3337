/*
 * The simulated router: one model of the device (SoCs, radios, VAPs, MLD
 * interfaces and their stations) and of its Wi-Fi driver's ABI, answering at
 * every boundary the libraries use:
 *
 *  - the driver command channel's backend (wifi_channel_backend.h): generic
 *    commands, get/set-parameter commands, vendor commands, vendor events;
 *  - sysfs under /sys/class/net/ (opendir/readdir/closedir, fopen/open),
 *    interposed in the test executable (or LD_PRELOADed, see README.md);
 *  - socket ioctls SIOCGIFHWADDR and SIOCGIFFLAGS and the driver's private
 *    ioctls 0x89F0, 0x89F2, 0x89F5, 0x89F6, 0x89FB and 0x8BE1.
 *
 * The model knows the driver's records only as bytes: tests build them from
 * the record layouts and hand them over.  It does not know what any library
 * does with them.
 *
 * Use from a test (link the CMake target `simrouter`, which puts the
 * interposers into the executable):
 *
 *     sim::Router &r = sim::Router::get();
 *     r.reset();
 *     r.add_radio("wifi0", {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56});
 *     sim::Iface &vap = r.add_vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0x12, 0x34, 0x56});
 *     vap.records[223] = vap_record_bytes;         // generic 223 and ioctl 0x89F2
 *     vap.set_param(200, 616, 6);                  // get-parameter 200/616 and ioctl 0x8BE1
 *     vap.stations = {entry1, entry2};             // generic 214/458 and ioctl 0x89F6
 *     r.split_next({sim::Kind::generic, 214}, 3);  // next station-list reply in 3 parts
 *
 * Configure the model while no command is in flight (before starting the
 * request, or from inside a handler).  Calls on Router lock the model; the
 * fields of an Iface are plain data.
 *
 * Byte layouts the model reads from the caller (host byte order).  On the
 * 32-bit target an address is 4 bytes; on 64-bit hosts address fields are
 * pointer-sized and what follows them moves (namespace abi below):
 *
 *   private request, 32 bytes, the argument of every private ioctl:
 *     0   16  interface name
 *     16  ptr buffer address (0x8BE1: the 32-bit parameter number in, the
 *             value out, at offset 16)
 *     20  2   buffer size (0x89F5, 0x89F6; for 0x89F6 the driver overwrites
 *             it with the bytes filled)              [64-bit host: 24]
 *     22  2   flags                                  [64-bit host: 26]
 *
 *   indirect statistics request, 16 bytes (24 on 64-bit hosts): the buffer
 *   of ioctl 0x89F0 (addressed by the private request) and the data of
 *   generic command 220:
 *     0   4   buffer size
 *     4   ptr buffer address                         [64-bit host: 8]
 *     8   4   result: ioctl 0x89F0 stores the driver's result here   [16]
 *     12  4   zero                                   [64-bit host: 20]
 */
#ifndef SIMROUTER_HPP
#define SIMROUTER_HPP

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

/* Offsets the model uses in the caller's request records (see above). */
namespace abi {
constexpr size_t PTR = sizeof(void *);
constexpr size_t PRIV_NAME = 0;              /* 16-byte name */
constexpr size_t PRIV_ADDR = 16;             /* buffer address */
constexpr size_t PRIV_PARAM = 16;            /* 0x8BE1: parameter in, value out */
constexpr size_t PRIV_SIZE = 16 + PTR;       /* 16-bit size */
constexpr size_t PRIV_FLAGS = PRIV_SIZE + 2; /* 16-bit flags */
constexpr size_t PRIV_LEN = 32;              /* whole record */
constexpr size_t PRIV_PARAM_VALUE_MAX = 16;  /* 0x8BE1: value bytes at PRIV_PARAM */
constexpr size_t IND_SIZE = 0;               /* 32-bit buffer size */
constexpr size_t IND_ADDR = PTR;             /* buffer address */
constexpr size_t IND_RESULT = 2 * PTR;       /* 32-bit result */
constexpr size_t IND_LEN = 4 * PTR;          /* whole record */
#if UINTPTR_MAX == 0xffffffffu
static_assert(PRIV_SIZE == 20 && PRIV_FLAGS == 22, "private request: size at 20, flags at 22");
static_assert(IND_ADDR == 4 && IND_RESULT == 8 && IND_LEN == 16, "indirect request is 16 bytes");
#endif
} /* namespace abi */

/* Driver numbers the model serves without a handler. */
constexpr int GENERIC_VENDOR_CMD = 74;              /* vendor command carrying generic commands */
constexpr int GENERIC_RADIO_STATS = 219;            /* records[219], also ioctl 0x89FB */
constexpr int GENERIC_RADIO_INDIRECT = 220;         /* records[220] via the indirect request */
constexpr int GENERIC_VAP_STATS = 223;              /* records[223], also ioctl 0x89F2 */
constexpr int GENERIC_STA_LIST = 214;               /* stations */
constexpr int GENERIC_STA_LIST_ALT = 458;           /* stations, the same answer */
constexpr int GENERIC_STA_STATS = 224;              /* station_stats, by MAC */
constexpr int PARAM_CMD = 200;                      /* get/set-parameter command of ioctl 0x8BE1 */
constexpr int RADIO_PARAM_BIT = 0x1000;             /* radio parameters: number | 0x1000 */
constexpr unsigned long IOCTL_INDIRECT = 0x89F0;    /* records[220] via indirect request */
constexpr unsigned long IOCTL_VAP_STATS = 0x89F2;   /* records[223] */
constexpr unsigned long IOCTL_STA_STATS = 0x89F5;   /* station_stats (generic 224) */
constexpr unsigned long IOCTL_STA_LIST = 0x89F6;    /* stations (generic 214 / 458) */
constexpr unsigned long IOCTL_RADIO_STATS = 0x89FB; /* records[219] */
constexpr unsigned long IOCTL_GETPARAM = 0x8BE1;    /* params[(200, n)] */

/* Kinds of command the driver receives (log, faults, event triggers). */
enum class Kind {
	generic,  /* wifi_cfg80211_send_generic_command */
	getparam, /* wifi_cfg80211_send_getparam_command */
	setparam, /* wifi_cfg80211_send_setparam_command */
	vendor,   /* send_nlmsg */
	ioctl,    /* a simulated ioctl (SIOCGIF* or private) */
};

/* One entry of a simulated directory: name and d_type (DT_LNK, DT_DIR, ...). */
struct DirEntry {
	std::string name = {};
	unsigned char dtype = DT_LNK;
};

/* A vendor event the driver pushes: interface, vendor sub-command, data. */
struct Event {
	std::string ifname = {};
	uint32_t sub_cmd = 0;
	Bytes data = {}; /* vendor attribute stream, as the event callback receives it */
};

/*
 * What the driver answers to a command a handler serves.
 *  ret    return value of the send: 0, or negative errno for a failed send.
 *  result the driver's result (descriptor word 4 for generic commands).
 *  parts  reply parts in order: generic commands, the bytes the channel
 *         copies into the caller's buffer; vendor commands, each part's
 *         vendor attribute stream.
 *  events vendor events pushed after the reply parts were handed over.
 */
struct Reply {
	int ret = 0;
	int32_t result = 0;
	std::vector<Bytes> parts = {};
	std::vector<Event> events = {};
};

/*
 * The payload of attribute `type` in a vendor attribute stream (netlink
 * attributes: 16-bit length counting the 4-byte header, 16-bit type whose
 * top two bits are flags, payload, padding to 4 bytes), as a driver parsing
 * the stream sees it: the last occurrence counts.  None when it is not
 * there; an attribute whose length is below 4 or runs past the end ends the
 * walk (what follows is not seen).
 */
std::optional<Bytes> vendor_attr(const Bytes &attrs, int type);

/* Handler of vendor command `sub_cmd`: interface and vendor attribute stream. */
using VendorFn = std::function<Reply(const std::string &ifname, const Bytes &attrs)>;
/*
 * Handler of generic command `sub_cmd`: interface, request bytes (the
 * caller's buffer, min(command length, buffer length) bytes) and the buffer
 * length offered per reply part (descriptor word 3).
 */
using GenericFn = std::function<Reply(const std::string &ifname, const Bytes &req, size_t buf_len)>;

/*
 * A field of a stored value that grows with sim time, as a driver's
 * counter does: its value at sim time t seconds is
 * value + floor(rate * t), modulo 2^(8 * width) (a 32-bit counter wraps).
 * Before sim time 0 it reads `value`.  Written in host byte order over the
 * stored bytes, which grow to hold it.
 */
struct Counter {
	size_t offset = 0;
	unsigned width = 8; /* bytes: 1, 2, 4 or 8 */
	uint64_t value = 0; /* at sim time 0 */
	double rate = 0;    /* growth per second (>= 0) */
};
using Counters = std::vector<Counter>;

/* One network interface: a directory entry of /sys/class/net/. */
struct Iface {
	std::string name;
	/* d_type of its /sys/class/net/ entry (sysfs shows links). */
	unsigned char dtype = DT_LNK;
	/* Hardware address, answered by SIOCGIFHWADDR (family ARPHRD_ETHER). */
	Mac mac{};
	/* Interface flags, answered by SIOCGIFFLAGS (IFF_UP 0x1, IFF_RUNNING 0x40). */
	uint16_t flags = 0;
	/* Text of /sys/class/net/<name>/parent (byte for byte); none: no file. */
	std::optional<std::string> parent;
	/* /sys/class/net/<name>/phy80211/ exists (a directory that opens for reading). */
	bool phy80211 = false;
	/* Entries of /sys/class/net/<name>/device/net in order; none: no directory. */
	std::optional<std::vector<DirEntry>> device_net;
	/*
	 * Driver parameters, (command, parameter) -> value bytes.  Get-parameter
	 * returns the stored bytes (at most what the caller offers); set-parameter
	 * stores what it receives.  ioctl 0x8BE1 serves (200, n) with the number
	 * at offset 16 (radio parameters carry 0x1000: 89 is asked as 0x1059) and
	 * returns at most 16 bytes at offset 16.  Missing: -EINVAL / EINVAL.
	 */
	std::map<std::pair<int, int>, Bytes> params;
	/*
	 * Statistics records by generic sub-command.  Generic command N answers
	 * with records[N] as one reply part (the channel copies it into the
	 * caller's buffer).  The matching private ioctls write the same bytes
	 * (all of them: the ioctl carries no size) to the buffer address of the
	 * private request: 219 <-> 0x89FB, 223 <-> 0x89F2.  Sub-command 220 and
	 * ioctl 0x89F0 carry the indirect request (see above): records[220] is
	 * written to its buffer address, at most its buffer size, in both modes,
	 * and results[220] is the driver's result.  Missing record (for 220:
	 * neither record nor result): the command fails with -EOPNOTSUPP, the
	 * ioctl with EOPNOTSUPP.
	 */
	std::map<int, Bytes> records;
	/*
	 * Driver result by generic sub-command (default 0): descriptor word 4 of
	 * generic command N; for 220 also stored by ioctl 0x89F0 at the indirect
	 * request's result field (the radio's statistics format).
	 */
	std::map<int, int32_t> results;
	/*
	 * Station-list entries in driver order (each entry's bytes as the driver
	 * lays it out; the model does not look inside).  Generic 214 and 458
	 * answer with reply parts of whole entries, each part at most the buffer
	 * length offered (an entry longer than that goes alone in its own part);
	 * no stations, no parts.  ioctl 0x89F6 copies the concatenated entries
	 * into the buffer, at most the offered size, and writes the number of
	 * bytes copied into the size field (a list that does not fit fills the
	 * buffer exactly).
	 */
	std::vector<Bytes> stations;
	/*
	 * Station statistics records by station MAC: generic 224 and ioctl
	 * 0x89F5 look the station up by the MAC in the first 6 bytes of the
	 * caller's buffer and answer with its record (ioctl: at most the size at
	 * the request's size field).  Unknown MAC: -EINVAL / EINVAL.
	 */
	std::map<Mac, Bytes> station_stats;
	/*
	 * Counters that move with sim time (Router::now()) in the values above,
	 * by the same keys; stations by their index in `stations`.  Every answer
	 * made from such a value (commands, ioctls, reply parts, station lists)
	 * shows the counters as they stand at the time of the query.  A
	 * set-parameter drops the counters of the parameter it stores.
	 */
	struct Moving {
		std::map<std::pair<int, int>, Counters> params;
		std::map<int, Counters> records;
		std::map<size_t, Counters> stations;
		std::map<Mac, Counters> station_stats;
	} moving;

	/* params[(cmd, param)] = the 32-bit value in host byte order. */
	void set_param(int cmd, int param, uint32_t value);
	/* params[(cmd, param)] = the text and its NUL. */
	void set_param_text(int cmd, int param, std::string_view text);
	/* The stored 32-bit value of a parameter (e.g. after a set-parameter), if any. */
	std::optional<uint32_t> param_u32(int cmd, int param) const;
};

/* One command the driver received. */
struct Command {
	Kind kind = Kind::generic;
	std::string ifname = {};
	int vendor_cmd = 0;      /* generic: the vendor command number (74) */
	int sub_cmd = 0;         /* generic, vendor: sub-command */
	int cmd = 0;             /* getparam, setparam: command (e.g. 200, 313) */
	int param = 0;           /* getparam, setparam, ioctl 0x8BE1: parameter number */
	unsigned long ioctl = 0; /* ioctl: request number */
	/*
	 * generic: request bytes; setparam: the value; vendor: the vendor
	 * attribute stream; ioctl: the request record as received (struct ifreq
	 * or the private request).
	 */
	Bytes data = {};
	int ret = 0; /* what the driver answered: 0/count, or negative errno */
};

constexpr int ALWAYS = -1; /* fault count: every matching call */

/*
 * Which calls a fault applies to.  `number`: generic and vendor commands,
 * the sub-command; getparam/setparam, the parameter; ioctl, the ioctl
 * number.  Unset fields match anything: {Kind::ioctl} is every ioctl,
 * {Kind::generic, 214} generic 214 on any interface.
 */
struct Match {
	Kind kind = Kind::generic;
	std::optional<long> number = std::nullopt;
	std::optional<std::string> ifname = std::nullopt;
};

class Router {
public:
	/* The one device of this process. */
	static Router &get();

	/*
	 * Empty device: no interfaces, handlers, faults or event triggers, empty
	 * log and list of opens, vendor-command mode 1, the channel backend attached.
	 */
	void reset();
	/* Value of get_config_mode_type() (0: no netlink mode). */
	void set_mode(int mode);
	int mode() const;

	/*
	 * Adds interface `name` at the end of /sys/class/net/ (replacing one of
	 * the same name in place).  The reference stays valid until it is
	 * removed or the router is reset.
	 */
	Iface &add(std::string_view name);
	/* A radio: IFF_UP|IFF_RUNNING (or IFF_UP only when !running), phy80211/. */
	Iface &add_radio(std::string_view name, const Mac &mac, bool running = true);
	/* A VAP: IFF_UP|IFF_RUNNING (or no flags when !up), parent file "<radio>\n". */
	Iface &add_vap(std::string_view name, std::string_view radio, const Mac &mac,
		       bool up = true);
	/* A SoC (chip) entry, up and running, whose device/net lists `radios` (DT_LNK). */
	Iface &add_soc(std::string_view name, const std::vector<std::string> &radios);
	/* The interface, or nullptr (also after it vanished). */
	Iface *find(std::string_view name);
	/* Removes it from sysfs, ioctls and commands. */
	void remove(std::string_view name);

	/*
	 * Handler for vendor command `sub_cmd` (send_nlmsg); replaces any
	 * earlier one.  Without a handler a vendor command fails with
	 * -EOPNOTSUPP.  Handlers run on the sender's thread with the model
	 * locked: they may use the Router and its interfaces, and should hand
	 * events back in Reply::events rather than wait for anything.
	 */
	void on_vendor(int sub_cmd, VendorFn fn);
	/*
	 * Handler for generic command `sub_cmd` (as on_vendor); it takes
	 * precedence over records.
	 */
	void on_generic(int sub_cmd, GenericFn fn);
	/*
	 * Each time a command matching `m` has been answered successfully, push
	 * `ev` (after its reply parts).  E.g. firmware statistics events after a
	 * firmware request.
	 */
	void emit_after(const Match &m, Event ev);
	/*
	 * Push `ev` every `period`, from a thread of the model, as a driver
	 * pushes statistics on its own, until reset() (or the end of the
	 * process).  A context that does not listen yet misses that round.
	 */
	void emit_every(std::chrono::milliseconds period, Event ev);
	/*
	 * Pushes a vendor event to every live channel context now
	 * (wifi_chan_emit_event).  Returns the number of contexts reached.
	 */
	int emit_event(std::string_view ifname, uint32_t sub_cmd, const Bytes &data);
	/* Waits until every pushed event has been delivered (wifi_chan_flush_events). */
	void flush_events();

	/* Every command the driver received, in order (a copy). */
	std::vector<Command> log() const;
	/* The logged commands of one kind (and number, as in Match). */
	std::vector<Command> log(const Match &m) const;
	void clear_log();

	/*
	 * Every opendir/fopen/open (and their 64-bit names) of a path under
	 * /sys/class/net/, in order, as the caller wrote the path: those that
	 * failed (no such entry, a path fault) too.  Other paths are not
	 * listed.  clear_log() leaves this list alone; reset() empties it.
	 */
	std::vector<std::string> opens() const;
	void clear_opens();

	/*
	 * Fault: the next `times` calls matching `m` (ALWAYS: every one) fail
	 * with `err` (a positive errno; commands return -err, ioctls -1 with
	 * errno = err).
	 */
	void fail(const Match &m, int times = 1, int err = 5 /* EIO */);
	/*
	 * Fault: opendir/fopen/open of exactly `path` (e.g. "/sys/class/net/")
	 * fails `times` times with `err`.
	 */
	void fail_path(std::string_view path, int times = 1, int err = 2 /* ENOENT */);
	/*
	 * Fault: the next reply to a command matching `m` comes in `parts`
	 * parts: station lists as `parts` groups of whole entries (each still
	 * within the offered length), any other reply cut into `parts` byte
	 * ranges of near-equal size.
	 */
	void split_next(const Match &m, int parts);
	/*
	 * Fault: the next reply to a command or ioctl matching `m` is cut after
	 * `bytes` bytes in total (a short reply: fewer parts, a cut last part, a
	 * shorter parameter, an ioctl that fills fewer bytes).
	 */
	void truncate_next(const Match &m, size_t bytes);
	/*
	 * Fault: interface `name` vanishes after `queries` more queries that name
	 * it (ioctls, commands, opens of its sysfs files): from then on it is
	 * gone from /sys/class/net/, its ioctls fail with ENODEV and commands
	 * with -ENODEV (0: at once).  The query that makes it vanish is still
	 * answered.
	 */
	void vanish_after(std::string_view name, int queries);
	/*
	 * Every interface that vanished comes back as it was (values, counters,
	 * its place in /sys/class/net/), as after a driver restart.  Returns how
	 * many came back.
	 */
	int reappear_all();

	/*
	 * Random faults for long runs, replacing any earlier ones (an empty list
	 * ends them).  Each command or ioctl matching a rule's `m` draws, in the
	 * order the driver receives them, from one generator seeded with `seed`:
	 * the same seed and the same calls give the same faults.  A pending
	 * fault of fail(), split_next() or truncate_next() for the same call
	 * goes first.
	 */
	struct RandomFaults {
		Match m;
		double fail = 0;   /* probability that the call fails with `err` */
		int err = 5;       /* EIO */
		double split = 0;  /* probability that its reply comes in 2..max_parts parts */
		int max_parts = 4; /* (as split_next) */
		double truncate =
			0; /* probability that its reply is cut after 0..max_bytes bytes */
		size_t max_bytes = 0; /* (as truncate_next) */
		double vanish = 0; /* probability that its interface vanishes once it is answered */
	};
	void random_faults(uint64_t seed, std::vector<RandomFaults> rules);

	/*
	 * Sim time in seconds: what moving counters (Counter) read.  After
	 * reset() a clock the caller sets, standing at 0.
	 */
	double now() const;
	/* The set clock, standing at `seconds` until it is set or advanced again. */
	void set_clock(double seconds);
	/* The set clock moved on by `seconds` from what it reads now. */
	void advance_clock(double seconds);
	/* Sim time = CLOCK_MONOTONIC seconds since this call. */
	void use_monotonic_clock();
	/*
	 * Sim time = the decimal number of seconds in file `path`, read at each
	 * query (an unreadable or malformed file: the last good reading,
	 * initially 0).
	 */
	void use_clock_file(std::string path);

	/*
	 * Loads a scenario (format: platform/simrouter/README.md) into the
	 * model, on top of what it holds.  `base_dir` resolves relative file
	 * names.  Returns true, or false with `*error` ("line N: ...").
	 */
	bool load_scenario_text(std::string_view text, const std::string &base_dir,
				std::string *error);
	bool load_scenario_file(const std::string &path, std::string *error);

	/* Holds the model's lock (recursive) while a test edits it concurrently. */
	std::unique_lock<std::recursive_mutex> hold();

	struct State; /* the model (internal) */
	State &state();

	~Router();

private:
	Router();
	std::unique_ptr<State> st_;
};

} /* namespace sim */

#endif /* SIMROUTER_HPP */
