/*
 * norvis-stats: what its output forms (report, JSON, Prometheus metrics,
 * the live view) share.
 */
#ifndef TOOLS_NORVIS_TOOL_HPP
#define TOOLS_NORVIS_TOOL_HPP

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "common.hpp"
#include "norvis.h"
#include "norvis_json.h"
#include "tools_json.h"

namespace norvis_tool {

extern const char PROG[];

/* The value `name` of objects of `level` (STATS_LEVEL_*), or nullptr. */
const tools_norvis_field *field_named(uint32_t level, const char *name);

/* An unsigned value; `known` false when the object flags it as not available. */
struct known_u64 {
	bool known;
	unsigned long long value;
};
/* The unsigned value `name` of `obj` (a programming error if it has none). */
known_u64 counter(const stats_hdr *obj, const char *name);

/* A radio's or VAP's interface name (at most 16 bytes) and its NUL. */
constexpr size_t IFNAME_TEXT = 17;
/* The interface name of a radio or VAP ("" for other objects). */
void ifname_of(const stats_hdr *obj, char out[IFNAME_TEXT]);
/* The MAC address text of a radio, VAP or station ("" for other objects). */
void mac_of(const stats_hdr *obj, char out[tools::MAC_TEXT]);
/* The name of a PHY mode of a station-information entry, or nullptr. */
const char *phymode_name(unsigned mode);
/*
 * The PHY mode name of a station without the common "IEEE80211_MODE_"
 * prefix, from the library's name table (which outlives every caller); "?"
 * if unknown.
 */
const char *phymode_of(const stats_hdr *node);

/*
 * One request for `cfg` through a collector of its own: the result tree
 * (the caller frees it with norvis_destroy), or nullptr when the request
 * was refused or delivered nothing, after a line on standard error when
 * `report`.
 */
[[nodiscard]] stats_hdr *request_tree(norvis_config cfg, bool report = true);

/* The Prometheus text exposition of a recursive AP result. */
void write_prometheus(FILE *out, const stats_hdr *ap);

/* ---- the live view (--watch) ---- */

/* The counters the live view turns into rates. */
enum counter_index { TX_BYTES, RX_BYTES, TX_PACKETS, RX_PACKETS, FAILURES, RETRIES, COUNTERS };

/* One radio, VAP or station of a sample. */
struct watch_entry {
	uint32_t level; /* STATS_LEVEL_RADIO, _VAP or _NODE */
	char radio[IFNAME_TEXT];
	char vap[IFNAME_TEXT];              /* VAPs and stations */
	char mac[tools::MAC_TEXT];          /* stations only */
	const char *phymode;                /* stations only (phymode_of); "" otherwise */
	unsigned stations;                  /* radios and VAPs: stations below */
	known_u64 counters[COUNTERS];       /* not known: the record has none */
	known_u64 per;                      /* percent, as the driver gives it */
	known_u64 avg_tx_rate, avg_rx_rate; /* kbps, as given */
};

/* What one recursive AP request returned, at `time` seconds of the tool's clock. */
struct watch_sample {
	double time;
	watch_entry *entries; /* tree order: each radio, its VAPs, their stations */
	size_t count;
};
/*
 * The sample of the tree `ap` (nullptr: an empty one) into `s`, which
 * sample_free releases.  False when memory runs out (`s` is then empty).
 */
[[nodiscard]] bool sample_take(watch_sample *s, const stats_hdr *ap, double time);
void sample_free(watch_sample *s);

/* A rate per second; `known` false when there is none. */
struct known_rate {
	bool known;
	double per_second;
};

/* An entry with its rates since the previous sample. */
struct watch_row {
	watch_entry entry;
	bool joined; /* not in the previous sample: no rates yet */
	known_rate rate[COUNTERS];
	bool reset[COUNTERS]; /* went backwards since the previous sample */
};
/* tx + rx bytes per second, or -1 when one of them is not known. */
double row_throughput(const watch_row &r);

struct watch_rows {
	const watch_row *row;
	size_t count;
};

struct watch_frame {
	unsigned long long number; /* of the sample, from 1 */
	double interval;           /* seconds since the previous sample; 0 for the first */
	watch_rows radios, vaps;
	watch_rows stations;     /* by throughput, highest first; then by MAC */
	const watch_entry *left; /* stations of the previous sample that are gone, by MAC */
	size_t left_count;
	char note[160];          /* a line about the last request when it failed, else "" */
	watch_row *rows_block;   /* the storage of the rows; frame_free releases it */
	watch_entry *left_block; /* and of `left` */
};
/*
 * The rates from `prev` (nullptr for the first sample) to `cur` into `f`
 * (a frame without storage), which frame_free releases.  False when memory
 * runs out (`f` then holds no rows).
 */
[[nodiscard]] bool frame_compare(watch_frame *f, const watch_sample *prev, const watch_sample &cur,
				 unsigned long long number);
void frame_free(watch_frame *f);

/* Called with each line of a frame's text, without its newline. */
typedef void (*line_sink)(void *ctx, const char *line, size_t len);
/* The frame as text lines, in order. */
void frame_lines(const watch_frame &f, line_sink sink, void *ctx);
/* The frame as one JSON object: the caller owns it (json_object_put); nullptr when memory runs out. */
json_object *frame_json(const watch_frame &f);

/*
 * The samples of the live view: the last good one stays when a request
 * fails.  Starts zero-initialised; watcher_free releases it.
 */
struct watcher {
	watch_sample last;
	bool have_last;
	watch_frame shown;          /* the frame of the last step */
	unsigned long long samples; /* taken so far */
};
/*
 * The frame after a request at `time` that delivered `tree` (nullptr: it
 * failed), valid until the next step; nullptr when memory runs out (the
 * watcher then keeps what it had).
 */
[[nodiscard]] const watch_frame *watcher_step(watcher *w, const stats_hdr *tree, double time);
void watcher_free(watcher *w);

struct watch_options {
	int64_t interval_ns;      /* between the starts of two requests */
	unsigned long long count; /* samples; 0: until stopped */
	bool json;
};
/* The live view until q, SIGINT, SIGTERM or `count` samples; returns the exit status. */
[[nodiscard]] int watch(const watch_options &opt);

/*
 * The metrics of a recursive AP request written to `path` every `step_ns`
 * until SIGINT or SIGTERM (norvis_export.cpp); returns the exit status.
 */
[[nodiscard]] int export_every(int64_t step_ns, const char *path);

} /* namespace norvis_tool */

#endif /* TOOLS_NORVIS_TOOL_HPP */
