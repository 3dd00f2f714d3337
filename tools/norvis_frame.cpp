/*
 * norvis-stats --watch: the samples of the tree and the rates between two
 * of them, as text lines and as one JSON object.
 *
 * Rates come from the differences of the counters over the tool's own
 * clock.  A counter that went backwards (a driver reset, a station that
 * associated again) is shown as a reset for that interval; a station that
 * was not in the previous sample has no rates until the next one.  Radios
 * and VAPs are matched by name, stations by MAC address.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "norvis_tool.hpp"

namespace norvis_tool {
namespace {

/* The record values behind each counter, by level (nullptr: none). */
struct counter_sources {
	const char *counters[COUNTERS];
	const char *per;
};
const counter_sources RADIO_SOURCES = {{"tx_data_bytes", "rx_data_bytes", "tx_data_packets",
					"rx_data_packets", "tx_failures", nullptr},
				       "total_per"};
const counter_sources VAP_SOURCES = {{"tx_data_bytes", "rx_data_bytes", "tx_data_packets",
				      "rx_data_packets", "tx_failures", "retries"},
				     "last_per"};
const counter_sources STATION_SOURCES = {{"tx_data_bytes", "rx_data_bytes", "tx_data_packets",
					  "rx_data_packets", "tx_failed", "msdu_tx_retry"},
					 "last_per"};

const char *const COUNTER_NAMES[COUNTERS] = {"tx_bytes",   "rx_bytes", "tx_packets",
					     "rx_packets", "failures", "retries"};

/* The counters of `obj`; names and the station count are the caller's. */
void read_entry(watch_entry *e, const stats_hdr *obj, const counter_sources &src)
{
	e->level = obj->type;
	e->phymode = "";
	for (int c = 0; c < COUNTERS; ++c)
		if (src.counters[c])
			e->counters[c] = counter(obj, src.counters[c]);
	e->per = counter(obj, src.per);
	e->avg_tx_rate = counter(obj, "avg_tx_rate");
	e->avg_rx_rate = counter(obj, "avg_rx_rate");
}

unsigned children(const stats_hdr *obj)
{
	unsigned n = 0;
	for (const stats_hdr *c = obj->child; c; c = c->next)
		++n;
	return n;
}

/* Radios, VAPs and stations below the AP `ap`. */
size_t entries_below(const stats_hdr *ap)
{
	size_t n = 0;
	for (const stats_hdr *r = ap ? ap->child : nullptr; r; r = r->next) {
		++n;
		for (const stats_hdr *v = r->child; v; v = v->next)
			n += 1 + children(v);
	}
	return n;
}

/* calloc of `n` elements of T, at least one, so that nullptr only means no memory. */
template <typename T> T *alloc_array(size_t n)
{
	return static_cast<T *>(calloc(n ? n : 1, sizeof(T)));
}

} /* namespace */

bool sample_take(watch_sample *s, const stats_hdr *ap, double time)
{
	s->time = time;
	s->count = 0;
	s->entries = alloc_array<watch_entry>(entries_below(ap));
	if (!s->entries)
		return false;
	for (const stats_hdr *r = ap ? ap->child : nullptr; r; r = r->next) {
		watch_entry *re = &s->entries[s->count++];
		read_entry(re, r, RADIO_SOURCES);
		ifname_of(r, re->radio);
		for (const stats_hdr *v = r->child; v; v = v->next) {
			watch_entry *ve = &s->entries[s->count++];
			read_entry(ve, v, VAP_SOURCES);
			memcpy(ve->radio, re->radio, sizeof(ve->radio));
			ifname_of(v, ve->vap);
			ve->stations = children(v);
			re->stations += ve->stations;
			for (const stats_hdr *n = v->child; n; n = n->next) {
				watch_entry *ne = &s->entries[s->count++];
				read_entry(ne, n, STATION_SOURCES);
				memcpy(ne->radio, ve->radio, sizeof(ne->radio));
				memcpy(ne->vap, ve->vap, sizeof(ne->vap));
				mac_of(n, ne->mac);
				ne->phymode = phymode_of(n);
			}
		}
	}
	return true;
}

void sample_free(watch_sample *s)
{
	free(s->entries);
	s->entries = nullptr;
	s->count = 0;
}

double row_throughput(const watch_row &r)
{
	if (!r.rate[TX_BYTES].known || !r.rate[RX_BYTES].known)
		return -1;
	return r.rate[TX_BYTES].per_second + r.rate[RX_BYTES].per_second;
}

namespace {

/* ---- matching the entries of two samples ---- */

/* Stations are known by their MAC address, radios and VAPs by their name. */
const char *key_name(const watch_entry &e)
{
	if (e.level == STATS_LEVEL_NODE)
		return e.mac;
	return e.level == STATS_LEVEL_RADIO ? e.radio : e.vap;
}

int compare_keys(const watch_entry &a, const watch_entry &b)
{
	if (a.level != b.level)
		return a.level < b.level ? -1 : 1;
	return strcmp(key_name(a), key_name(b));
}

/* By key, then in sample order. */
int by_key_then_order(const void *pa, const void *pb)
{
	const watch_entry *a = *static_cast<const watch_entry *const *>(pa);
	const watch_entry *b = *static_cast<const watch_entry *const *>(pb);
	if (int k = compare_keys(*a, *b))
		return k;
	return a < b ? -1 : a > b ? 1 : 0;
}

int by_key(const void *pa, const void *pb)
{
	return compare_keys(**static_cast<const watch_entry *const *>(pa),
			    **static_cast<const watch_entry *const *>(pb));
}

/* The entries of the previous sample by key: the last of each key, each matched once. */
struct key_index {
	const watch_entry **entries;
	bool *matched;
	size_t count;
};

[[nodiscard]] bool index_build(key_index *ix, const watch_sample &s)
{
	ix->count = 0;
	ix->entries = alloc_array<const watch_entry *>(s.count);
	ix->matched = alloc_array<bool>(s.count);
	if (!ix->entries || !ix->matched)
		return false;
	for (size_t i = 0; i < s.count; ++i)
		ix->entries[i] = &s.entries[i];
	qsort(ix->entries, s.count, sizeof(ix->entries[0]), by_key_then_order);
	/* A key twice in one sample: the later entry stands for it. */
	for (size_t i = 0; i < s.count; ++i) {
		if (ix->count && compare_keys(*ix->entries[ix->count - 1], *ix->entries[i]) == 0)
			--ix->count;
		ix->entries[ix->count++] = ix->entries[i];
	}
	return true;
}

void index_free(key_index *ix)
{
	free(ix->entries);
	free(ix->matched);
}

/* The unmatched entry of `e`'s key, now matched; nullptr when there is none. */
const watch_entry *index_take(key_index *ix, const watch_entry &e)
{
	const watch_entry *key = &e;
	auto *found = static_cast<const watch_entry **>(
		bsearch(&key, ix->entries, ix->count, sizeof(ix->entries[0]), by_key));
	if (!found)
		return nullptr;
	size_t at = static_cast<size_t>(found - ix->entries);
	if (ix->matched[at])
		return nullptr;
	ix->matched[at] = true;
	return *found;
}

/* The row of `e`, with its rates since `old` (nullptr: not in the previous sample). */
void fill_row(watch_row *row, const watch_entry &e, const watch_entry *old, bool first,
	      double interval)
{
	row->entry = e;
	if (!old) {
		row->joined = !first;
		return;
	}
	for (int c = 0; c < COUNTERS; ++c) {
		if (!e.counters[c].known || !old->counters[c].known)
			continue;
		if (e.counters[c].value < old->counters[c].value)
			row->reset[c] = true;
		else if (interval > 0)
			row->rate[c] = {true, static_cast<double>(e.counters[c].value -
								  old->counters[c].value) /
						      interval};
	}
}

/* Highest throughput first, then by MAC, then in sample order. */
int by_throughput(const void *pa, const void *pb)
{
	const watch_row *a = *static_cast<const watch_row *const *>(pa);
	const watch_row *b = *static_cast<const watch_row *const *>(pb);
	double ta = row_throughput(*a), tb = row_throughput(*b);
	if (ta != tb)
		return ta > tb ? -1 : 1;
	if (int k = strcmp(a->entry.mac, b->entry.mac))
		return k;
	return a < b ? -1 : a > b ? 1 : 0;
}

int by_mac(const void *pa, const void *pb)
{
	return strcmp(static_cast<const watch_entry *>(pa)->mac,
		      static_cast<const watch_entry *>(pb)->mac);
}

/* The rows of one level out of `staged`, in sample order or by throughput. */
watch_rows take_level(watch_row *to, const watch_row *staged, size_t n, uint32_t level,
		      const watch_row **order)
{
	size_t count = 0;
	for (size_t i = 0; i < n; ++i)
		if (staged[i].entry.level == level)
			order[count++] = &staged[i];
	if (level == STATS_LEVEL_NODE)
		qsort(order, count, sizeof(order[0]), by_throughput);
	for (size_t i = 0; i < count; ++i)
		to[i] = *order[i];
	return {to, count};
}

/* The stations of `ix` that no entry matched, by MAC. */
size_t collect_left(watch_entry *to, const key_index &ix)
{
	size_t n = 0;
	for (size_t i = 0; i < ix.count; ++i)
		if (!ix.matched[i] && ix.entries[i]->level == STATS_LEVEL_NODE)
			to[n++] = *ix.entries[i];
	qsort(to, n, sizeof(to[0]), by_mac);
	return n;
}

} /* namespace */

bool frame_compare(watch_frame *f, const watch_sample *prev, const watch_sample &cur,
		   unsigned long long number)
{
	memset(f, 0, sizeof(*f));
	f->number = number;
	if (prev)
		f->interval = cur.time - prev->time;
	key_index ix = {nullptr, nullptr, 0};
	watch_row *staged = alloc_array<watch_row>(cur.count);
	const watch_row **order = alloc_array<const watch_row *>(cur.count);
	f->rows_block = alloc_array<watch_row>(cur.count);
	f->left_block = alloc_array<watch_entry>(prev ? prev->count : 0);
	bool ok = staged && order && f->rows_block && f->left_block &&
		  (!prev || index_build(&ix, *prev));
	if (ok) {
		for (size_t i = 0; i < cur.count; ++i)
			fill_row(&staged[i], cur.entries[i],
				 prev ? index_take(&ix, cur.entries[i]) : nullptr, !prev,
				 f->interval);
		watch_row *to = f->rows_block;
		f->radios = take_level(to, staged, cur.count, STATS_LEVEL_RADIO, order);
		to += f->radios.count;
		f->vaps = take_level(to, staged, cur.count, STATS_LEVEL_VAP, order);
		to += f->vaps.count;
		f->stations = take_level(to, staged, cur.count, STATS_LEVEL_NODE, order);
		f->left = f->left_block;
		if (prev)
			f->left_count = collect_left(f->left_block, ix);
	}
	index_free(&ix);
	free(order);
	free(staged);
	if (!ok)
		frame_free(f);
	return ok;
}

void frame_free(watch_frame *f)
{
	free(f->rows_block);
	free(f->left_block);
	memset(f, 0, sizeof(*f));
}

namespace {

/* ---- text ---- */

struct column {
	const char *title;
	int width; /* negative: left-aligned */
};

/* The longest table line: twelve cells of at most 127 bytes and their blanks. */
constexpr size_t LINE_TEXT = 12 * 128 + 1;

/* A line of a table, cell by cell. */
struct table_line {
	char text[LINE_TEXT];
	size_t len;
	size_t cells;
};

/* Appends `text` (at most 127 bytes of it) padded to `width`. */
void add_cell(table_line *l, const char *text, int width)
{
	char cell[128];
	snprintf(cell, sizeof(cell), "%*s", width, text);
	int n = snprintf(l->text + l->len, sizeof(l->text) - l->len, "%s%s", l->cells ? " " : "",
			 cell);
	if (n > 0)
		l->len += static_cast<size_t>(n);
	if (l->len >= sizeof(l->text))
		l->len = sizeof(l->text) - 1;
	++l->cells;
}

/* The line without its trailing blanks, to `sink`. */
void emit_line(table_line *l, line_sink sink, void *ctx)
{
	while (l->len && l->text[l->len - 1] == ' ')
		--l->len;
	l->text[l->len] = '\0';
	sink(ctx, l->text, l->len);
	l->len = l->cells = 0;
}

void emit_text(const char *text, line_sink sink, void *ctx) { sink(ctx, text, strlen(text)); }

/* A count as decimal digits, or "-" when not known. */
const char *number_text(known_u64 v, char *buf, size_t size)
{
	if (!v.known)
		return "-";
	snprintf(buf, size, "%llu", v.value);
	return buf;
}

const char *rate_text(const watch_row &r, int c, char *buf, size_t size)
{
	if (r.reset[c])
		return "reset";
	if (!r.rate[c].known)
		return "-";
	/* Bytes per second as whole numbers, the smaller counts with a decimal. */
	snprintf(buf, size, c <= RX_BYTES ? "%.0f" : "%.1f", r.rate[c].per_second);
	return buf;
}

const column RATE_COLUMNS[] = {{"TX B/s", 11},  {"RX B/s", 11}, {"TX pkt/s", 9},
			       {"RX pkt/s", 9}, {"FAIL/s", 7},  {"RETRY/s", 7},
			       {"PER%", 4},     {"TX kbps", 8}, {"RX kbps", 8}};

void add_rate_cells(table_line *l, const watch_row &r)
{
	char buf[64];
	for (int c = 0; c < COUNTERS; ++c)
		add_cell(l, r.joined && c == TX_BYTES ? "new" : rate_text(r, c, buf, sizeof(buf)),
			 RATE_COLUMNS[c].width);
	add_cell(l, number_text(r.entry.per, buf, sizeof(buf)), RATE_COLUMNS[COUNTERS].width);
	add_cell(l, number_text(r.entry.avg_tx_rate, buf, sizeof(buf)),
		 RATE_COLUMNS[COUNTERS + 1].width);
	add_cell(l, number_text(r.entry.avg_rx_rate, buf, sizeof(buf)),
		 RATE_COLUMNS[COUNTERS + 2].width);
}

/* The identity columns of each table, before the rates. */
constexpr size_t IDENT_COLUMNS = 3;
struct table_kind {
	uint32_t level; /* of the rows */
	column idents[IDENT_COLUMNS];
	size_t count;
};
const table_kind RADIO_TABLE = {STATS_LEVEL_RADIO, {{"RADIO", -8}, {"STAS", 5}}, 2};
const table_kind VAP_TABLE = {STATS_LEVEL_VAP, {{"VAP", -8}, {"RADIO", -8}, {"STAS", 5}}, 3};
const table_kind STATION_TABLE = {
	STATS_LEVEL_NODE, {{"STATION", -17}, {"VAP", -8}, {"PHY MODE", -18}}, 3};

void add_ident_cells(table_line *l, const table_kind &t, const watch_row &r)
{
	char stations[16];
	snprintf(stations, sizeof(stations), "%u", r.entry.stations);
	const watch_entry &e = r.entry;
	const char *cells[IDENT_COLUMNS] = {};
	switch (t.level) {
	case STATS_LEVEL_RADIO:
		cells[0] = e.radio;
		cells[1] = stations;
		break;
	case STATS_LEVEL_VAP:
		cells[0] = e.vap;
		cells[1] = e.radio;
		cells[2] = stations;
		break;
	default:
		cells[0] = e.mac;
		cells[1] = e.vap;
		cells[2] = e.phymode;
		break;
	}
	for (size_t i = 0; i < t.count; ++i)
		add_cell(l, cells[i], t.idents[i].width);
}

void emit_table(const table_kind &t, watch_rows rows, table_line *l, line_sink sink, void *ctx)
{
	for (size_t i = 0; i < t.count; ++i)
		add_cell(l, t.idents[i].title, t.idents[i].width);
	for (const column &c : RATE_COLUMNS)
		add_cell(l, c.title, c.width);
	emit_line(l, sink, ctx);
	for (size_t i = 0; i < rows.count; ++i) {
		add_ident_cells(l, t, rows.row[i]);
		add_rate_cells(l, rows.row[i]);
		emit_line(l, sink, ctx);
	}
}

} /* namespace */

void frame_lines(const watch_frame &f, line_sink sink, void *ctx)
{
	table_line line = {};
	if (f.number == 1 || f.interval <= 0)
		snprintf(line.text, sizeof(line.text), "sample %llu: rates from the next sample on",
			 f.number);
	else
		snprintf(line.text, sizeof(line.text), "sample %llu: rates over the last %.2f s",
			 f.number, f.interval);
	emit_text(line.text, sink, ctx);
	if (f.note[0])
		emit_text(f.note, sink, ctx);
	emit_text("", sink, ctx);
	emit_table(RADIO_TABLE, f.radios, &line, sink, ctx);
	emit_text("", sink, ctx);
	emit_table(VAP_TABLE, f.vaps, &line, sink, ctx);
	emit_text("", sink, ctx);
	emit_table(STATION_TABLE, f.stations, &line, sink, ctx);
	for (size_t i = 0; i < f.left_count; ++i) {
		snprintf(line.text, sizeof(line.text), "left: %s (%s)", f.left[i].mac,
			 f.left[i].vap);
		emit_text(line.text, sink, ctx);
	}
}

namespace {

/* Adds `value`, or null when it is not known. */
[[nodiscard]] bool put_known(json_object *j, const char *key, known_u64 value)
{
	return (value.known ? tools_json_put(j, key, json_object_new_uint64(value.value))
			    : tools_json_put_null(j, key)) == 0;
}

[[nodiscard]] bool put_text(json_object *j, const char *key, const char *text)
{
	return tools_json_put(j, key, tools_json_cstr(text)) == 0;
}

/* The rates per second, rounded to 3 decimals (null when not known), and
 * the counters that went backwards. */
[[nodiscard]] bool put_rates(json_object *j, const watch_row &r)
{
	json_object *rates = json_object_new_object();
	json_object *resets = json_object_new_array();
	bool ok = rates && resets;
	for (int c = 0; ok && c < COUNTERS; ++c) {
		ok = (r.rate[c].known
			      ? tools_json_put(rates, COUNTER_NAMES[c],
					       tools_json_double(
						       round(r.rate[c].per_second * 1000) / 1000))
			      : tools_json_put_null(rates, COUNTER_NAMES[c])) == 0;
		if (ok && r.reset[c])
			ok = tools_json_append(resets, tools_json_cstr(COUNTER_NAMES[c])) == 0;
	}
	if (!ok) {
		json_object_put(rates);
		json_object_put(resets);
		return false;
	}
	return tools_json_put(j, "rates", rates) == 0 && tools_json_put(j, "reset", resets) == 0;
}

json_object *row_json(const watch_row &r)
{
	json_object *j = json_object_new_object();
	bool node = r.entry.level == STATS_LEVEL_NODE;
	bool ok = j != nullptr;
	if (ok && node)
		ok = put_text(j, "mac", r.entry.mac);
	if (ok && r.entry.level != STATS_LEVEL_RADIO)
		ok = put_text(j, "vap", r.entry.vap);
	ok = ok && put_text(j, "radio", r.entry.radio);
	if (ok && node)
		ok = put_text(j, "phymode", r.entry.phymode) &&
		     tools_json_put(j, "joined", json_object_new_boolean(r.joined)) == 0;
	else if (ok)
		ok = tools_json_put(j, "stations", json_object_new_uint64(r.entry.stations)) == 0;
	ok = ok && put_rates(j, r) && put_known(j, "per", r.entry.per) &&
	     put_known(j, "avg_tx_rate", r.entry.avg_tx_rate) &&
	     put_known(j, "avg_rx_rate", r.entry.avg_rx_rate);
	if (!ok) {
		json_object_put(j);
		return nullptr;
	}
	return j;
}

json_object *rows_json(watch_rows rows)
{
	json_object *a = json_object_new_array();
	for (size_t i = 0; a && i < rows.count; ++i)
		if (tools_json_append(a, row_json(rows.row[i])) != 0) {
			json_object_put(a);
			return nullptr;
		}
	return a;
}

json_object *left_json(const watch_entry *left, size_t count)
{
	json_object *a = json_object_new_array();
	for (size_t i = 0; a && i < count; ++i) {
		json_object *e = json_object_new_object();
		bool ok = e && put_text(e, "mac", left[i].mac) && put_text(e, "vap", left[i].vap) &&
			  put_text(e, "radio", left[i].radio);
		if (!ok)
			json_object_put(e);
		if (tools_json_append(a, ok ? e : nullptr) != 0) {
			json_object_put(a);
			return nullptr;
		}
	}
	return a;
}

} /* namespace */

json_object *frame_json(const watch_frame &f)
{
	json_object *j = json_object_new_object();
	bool ok = j && tools_json_put(j, "sample", json_object_new_uint64(f.number)) == 0 &&
		  (f.interval > 0 ? tools_json_put(j, "interval", tools_json_double(f.interval))
				  : tools_json_put_null(j, "interval")) == 0 &&
		  tools_json_put(j, "radios", rows_json(f.radios)) == 0 &&
		  tools_json_put(j, "vaps", rows_json(f.vaps)) == 0 &&
		  tools_json_put(j, "stations", rows_json(f.stations)) == 0 &&
		  tools_json_put(j, "left", left_json(f.left, f.left_count)) == 0;
	if (!ok) {
		json_object_put(j);
		return nullptr;
	}
	return j;
}

const watch_frame *watcher_step(watcher *w, const stats_hdr *tree, double time)
{
	if (tree) {
		watch_sample cur;
		watch_frame next;
		if (!sample_take(&cur, tree, time))
			return nullptr;
		if (!frame_compare(&next, w->have_last ? &w->last : nullptr, cur, w->samples + 1)) {
			sample_free(&cur);
			return nullptr;
		}
		++w->samples;
		frame_free(&w->shown);
		w->shown = next;
		sample_free(&w->last);
		w->last = cur;
		w->have_last = true;
	} else if (w->have_last) {
		snprintf(w->shown.note, sizeof(w->shown.note),
			 "the request failed; sample %llu is %.1f s old, trying again",
			 w->shown.number, time - w->last.time);
	} else {
		snprintf(w->shown.note, sizeof(w->shown.note), "the request failed; trying again");
	}
	return &w->shown;
}

void watcher_free(watcher *w)
{
	sample_free(&w->last);
	frame_free(&w->shown);
	w->have_last = false;
	w->samples = 0;
}

} /* namespace norvis_tool */
