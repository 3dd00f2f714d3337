/*
 * norvis-stats: access-point statistics from the command line.
 *
 * A host of libnorvis through the reference collector: submits one request,
 * waits for the collector's worker to deliver the result tree, prints it
 * with the library's own report or as one JSON document, and frees it.
 */
#include <getopt.h>
#include <stddef.h>
#include <string.h>

#include <type_traits>

#include "collector_host.h"
#include "common.hpp"
#include "norvis.h"
#include "norvis_fields.h"

namespace {

const char PROG[] = "norvis-stats";

void print_help()
{
	printf("Usage: %s [OPTION]...\n"
	       "Read access-point statistics from the Wi-Fi driver through libnorvis.\n"
	       "\n"
	       "  -l, --level LEVEL   ap (default), radio, vap or sta\n"
	       "  -i, --ifname NAME   the radio (level radio) or VAP (level vap)\n"
	       "  -m, --mac MAC       the station (level sta), aa:bb:cc:dd:ee:ff\n"
	       "  -r, --recursive     also print everything below the object\n"
	       "      --mesh          add the mesh block to station reports\n"
	       "  -j, --json          print one JSON document instead of the report\n"
	       "  -h, --help          print this help and exit\n"
	       "\n"
	       "Exit status: 0 on success, 1 when the library reports a failure,\n"
	       "2 for bad arguments.\n",
	       PROG);
}

/* ---- JSON field tables, from the record field lists ---- */

struct Field {
	const char *name;
	size_t off;
	unsigned width; /* bytes per element */
	bool is_signed;
	unsigned count; /* elements (1 for a scalar) */
	long flag;      /* offset of the byte flag that makes the value valid, or -1 */
	bool chain;     /* -128 marks an element without a value */
};

template <typename M>
constexpr Field field_of(const char *name, size_t off, long flag = -1, bool chain = false)
{
	using E = std::remove_all_extents_t<M>;
	return {name, off, sizeof(E), std::is_signed_v<E>, sizeof(M) / sizeof(E), flag, chain};
}

/* Every value of a record, in record order; the header, the flags and the
 * identity (printed first) have no entry. */
#define FIELD(name, kind, flag) FIELD_##kind(name, flag)
#define FIELD_header(name, flag)
#define FIELD_flag(name, flag)
#define FIELD_identity(name, flag)
#define FIELD_value(name, flag) field_of<decltype(REC::name)>(#name, offsetof(REC, name)),
#define FIELD_valid_if(name, flag) \
	field_of<decltype(REC::name)>(#name, offsetof(REC, name), offsetof(REC, flag)),
#define FIELD_chain(name, flag) field_of<decltype(REC::name)>(#name, offsetof(REC, name), -1, true),

#define FIELDS_OF(level, T, LIST)             \
	namespace level {                     \
	using REC = T;                        \
	const Field FIELDS[] = {LIST(FIELD)}; \
	}
FIELDS_OF(ap, aplevel_stats, NORVIS_APLEVEL_FIELDS)
FIELDS_OF(radio, radiolevel_stats, NORVIS_RADIOLEVEL_FIELDS)
FIELDS_OF(vap, vaplevel_stats, NORVIS_VAPLEVEL_FIELDS)
FIELDS_OF(node, nodelevel_stats, NORVIS_NODELEVEL_FIELDS)

#undef FIELDS_OF
#undef FIELD_chain
#undef FIELD_valid_if
#undef FIELD_value
#undef FIELD_identity
#undef FIELD_flag
#undef FIELD_header
#undef FIELD

template <size_t N> constexpr std::pair<const Field *, size_t> table(const Field (&t)[N])
{
	return {t, N};
}

// A field of `width` bytes at p, read as the signed or unsigned type of that width.
template <typename I8, typename I16, typename I32, typename I64, typename Out>
Out load_width(const uint8_t *p, int width)
{
	auto load = [p]<typename T>(T x) {
		memcpy(&x, p, sizeof x);
		return static_cast<Out>(x);
	};
	switch (width) {
	case 1:
		return load(I8{});
	case 2:
		return load(I16{});
	case 4:
		return load(I32{});
	default:
		return load(I64{});
	}
}

tools::Json element_json(const uint8_t *p, const Field &f)
{
	if (f.is_signed) {
		long long v = load_width<int8_t, int16_t, int32_t, int64_t, long long>(p, f.width);
		if (f.chain && v == -128)
			return nullptr;
		return v;
	}
	return load_width<uint8_t, uint16_t, uint32_t, uint64_t, unsigned long long>(p, f.width);
}

void put_fields(tools::Json &j, const void *obj, std::pair<const Field *, size_t> t)
{
	const uint8_t *base = static_cast<const uint8_t *>(obj);
	for (size_t i = 0; i < t.second; ++i) {
		const Field &f = t.first[i];
		tools::Json &v = j[f.name];
		if (f.flag >= 0 && base[f.flag] == 0)
			continue; /* stays null */
		if (f.count == 1) {
			v = element_json(base + f.off, f);
			continue;
		}
		v = tools::Json::array();
		for (unsigned k = 0; k < f.count; ++k)
			v.push_back(element_json(base + f.off + k * f.width, f));
	}
}

/* The station-information entry, at the offsets the driver lays it out. */
tools::Json sta_info_json(const nodelevel_stats *n)
{
	const uint8_t *e = reinterpret_cast<const uint8_t *>(n->sta_info);
	auto u8 = [&](size_t off) { return static_cast<unsigned>(e[off]); };
	auto u16 = [&](size_t off) {
		uint16_t v;
		memcpy(&v, e + off, 2);
		return v;
	};
	auto u32 = [&](size_t off) {
		uint32_t v;
		memcpy(&v, e + off, 4);
		return v;
	};
	unsigned mode = u16(212);
	tools::Json j = tools::Json::object();
	j["length"] = u16(0);
	j["assoc_id"] = u16(106);
	j["rate_index"] = u8(96);
	j["cur_tx_rate"] = u32(100);
	j["cur_rx_rate"] = u32(204);
	j["phymode"] = mode;
	j["phymode_name"] = mode < 45 && ieee80211_phymode_str[mode]
				    ? tools::json_text(ieee80211_phymode_str[mode])
				    : tools::Json();
	j["chain_mask"] = u8(233);
	j["vht_256qam"] = u8(234) != 0;
	j["chan_width"] = u8(236);
	j["ht_caps"] = u16(200);
	j["vht_caps"] = u32(240);
	return j;
}

const char *level_name(uint32_t type)
{
	switch (type) {
	case STATS_LEVEL_AP:
		return "ap";
	case STATS_LEVEL_RADIO:
		return "radio";
	case STATS_LEVEL_VAP:
		return "vap";
	case STATS_LEVEL_NODE:
		return "sta";
	default:
		return "unknown";
	}
}

tools::Json ifname_json(const char (&ifname)[16])
{
	return tools::json_text(std::string_view(ifname, strnlen(ifname, sizeof(ifname))));
}

tools::Json object_json(stats_hdr *h, bool recursive)
{
	tools::Json j = tools::Json::object();
	j["type"] = level_name(h->type);
	switch (h->type) {
	case STATS_LEVEL_AP:
		put_fields(j, h, table(ap::FIELDS));
		break;
	case STATS_LEVEL_RADIO: {
		auto *r = reinterpret_cast<radiolevel_stats *>(h);
		j["ifname"] = ifname_json(r->ifname);
		j["macaddr"] = tools::format_mac(r->macaddr);
		put_fields(j, h, table(radio::FIELDS));
		break;
	}
	case STATS_LEVEL_VAP: {
		auto *v = reinterpret_cast<vaplevel_stats *>(h);
		j["ifname"] = ifname_json(v->ifname);
		j["macaddr"] = tools::format_mac(v->macaddr);
		put_fields(j, h, table(vap::FIELDS));
		break;
	}
	case STATS_LEVEL_NODE: {
		auto *n = reinterpret_cast<nodelevel_stats *>(h);
		j["macaddr"] = tools::format_mac(n->macaddr);
		j["sta_info"] = sta_info_json(n);
		put_fields(j, h, table(node::FIELDS));
		break;
	}
	default:
		break;
	}
	if (recursive && h->type != STATS_LEVEL_NODE) {
		tools::Json children = tools::Json::array();
		for (stats_hdr *c = h->child; c; c = c->next)
			children.push_back(object_json(c, true));
		j["children"] = std::move(children);
	}
	return j;
}

struct Outcome {
	bool delivered = false;
	stats_hdr *result = nullptr;
};

void on_result(stats_hdr *result, void *ctx, norvis_config *)
{
	auto *o = static_cast<Outcome *>(ctx);
	o->result = result;
	o->delivered = true;
}

} // namespace

int main(int argc, char **argv)
{
	static const option longopts[] = {
		{"level", required_argument, nullptr, 'l'},
		{"ifname", required_argument, nullptr, 'i'},
		{"mac", required_argument, nullptr, 'm'},
		{"recursive", no_argument, nullptr, 'r'},
		{"mesh", no_argument, nullptr, 'M'},
		{"json", no_argument, nullptr, 'j'},
		{"help", no_argument, nullptr, 'h'},
		{nullptr, 0, nullptr, 0},
	};
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	int level = STATS_LEVEL_AP;
	const char *ifname = nullptr;
	const char *mac = nullptr;
	bool recursive = false, json = false, mesh = false;

	opterr = 0;
	for (int c; (c = getopt_long(argc, argv, ":l:i:m:rjh", longopts, nullptr)) != -1;) {
		switch (c) {
		case 'l': {
			int k = tools::pick(optarg, {"ap", "radio", "vap", "sta"});
			if (k < 0)
				return tools::usage_error(
					PROG, "unknown level '%s' (ap, radio, vap, sta)", optarg);
			level = STATS_LEVEL_AP + k;
			break;
		}
		case 'i':
			ifname = optarg;
			break;
		case 'm':
			mac = optarg;
			break;
		case 'r':
			recursive = true;
			break;
		case 'M':
			mesh = true;
			break;
		case 'j':
			json = true;
			break;
		case 'h':
			print_help();
			return tools::STATUS_OK;
		case ':':
			return tools::usage_error(PROG, "option '%s' needs a value",
						  argv[optind - 1]);
		default:
			return tools::usage_error(PROG, "unknown option '%s'", argv[optind - 1]);
		}
	}
	if (optind < argc)
		return tools::usage_error(PROG, "unexpected argument '%s'", argv[optind]);

	cfg.level = static_cast<uint32_t>(level);
	if (level == STATS_LEVEL_RADIO || level == STATS_LEVEL_VAP) {
		if (!ifname || !*ifname)
			return tools::usage_error(PROG, "level %s needs --ifname",
						  level_name(cfg.level));
		if (strlen(ifname) > tools::IFNAME_MAX)
			return tools::usage_error(
				PROG, "interface name '%s' is longer than %zu characters", ifname,
				tools::IFNAME_MAX);
		memcpy(cfg.ifname, ifname, strlen(ifname));
	} else if (ifname) {
		return tools::usage_error(PROG, "--ifname is not used at level %s",
					  level_name(cfg.level));
	}
	if (level == STATS_LEVEL_NODE) {
		if (!mac)
			return tools::usage_error(PROG, "level sta needs --mac");
		if (!tools::parse_mac(mac, cfg.sta_macaddr))
			return tools::usage_error(PROG, "bad MAC address '%s'", mac);
	} else if (mac) {
		return tools::usage_error(PROG, "--mac is only used at level sta");
	}

	display_mesh_stats = mesh ? 1 : 0;
	Outcome out;
	cfg.result_cb_ex = on_result;
	cfg.cb_ctx = &out;

	collector *coll = collector_create(0);
	if (!coll) {
		fprintf(stderr, "%s: cannot create the collector\n", PROG);
		return tools::STATUS_FAILURE;
	}
	int rc = norvis_get(coll, &cfg);
	collector_drain(coll);
	collector_destroy(coll);
	if (rc < 0) {
		fprintf(stderr, "%s: request refused (%d)\n", PROG, rc);
		return tools::STATUS_FAILURE;
	}
	if (!out.delivered || !out.result) {
		fflush(stdout);
		fprintf(stderr, "%s: no statistics (the library's messages above say why)\n", PROG);
		return tools::STATUS_FAILURE;
	}

	if (json) {
		tools::write_json(stdout, object_json(out.result, recursive));
	} else {
		norvis_print(stdout, out.result, recursive ? 1 : 0);
		fflush(stdout);
	}
	norvis_destroy(out.result);
	return tools::STATUS_OK;
}
