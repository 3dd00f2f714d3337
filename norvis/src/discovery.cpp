/*
 * Interface discovery: the radios and VAPs that exist right now, from
 * /sys/class/net/ and two socket ioctls; each VAP's stations come from
 * stations.cpp.
 */
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <net/if.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

#include "norvis_internal.h"

namespace norvis {

namespace {

// Turns the interface names under sysfs into a tree of radio and VAP objects below an AP object.
// stats_hierachy_init drives it: names are first sorted into two growable vectors, then radios are
// created, then VAPs, since each VAP is hung under a radio already in the tree. The vectors are
// scratch storage freed on every exit, while the tree outlives the call unless discovery fails
// totally. The name vectors count only allocated slots as capacity, which keeps their cleanup
// valid after a failed allocation.
constexpr const char SYS_NET[] = "/sys/class/net/";
constexpr size_t IFNAME_SLOT = 16;

// Read-only fopen also succeeds on a directory under Linux, so this serves as an existence test
// for both files and directories.
bool can_open(const char *path)
{
	FILE *f = fopen(path, "r");
	if (!f)
		return false;
	fclose(f);
	return true;
}

/* The first line of the VAP's parent file (at most 15 characters), or "". */
bool read_parent(const char *vap, char out[16])
{
	char path[64];
	snprintf(path, sizeof path, "%s%s/parent", SYS_NET, vap);
	FILE *f = fopen(path, "r");
	if (!f)
		return false;
	scope_exit close_f([f] { fclose(f); });
	if (!fgets(out, 16, f))
		return false;
	return true;
}

int get_hwaddr_flags(int sock, const char *name, uint8_t mac[6], short *flags)
{
	struct ifreq ifr;
	memset(&ifr, 0, sizeof ifr);
	bounded_copy(ifr.ifr_name, name, sizeof ifr.ifr_name);
	if (ioctl(sock, SIOCGIFHWADDR, &ifr) < 0) {
		perror("SIOCGIFHWADDR");
		return OTHER_FAILURE;
	}
	// The address and the flags share a union inside ifreq, so the MAC must be copied out before
	// the next ioctl overwrites it.
	memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
	if (ioctl(sock, SIOCGIFFLAGS, &ifr) < 0) {
		perror("SIOCGIFFLAGS");
		return OTHER_FAILURE;
	}
	*flags = ifr.ifr_flags;
	return 0;
}

// Callers pass names of at most 15 characters, so a first failure means the vector is full; it is
// grown and the add tried once more.
int add_name(ifname_vector *vec, const char *name)
{
	if (sys_ifnames_add(vec, name) == 0)
		return 0;
	if (ifname_vector_grow(vec) != 0)
		return OTHER_FAILURE;
	return sys_ifnames_add(vec, name);
}

/* First phase: the radio and VAP names of /sys/class/net/.  0, or OTHER_FAILURE (total failure). */
int collect_names(ifname_vector *radios, ifname_vector *vaps)
{
	DIR *dir = opendir(SYS_NET);
	if (!dir) {
		perror(SYS_NET);
		return OTHER_FAILURE;
	}
	scope_exit close_dir([dir] { closedir(dir); });
	while (struct dirent *de = readdir(dir)) {
		// The mask is 14. Sysfs interface entries are symlinks (DT_LNK, 10), and 10 & 14 is
		// nonzero, so they pass; DT_UNKNOWN (0) is skipped.
		if (!(de->d_type & SYSFS_DTYPE_MASK))
			continue;
		char name[16];
		if (bounded_copy(name, de->d_name, sizeof name) >= sizeof name) {
			fprintf(stderr, NORVIS_IFNAME_ERR, "stats_hierachy_init", 878);
			return OTHER_FAILURE;
		}
		if (name[0] == '.')
			continue;
		ifname_vector *vec = nullptr;
		if (is_radio_ifname(name))
			vec = radios;
		else if (is_vap_ifname_valid(name))
			vec = vaps;
		if (vec && add_name(vec, name) != 0)
			return OTHER_FAILURE;
	}
	return 0;
}

/* Second phase: one radio object per running radio.  0, or OTHER_FAILURE. */
int make_radios(aplevel_stats *ap, int sock, const ifname_vector *radios)
{
	for (size_t i = 0; i < radios->count; i++) {
		uint8_t mac[6];
		short flags;
		if (get_hwaddr_flags(sock, radios->items[i], mac, &flags) != 0)
			return OTHER_FAILURE;
		// A radio that is not running gets no object, so make_vaps cannot match a VAP to it.
		if (!(flags & IFF_RUNNING))
			continue;
		auto *radio = static_cast<radiolevel_stats *>(calloc(1, sizeof(radiolevel_stats)));
		if (!radio)
			return OTHER_FAILURE;
		radio->hdr.type = STATS_LEVEL_RADIO;
		bounded_copy(radio->ifname, radios->items[i], sizeof radio->ifname);
		memcpy(radio->macaddr, mac, 6);
		stats_append_child(&ap->hdr, &radio->hdr);
	}
	return 0;
}

// For a VAP not yet linked to a radio: the tree cleanup cannot reach it, so its stations and the
// object are freed here.
void free_vap(vaplevel_stats *vap)
{
	free_siblings(vap->hdr.child);
	free(vap);
}

/* Third phase: VAPs under their radios, with their stations. */
hierarchy_result make_vaps(aplevel_stats *ap, int sock, const ifname_vector *vaps)
{
	for (size_t i = 0; i < vaps->count; i++) {
		uint8_t mac[6];
		short flags;
		if (get_hwaddr_flags(sock, vaps->items[i], mac, &flags) != 0)
			return HIERARCHY_FAILED;
		// Either flag is enough here, whereas a radio must have IFF_RUNNING.
		if (!(flags & (IFF_UP | IFF_RUNNING)))
			continue;
		auto *vap = static_cast<vaplevel_stats *>(calloc(1, sizeof(vaplevel_stats)));
		if (!vap)
			return HIERARCHY_FAILED;
		vap->hdr.type = STATS_LEVEL_VAP;
		bounded_copy(vap->ifname, vaps->items[i], sizeof vap->ifname);
		memcpy(vap->macaddr, mac, 6);

		radiolevel_stats *radio = nullptr;
		for (stats_hdr *r = ap->hdr.child; r && !radio; r = r->next)
			if (is_vap_radiochild(vap, reinterpret_cast<radiolevel_stats *>(r)))
				radio = reinterpret_cast<radiolevel_stats *>(r);
		// One live VAP without a radio fails the whole discovery, not just that VAP.
		if (!radio) {
			fprintf(stderr, "norvis: Error - Serious: Found orphaned VAP\n");
			free(vap);
			set_enum_target(nullptr);
			return HIERARCHY_FAILED;
		}
		int ret = nodestats_hierarchy_init(vap, sock);
		if (ret != 0) {
			free_vap(vap);
			set_enum_target(nullptr);
			// A positive result drops this VAP and ends the loop but keeps what was linked before
			// it; a negative one is a total failure.
			return ret > 0 ? HIERARCHY_PARTIAL : HIERARCHY_FAILED;
		}
		stats_append_child(&radio->hdr, &vap->hdr);
	}
	return HIERARCHY_COMPLETE;
}

} /* namespace */

int ifname_vector_init(ifname_vector *vec, size_t n)
{
	vec->items = static_cast<char **>(calloc(n, sizeof(char *)));
	if (!vec->items)
		return -ENOMEM;
	vec->capacity = 0;
	vec->count = 0;
	for (size_t i = 0; i < n; i++) {
		vec->items[i] = static_cast<char *>(calloc(1, IFNAME_SLOT));
		if (!vec->items[i]) {
			ifname_vector_destroy(vec);
			return OTHER_FAILURE;
		}
		// Counted slot by slot, so that destroying after a failed calloc frees exactly the slots
		// that exist.
		vec->capacity++;
	}
	return 0;
}

int sys_ifnames_add(ifname_vector *vec, const char *name)
{
	if (vec->count == vec->capacity)
		return -ENOMEM;
	// Slots are allocated ahead of use; count is the index of the next free one and moves only
	// after the name has fitted.
	char *slot = vec->items[vec->count];
	memset(slot, 0, IFNAME_SLOT);
	if (bounded_copy(slot, name, IFNAME_SLOT) >= IFNAME_SLOT) {
		memset(slot, 0, IFNAME_SLOT);
		fprintf(stderr, NORVIS_IFNAME_ERR, "sys_ifnames_add", 576);
		return OTHER_FAILURE;
	}
	vec->count++;
	return 0;
}

// Adds ten slots, for example 60 to 70. If realloc fails, the old array stays valid and owned by
// the vector.
int ifname_vector_grow(ifname_vector *vec)
{
	size_t n = vec->capacity + 10;
	auto *items = static_cast<char **>(realloc(vec->items, n * sizeof(char *)));
	if (!items)
		return -ENOMEM;
	// Stored at once because realloc may have moved the array and released the old one.
	vec->items = items;
	for (size_t i = vec->capacity; i < n; i++) {
		items[i] = static_cast<char *>(calloc(1, IFNAME_SLOT));
		if (!items[i])
			return -ENOMEM;
		vec->capacity++;
	}
	return 0;
}

// Works on a zeroed vector and may be repeated, as happens when ifname_vector_init cleans up and
// the caller's scope exit follows.
void ifname_vector_destroy(ifname_vector *vec)
{
	if (!vec->items)
		return;
	for (size_t i = 0; i < vec->capacity; i++)
		free(vec->items[i]);
	free(vec->items);
	vec->items = nullptr;
	vec->capacity = 0;
	vec->count = 0;
}

// Accepts "wifi" followed by digits only: "wifi0" and "wifi12" pass, "wifi" and "wifi0a" do not.
bool is_radio_ifname(const char *name)
{
	if (strncmp(name, "wifi", 4) != 0 || !isdigit(static_cast<unsigned char>(name[4])))
		return false;
	for (const char *p = name + 5; *p; p++)
		if (!isdigit(static_cast<unsigned char>(*p)))
			return false;
	return true;
}

bool is_vap_ifname_valid(const char *name)
{
	char path[64];
	snprintf(path, sizeof path, "%s%s/parent", SYS_NET, name);
	return can_open(path);
}

bool is_vap_radiochild(const vaplevel_stats *vap, const radiolevel_stats *radio)
{
	// The first MAC byte is left out, so addresses differing only there still match; the parent
	// file is consulted only when the other five differ.
	if (!memcmp(vap->macaddr + 1, radio->macaddr + 1, 5))
		return true;
	char parent[16] = {};
	if (!read_parent(vap->ifname, parent))
		return false;
	// Five characters cover "wifi0" and leave out the newline that fgets keeps.
	return !strncmp(parent, radio->ifname, 5);
}

hierarchy_result stats_hierachy_init(aplevel_stats *ap, int sock)
{
	ifname_vector radios = {}, vaps = {};
	scope_exit free_vectors([&] {
		ifname_vector_destroy(&radios);
		ifname_vector_destroy(&vaps);
	});
	/* Everything below the AP goes on a total failure. */
	scope_exit free_tree([ap] { stats_hierachy_deinit(ap); });

	if (ifname_vector_init(&radios, 4) != 0 || ifname_vector_init(&vaps, 60) != 0)
		return HIERARCHY_FAILED;
	if (collect_names(&radios, &vaps) != 0)
		return HIERARCHY_FAILED;
	if (make_radios(ap, sock, &radios) != 0)
		return HIERARCHY_FAILED;
	hierarchy_result res = make_vaps(ap, sock, &vaps);
	// Both complete and partial results keep the tree; otherwise the guard tears it down on
	// return.
	if (res != HIERARCHY_FAILED)
		free_tree.release();
	return res;
}

} /* namespace norvis */

NORVIS_EXPORT int norvis_is_cfg80211_mode_enabled(void)
{
	int enabled = 0;
	for (int i = 0; i < 3; i++) {
		char path[32];
		// The longest path is 30 characters plus the terminator, which fits the 32 bytes.
		snprintf(path, sizeof path, "/sys/class/net/wifi%d/phy80211/", i);
		if (norvis::can_open(path))
			enabled = 1;
	}
	return enabled;
}
