/*
 * Object hierarchy of one request: access points (one per SoC with running
 * radios), their running radios, the up VAPs below them and the associated
 * stations, read fresh from sysfs, socket ioctls and the driver.
 */
#include <ctype.h>
#include <dirent.h>
#include <net/if.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include "marlet_internal.h"

namespace marlet {
namespace {

constexpr size_t MAX_SOC = 5;
constexpr size_t MAX_RADIO = 5;
constexpr size_t MAX_VAP = 85;
constexpr size_t NAME_LEN = 16;
constexpr size_t PATH_LEN = 100;
constexpr const char *NET_DIR = "/sys/class/net/";
/* Radio names are told apart by their first five characters only. */
constexpr size_t RADIO_NAME_CMP = 5;
/* An access-point request names its SoC by the first four characters. */
constexpr size_t SOC_NAME_CMP = 4;
/* The first byte of the MAC differs between a radio and its VAPs. */
constexpr size_t RADIO_MAC_COMPARE_FROM = 1;

struct interface_entry {
	uint8_t assigned;
	uint8_t up;
	char *name;
	uint8_t mac[6];
};

struct interface_table {
	uint8_t n_soc;
	uint8_t n_radio;
	uint8_t n_vap;
	interface_entry soc[MAX_SOC];
	interface_entry radio[MAX_RADIO];
	interface_entry vap[MAX_VAP];
};

#if UINTPTR_MAX == 0xffffffffu
static_assert(offsetof(interface_entry, name) == 4, "name at 4");
static_assert(offsetof(interface_entry, mac) == 8, "mac at 8");
static_assert(sizeof(interface_entry) == 16, "interface_entry is 16 bytes");
static_assert(offsetof(interface_table, soc) == 4, "entries at 4");
static_assert(sizeof(interface_table) == 4 + 95 * 16, "interface_table is 1524 bytes");
#endif

bool is_candidate_entry(const struct dirent *ent) { return (ent->d_type & SYSFS_DTYPE_MASK) != 0; }

bool all_digits(const char *s)
{
	if (*s == '\0')
		return false;
	for (; *s; s++)
		if (!isdigit(static_cast<unsigned char>(*s)))
			return false;
	return true;
}

void free_table_names(interface_table *t)
{
	for (auto &e : t->soc)
		free(e.name);
	for (auto &e : t->radio)
		free(e.name);
	for (auto &e : t->vap)
		free(e.name);
}

/* Adds `name` to the entries of its class; 0, or -1 on allocation failure. */
int table_add(interface_table *t, const char *name)
{
	interface_entry *entries;
	uint8_t *count;
	size_t limit;
	const char *warning;
	if (marlet_is_ifname_valid(name, STATS_OBJ_AP)) {
		entries = t->soc, count = &t->n_soc, limit = MAX_SOC;
		warning = "SOC";
	} else if (marlet_is_ifname_valid(name, STATS_OBJ_RADIO)) {
		entries = t->radio, count = &t->n_radio, limit = MAX_RADIO;
		warning = "Radio";
	} else if (marlet_is_ifname_valid(name, STATS_OBJ_VAP)) {
		entries = t->vap, count = &t->n_vap, limit = MAX_VAP;
		warning = "Vap";
	} else {
		return 0;
	}
	if (*count >= limit) {
		MARLET_WARN_AS("fetch_all_interfaces", "%s Interfaces exceeded limit\n", warning);
		return 0;
	}
	size_t len = strlen(name);
	auto *copy = static_cast<char *>(calloc(1, len + 1));
	if (copy)
		memcpy(copy, name, len);
	if (!copy) {
		MARLET_ERR_AS("fetch_all_interfaces", "Unable to Allocate Memory!\n");
		return OTHER_FAILURE;
	}
	entries[*count].assigned = 0;
	entries[*count].name = copy;
	(*count)++;
	return 0;
}

/* Lists the SoC, radio and VAP names of /sys/class/net/.  0 or -1. */
int fetch_all_interfaces(interface_table *t)
{
	DIR *dir = opendir(NET_DIR);
	if (!dir) {
		perror(NET_DIR);
		return OTHER_FAILURE;
	}
	scope_exit close_dir([dir] { closedir(dir); });
	while (struct dirent *ent = readdir(dir)) {
		if (!is_candidate_entry(ent))
			continue;
		char name[NAME_LEN];
		if (strnlen(ent->d_name, NAME_LEN) >= NAME_LEN) {
			MARLET_ERR("Unable to fetch interface name\n");
			return OTHER_FAILURE;
		}
		(void)bounded_copy(name, ent->d_name, sizeof name);
		if (table_add(t, name) < 0)
			return OTHER_FAILURE;
	}
	return 0;
}

/*
 * Fills `kept` with up to 5 names from the SoC's device/net directory whose
 * radio is listed and running.  Returns the number kept (0: skip the SoC).
 */
size_t get_active_radio_intf_for_soc(const char *soc, const interface_table *t,
				     char (*kept)[NAME_LEN])
{
	char path[PATH_LEN];
	int n = snprintf(path, sizeof path, "%s%s/device/net", NET_DIR, soc);
	if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
		MARLET_ERR("Error creating pathname\n");
		return 0;
	}
	DIR *dir = opendir(path);
	if (!dir) {
		perror(path);
		return 0;
	}
	scope_exit close_dir([dir] { closedir(dir); });
	size_t count = 0;
	while (count < MAX_RADIO) {
		struct dirent *ent = readdir(dir);
		if (!ent)
			break;
		if (!is_candidate_entry(ent))
			continue;
		if (strnlen(ent->d_name, NAME_LEN) >= NAME_LEN) {
			MARLET_ERR("Unable to fetch interface name\n");
			return 0;
		}
		const interface_entry *radio = nullptr;
		for (size_t i = 0; i < t->n_radio && !radio; i++)
			if (strncmp(t->radio[i].name, ent->d_name, RADIO_NAME_CMP) == 0)
				radio = &t->radio[i];
		if (radio && radio->up)
			(void)bounded_copy(kept[count++], ent->d_name, NAME_LEN);
	}
	return count;
}

bool is_vap_radiochild(const interface_entry *vap, const interface_entry *radio)
{
	if (memcmp(vap->mac + RADIO_MAC_COMPARE_FROM, radio->mac + RADIO_MAC_COMPARE_FROM,
		   sizeof vap->mac - RADIO_MAC_COMPARE_FROM) == 0)
		return true;
	char path[PATH_LEN];
	int n = snprintf(path, sizeof path, "%s%s/parent", NET_DIR, vap->name);
	if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
		MARLET_ERR("Error creating pathname\n");
		return false;
	}
	FILE *f = fopen(path, "r");
	if (!f)
		return false;
	char line[NAME_LEN] = {};
	const bool read = fgets(line, sizeof line, f) != nullptr;
	fclose(f);
	return read && strncmp(line, radio->name, RADIO_NAME_CMP) == 0;
}

/* Reads the VAP's MLD interface (parameter 798) and records it when it is up. */
void read_mld_affiliation(struct hier_object *vap)
{
	char buf[NAME_LEN] = {};
	struct wifi_cmd_desc desc = {};
	desc.data = buf;
	desc.length = sizeof buf;
	(void)wifi_cfg80211_send_getparam_command(&marlet_req_ctx()->cmd_ctx, PARAM_CMD,
						  PARAM_MLD_NAME, vap->name, &desc, sizeof buf);
	char text[NAME_LEN] = {};
	/* The channel's text need not end within the name: read at most 15 characters. */
	if (desc.data) {
		const auto *src = static_cast<const char *>(desc.data);
		size_t n = strnlen(src, sizeof text - 1);
		memcpy(text, src, n);
	}
	if (text[0] != '\0' && is_intf_up(text, STATS_OBJ_VAP)) {
		vap->has_mld = 1;
		(void)bounded_copy(vap->mld_name, text, sizeof vap->mld_name);
	}
}

/* Attaches the up VAPs that belong to `radio`, with their MLD and stations.  0 or -1. */
int build_child_vap_list(struct hier_object *radio, const interface_entry *radio_entry,
			 interface_table *t)
{
	struct hier_object *last = nullptr;
	for (size_t i = 0; i < t->n_vap; i++) {
		interface_entry *e = &t->vap[i];
		if (e->assigned || !e->up || !is_vap_radiochild(e, radio_entry))
			continue;
		struct hier_object *vap = alloc_object(STATS_OBJ_VAP, e->name);
		if (!vap) {
			MARLET_ERR("Allocation failed for %s object\n", e->name);
			return OTHER_FAILURE;
		}
		e->assigned = 1;
		append_child(radio, vap, last);
		last = vap;
		read_mld_affiliation(vap);
		if (build_child_sta_list(vap) < 0)
			return OTHER_FAILURE;
	}
	return 0;
}

/* Attaches the kept radios of a SoC and everything below them.  0 or -1. */
int build_child_radio_list(struct hier_object *ap, char (*kept)[NAME_LEN], size_t n_kept,
			   interface_table *t)
{
	struct hier_object *last = nullptr;
	for (size_t k = 0; k < n_kept; k++) {
		interface_entry *e = nullptr;
		for (size_t i = 0; i < t->n_radio && !e; i++)
			if (strncmp(t->radio[i].name, kept[k], NAME_LEN) == 0)
				e = &t->radio[i];
		if (!e || e->assigned)
			continue;
		struct hier_object *radio = alloc_object(STATS_OBJ_RADIO, e->name);
		if (!radio) {
			MARLET_ERR("Allocation failed for %s object\n", e->name);
			return OTHER_FAILURE;
		}
		e->assigned = 1;
		append_child(ap, radio, last);
		last = radio;
		if (build_child_vap_list(radio, e, t) < 0)
			return OTHER_FAILURE;
	}
	return 0;
}

/* Pre-order successor: children, then siblings, then the nearest ancestor's sibling. */
struct hier_object *next_preorder(struct hier_object *o)
{
	if (o->first_child)
		return o->first_child;
	for (; o; o = o->parent)
		if (o->next_sibling)
			return o->next_sibling;
	return nullptr;
}

/* Puts `name` into a zeroed interface request; false when it is longer than 16 characters. */
bool ifreq_for(struct ifreq *ifr, const char *name)
{
	size_t len = strnlen(name, sizeof ifr->ifr_name + 1);
	if (len > sizeof ifr->ifr_name)
		return false;
	memcpy(ifr->ifr_name, name, len);
	return true;
}

void free_subtree(struct hier_object *o)
{
	for (struct hier_object *c = o->first_child; c;) {
		struct hier_object *next = c->next_sibling;
		free_subtree(c);
		c = next;
	}
	free(o);
}

} /* namespace */

} /* namespace marlet */

using namespace marlet;

extern "C" int marlet_is_ifname_valid(const char *ifname, uint32_t cls)
{
	if (!ifname)
		return 0;
	switch (cls) {
	case STATS_OBJ_RADIO:
		return strncmp(ifname, "wifi", 4) == 0 && all_digits(ifname + 4);
	case STATS_OBJ_AP:
		return strncmp(ifname, "soc", 3) == 0 && all_digits(ifname + 3);
	case STATS_OBJ_MLD:
		return strncmp(ifname, "mld", 3) == 0 && all_digits(ifname + 3);
	case STATS_OBJ_VAP: {
		/* No name of an interface leads elsewhere in the file system. */
		if (strchr(ifname, '/') || strcmp(ifname, ".") == 0 || strcmp(ifname, "..") == 0)
			return 0;
		char path[PATH_LEN];
		int n = snprintf(path, sizeof path, "%s%s/parent", NET_DIR, ifname);
		if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
			MARLET_ERR("Error creating pathname\n");
			return 0;
		}
		FILE *f = fopen(path, "r");
		if (!f)
			return 0;
		fclose(f);
		return 1;
	}
	default:
		return 0;
	}
}

namespace marlet {

int is_intf_up(const char *name, uint32_t cls)
{
	struct ifreq ifr = {};
	if (!ifreq_for(&ifr, name) || ioctl(marlet_req_ctx()->sock, SIOCGIFFLAGS, &ifr) < 0)
		return 0;
	switch (cls) {
	case STATS_OBJ_RADIO:
		return (ifr.ifr_flags & IFF_RUNNING) != 0;
	case STATS_OBJ_VAP:
		return (ifr.ifr_flags & (IFF_UP | IFF_RUNNING)) != 0;
	default:
		return 1;
	}
}

int get_intf_mac(const char *name, uint8_t *mac)
{
	struct ifreq ifr = {};
	if (!ifreq_for(&ifr, name) || ioctl(marlet_req_ctx()->sock, SIOCGIFHWADDR, &ifr) < 0)
		return -EIO;
	memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
	return 0;
}

void append_child(struct hier_object *parent, struct hier_object *child, struct hier_object *last)
{
	child->parent = parent;
	if (!parent->first_child)
		parent->first_child = child;
	else
		last->next_sibling = child;
}

struct hier_object *alloc_object(uint32_t type, const char *name)
{
	auto *o = static_cast<struct hier_object *>(calloc(1, sizeof(struct hier_object)));
	if (!o) {
		MARLET_ERR("Unable to allocate Memory!\n");
		return nullptr;
	}
	o->type = type;
	(void)bounded_copy(o->name, name, sizeof o->name);
	return o;
}

struct hier_object *build_object_list(struct marlet_request *req)
{
	auto *t = static_cast<interface_table *>(calloc(1, sizeof(interface_table)));
	if (!t) {
		MARLET_ERR("Unable to fetch Interfaces!\n");
		return nullptr;
	}
	scope_exit free_table([t] {
		free_table_names(t);
		free(t);
	});
	if (fetch_all_interfaces(t) < 0) {
		MARLET_ERR("Unable to fetch Interfaces!\n");
		return nullptr;
	}
	for (size_t i = 0; i < t->n_radio; i++) {
		t->radio[i].up =
			static_cast<uint8_t>(is_intf_up(t->radio[i].name, STATS_OBJ_RADIO));
		if (t->radio[i].up)
			(void)get_intf_mac(t->radio[i].name, t->radio[i].mac);
	}
	for (size_t i = 0; i < t->n_vap; i++) {
		t->vap[i].up = static_cast<uint8_t>(is_intf_up(t->vap[i].name, STATS_OBJ_VAP));
		if (t->vap[i].up)
			(void)get_intf_mac(t->vap[i].name, t->vap[i].mac);
	}

	size_t first_soc = 0, n_soc = t->n_soc;
	if (req->obj == STATS_OBJ_AP && req->ifname[0] != '\0') {
		n_soc = 0;
		for (size_t i = 0; i < t->n_soc; i++) {
			if (strncmp(t->soc[i].name, req->ifname, SOC_NAME_CMP) == 0) {
				first_soc = i;
				n_soc = 1;
				break;
			}
		}
	}

	struct hier_object *list = nullptr, *last_ap = nullptr;
	scope_exit drop_list([&list] {
		if (!list)
			return;
		MARLET_ERR_AS("build_object_list", "Failed to build Object List! Clean existing\n");
		free_object_list(list);
	});
	for (size_t s = first_soc; s < first_soc + n_soc; s++) {
		char kept[MAX_RADIO][NAME_LEN] = {};
		size_t n_kept = get_active_radio_intf_for_soc(t->soc[s].name, t, kept);
		if (n_kept == 0)
			continue;
		struct hier_object *ap = alloc_object(STATS_OBJ_AP, kept[0]);
		if (!ap) {
			MARLET_ERR("Allocation failed for %s object\n", t->soc[s].name);
			return nullptr;
		}
		if (last_ap)
			last_ap->next_sibling = ap;
		else
			list = ap;
		last_ap = ap;
		if (build_child_radio_list(ap, kept, n_kept, t) < 0)
			return nullptr;
	}
	drop_list.release();
	return list;
}

struct hier_object *find_head_object(struct marlet_request *req, struct hier_object *list,
				     uint8_t *mld_flag)
{
	assert(req && mld_flag);
	switch (req->obj) {
	case STATS_OBJ_AP:
		return list;
	case STATS_OBJ_RADIO:
		for (struct hier_object *o = list; o; o = next_preorder(o))
			if (o->type == STATS_OBJ_RADIO &&
			    strncmp(o->name, req->ifname, RADIO_NAME_CMP) == 0)
				return o;
		return nullptr;
	case STATS_OBJ_VAP:
		/*
		 * A VAP the walk has handled is never a head again: the search
		 * for the next link of an MLD would otherwise return a VAP named
		 * like the MLD over and over.
		 */
		for (struct hier_object *o = list; o; o = next_preorder(o)) {
			if (o->type != STATS_OBJ_VAP || o->mld_claimed || o->visited)
				continue;
			if (strncmp(o->name, req->ifname, NAME_LEN) == 0)
				return o;
			if (o->has_mld && strncmp(o->mld_name, req->ifname, NAME_LEN) == 0) {
				*mld_flag = 1;
				o->mld_claimed = 1;
				return o;
			}
		}
		return nullptr;
	case STATS_OBJ_STA:
		/*
		 * A link address names its own link; only when no link has it is
		 * the MLD address looked for (all links of an MLD station share it).
		 */
		for (struct hier_object *o = list; o; o = next_preorder(o)) {
			if (o->type == STATS_OBJ_STA && memcmp(o->mac, req->sta_mac, 6) == 0) {
				o->mld_matched = 0;
				return o;
			}
		}
		for (struct hier_object *o = list; o; o = next_preorder(o)) {
			if (o->type == STATS_OBJ_STA && o->is_mld_peer &&
			    memcmp(o->mld_mac, req->sta_mac, 6) == 0) {
				o->mld_matched = 1;
				return o;
			}
		}
		return nullptr;
	default:
		MARLET_ERR("Invalid Object Type %d!\n", static_cast<int>(req->obj));
		return list;
	}
}

void free_object_list(struct hier_object *list)
{
	while (list) {
		struct hier_object *next = list->next_sibling;
		free_subtree(list);
		list = next;
	}
}

} /* namespace marlet */
