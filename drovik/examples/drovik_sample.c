/* Sample statistics module: see drovik_sample.h for its formats. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drovik.h"
#include "drovik_sample.h"

/* Serves one TLV format under three module names. Loading the shared object fills three static
   module records from a table and registers them. For a request, the parse functions write a
   fixed-size buffer that differs between the kinds only in its identifier, and reply events are
   matched by that same identifier. The payload and length functions then let either the library or
   the event printer walk the TLVs, and both printing paths end in the same line formatter. */
static uint32_t load_u32(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

/* Copied with memcpy because TLVs are not padded: after a 3-byte value the next header starts 7
   bytes on, at an odd address. */
static uint16_t load_u16(const uint8_t *p)
{
	uint16_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

static void store_u32(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof(v)); }

static void sample_usage(int argc, char **argv)
{
	(void)argc;
	fprintf(stderr, "usage: %s <ifname> <stats id> [<mac>] [--wmi | --halphy_subid <id>]\n",
		argv && argv[0] ? argv[0] : "drovik-stats");
}

static void *sample_alloc_request(uint32_t *len)
{
	*len = DROVIK_SAMPLE_REQ_LEN;
	/* Zeroed, so the MAC field and the two bytes after it stay zero when sample_fill() writes no
	   address. */
	return calloc(1, DROVIK_SAMPLE_REQ_LEN);
}

static void sample_free_request(void *buf) { free(buf); }

static int sample_fill(void *buf, int argc, char **argv, uint32_t *len, int value, uint32_t id)
{
	uint8_t *req = buf;
	char *end = NULL;
	unsigned long stats_id;

	/* The empty text needs its own test: strtoul() would stop at its terminating NUL, and the
	   check below would accept it as 0. */
	if (argc < 3 || argv[2][0] == '\0')
		return -1;
	/* Base 0 takes the base from the prefix: "16", "0x10" and "020" all give 16. */
	stats_id = strtoul(argv[2], &end, 0);
	if (*end != '\0')
		return -1;
	store_u32(req, id);
	store_u32(req + 4, (uint32_t)stats_id);
	store_u32(req + 8, (uint32_t)value);
	/* An argument 3 starting with "--" is an option, not an address; any other text that fails to
	   parse as a MAC refuses the request. */
	if (argc > 3 && strncmp(argv[3], "--", 2) != 0 && extract_mac_addr(req + 12, argv[3]) != 0)
		return -1;
	*len = DROVIK_SAMPLE_REQ_LEN;
	return 0;
}

static int htt_parse_args(void *buf, int argc, char **argv, uint32_t *len, int value)
{
	return sample_fill(buf, argc, argv, len, value, DROVIK_SAMPLE_REQ_ID_HTT);
}
static int wmi_parse_args(void *buf, int argc, char **argv, uint32_t *len, int value)
{
	return sample_fill(buf, argc, argv, len, value, DROVIK_SAMPLE_REQ_ID_WMI);
}
static int halphy_parse_args(void *buf, int argc, char **argv, uint32_t *len, int value)
{
	return sample_fill(buf, argc, argv, len, value, DROVIK_SAMPLE_REQ_ID_HALPHY);
}
static int htt_request_id(void) { return (int)DROVIK_SAMPLE_REQ_ID_HTT; }
static int wmi_request_id(void) { return (int)DROVIK_SAMPLE_REQ_ID_WMI; }
static int halphy_request_id(void) { return (int)DROVIK_SAMPLE_REQ_ID_HALPHY; }

static int sample_event_request_id(uint8_t *data, uint32_t len)
{
	/* -1 equals none of the three request identifiers, so a short event matches no request. */
	if (len < DROVIK_SAMPLE_EVENT_HDR_LEN)
		return -1;
	return (int)load_u32(data);
}

static uint32_t sample_tlv_len(void *tlv)
{
	/* The stored length covers the value only: a stored 3 gives 7. The largest result, 4 + 65535,
	   needs more than 16 bits. */
	return DROVIK_SAMPLE_TLV_HDR_LEN + load_u16((const uint8_t *)tlv + 2);
}

static void sample_print_one(FILE *out, const uint8_t *tlv)
{
	uint16_t vlen = load_u16(tlv + 2);
	fprintf(out, "tag %u len %u:", (unsigned)load_u16(tlv), (unsigned)vlen);
	for (uint16_t i = 0; i < vlen; i++)
		fprintf(out, " %02x", tlv[DROVIK_SAMPLE_TLV_HDR_LEN + i]);
	fputc('\n', out);
}

static void *sample_tlv_payload(uint8_t *data, uint32_t *len, int *last)
{
	if (*len < DROVIK_SAMPLE_EVENT_HDR_LEN) {
		*last = 0;
		*len = 0;
		return NULL;
	}
	*last = (load_u32(data + 4) & DROVIK_SAMPLE_FLAG_LAST) ? 1 : 0;
	*len -= DROVIK_SAMPLE_EVENT_HDR_LEN;
	return data + DROVIK_SAMPLE_EVENT_HDR_LEN;
}

static int sample_print_event(uint8_t *data, uint32_t len)
{
	int last = 0;
	uint32_t stream_len = len;
	const uint8_t *p = sample_tlv_payload(data, &stream_len, &last);
	uint32_t off = 0;

	/* off never passes stream_len, so the unsigned subtraction cannot wrap. With a 12-byte stream,
	   TLVs of 7 and 5 bytes move off to 7, then 12, and the walk ends. A TLV running past the
	   stream stops it unprinted. */
	while (p && stream_len - off >= DROVIK_SAMPLE_TLV_HDR_LEN) {
		uint32_t tlv_len = sample_tlv_len((void *)(p + off));
		if (tlv_len > stream_len - off)
			break;
		sample_print_one(stdout, p + off);
		off += tlv_len;
	}
	return last;
}

/* Static storage, since the library links these records into its list. The order must match
   sample_kinds and the indexes in the print wrappers. */
static struct drovik_module sample_modules[3];

/* print_tlv receives no module pointer, so each wrapper passes its own index to reach its record's
   print_ctx. */
static int sample_print_tlv_at(int i, void *tlv)
{
	FILE *out = sample_modules[i].print_ctx ? (FILE *)sample_modules[i].print_ctx : stdout;
	sample_print_one(out, tlv);
	return 0;
}
static int htt_print_tlv(void *tlv) { return sample_print_tlv_at(0, tlv); }
static int wmi_print_tlv(void *tlv) { return sample_print_tlv_at(1, tlv); }
static int halphy_print_tlv(void *tlv) { return sample_print_tlv_at(2, tlv); }

static void sample_fill_module(struct drovik_module *m, const char *name,
			       int (*parse_args)(void *, int, char **, uint32_t *, int),
			       int (*request_id)(void), int (*print_tlv)(void *))
{
	/* Leaves print_ctx NULL, which selects standard output until drovik_print() sets it. */
	memset(m, 0, sizeof(*m));
	m->name = name;
	m->usage = sample_usage;
	m->alloc_request = sample_alloc_request;
	m->parse_args = parse_args;
	m->free_request = sample_free_request;
	m->get_request_id = request_id;
	m->print_event = sample_print_event;
	m->get_event_request_id = sample_event_request_id;
	m->print_tlv = print_tlv;
	m->get_tlv_payload = sample_tlv_payload;
	m->get_tlv_len = sample_tlv_len;
	m->timeout_ms = DROVIK_SAMPLE_TIMEOUT_MS;
	m->tlv_hdr_len = DROVIK_SAMPLE_TLV_HDR_LEN;
}

static const struct {
	const char *name;
	int (*parse_args)(void *, int, char **, uint32_t *, int);
	int (*request_id)(void);
	int (*print_tlv)(void *);
} sample_kinds[3] = {
	{"htt_fw_stats", htt_parse_args, htt_request_id, htt_print_tlv},
	{"wmi_fw_stats", wmi_parse_args, wmi_request_id, wmi_print_tlv},
	{"wmi_halphy_stats", halphy_parse_args, halphy_request_id, halphy_print_tlv},
};

__attribute__((constructor)) static void sample_register(void)
{
	for (int i = 0; i < 3; i++) {
		sample_fill_module(&sample_modules[i], sample_kinds[i].name,
				   sample_kinds[i].parse_args, sample_kinds[i].request_id,
				   sample_kinds[i].print_tlv);
		drovik_module_register(&sample_modules[i], sizeof(sample_modules[i]));
	}
}

/* Unlinks the records before their storage goes away with the shared object. */
__attribute__((destructor)) static void sample_unregister(void)
{
	for (int i = 0; i < 3; i++)
		drovik_module_unregister(&sample_modules[i]);
}
