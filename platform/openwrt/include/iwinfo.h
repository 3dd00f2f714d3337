/*
 * Stand-in for libiwinfo: one backend ("sim") that reads each interface's
 * link state from a state directory instead of the kernel.
 *
 * The directory is $IWINFO_STATE_DIR (default /var/run/iwinfo-sim).  It
 * holds one file per interface, named after it, with key=value lines:
 *   bssid=02:11:22:33:44:55
 *   ssid=HomeNet
 *   frequency=5180
 *   signal=-67
 * A key that is absent, or whose value is "missing", makes that read fail;
 * so does a bssid that is not six two-digit hexadecimal bytes with colons.
 * An interface without a file has no backend.
 *
 * Like the original header this one has no extern "C" guard: C++ users
 * wrap the include.
 */
#ifndef IWINFO_H
#define IWINFO_H

#include <stdint.h>

#define IWINFO_BUFSIZE (24 * 1024)
#define IWINFO_ESSID_MAX_SIZE 32

#define IWINFO_STATE_DIR_DEFAULT "/var/run/iwinfo-sim"

/* Operations of a backend; members may be NULL.  Each returns 0 or -1. */
struct iwinfo_ops {
	const char *name;

	int (*probe)(const char *ifname);
	int (*mode)(const char *ifname, int *buf);
	int (*channel)(const char *ifname, int *buf);
	int (*frequency)(const char *ifname, int *buf);
	int (*txpower)(const char *ifname, int *buf);
	int (*bitrate)(const char *ifname, int *buf);
	int (*signal)(const char *ifname, int *buf);
	int (*noise)(const char *ifname, int *buf);
	int (*quality)(const char *ifname, int *buf);
	int (*quality_max)(const char *ifname, int *buf);
	/* Up to 32 raw bytes and a NUL: the buffer needs 33 bytes. */
	int (*ssid)(const char *ifname, char *buf);
	/* Upper-case "AA:BB:CC:DD:EE:FF" and a NUL: 18 bytes. */
	int (*bssid)(const char *ifname, char *buf);
	int (*country)(const char *ifname, char *buf);
	int (*hardware_id)(const char *ifname, char *buf);
	int (*hardware_name)(const char *ifname, char *buf);
	int (*assoclist)(const char *ifname, char *buf, int *len);
	int (*scanlist)(const char *ifname, char *buf, int *len);
	void (*close)(void);
};

/* The backend that handles ifname, or NULL.  Never freed. */
const struct iwinfo_ops *iwinfo_backend(const char *ifname);
/* The backend of that name, or NULL. */
const struct iwinfo_ops *iwinfo_backend_by_name(const char *name);
/* Releases what the backends hold; they reopen on demand. */
void iwinfo_finish(void);

#endif
