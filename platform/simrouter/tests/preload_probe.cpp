/*
 * An ordinary program that knows nothing of the simulated router: run with
 * libsimrouter_preload.so and a scenario, it sees the scenario's device.
 */
#include <dirent.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "wifi_channel.h"

// Prints what a plain program learns about the Wi-Fi device through directory listing, file reads,
// an ioctl, the driver library and the monotonic clock, one line per source. It takes no arguments
// and goes on after most failures, so the output shows which source did not answer.
int main()
{
	DIR *d = opendir("/sys/class/net/");
	if (!d)
		return 1;
	printf("net:");
	while (struct dirent *e = readdir(d))
		printf(" %s/%u", e->d_name, e->d_type);
	printf("\n");
	closedir(d);

	char line[32] = {};
	FILE *f = fopen("/sys/class/net/ath0/parent", "r");
	if (f) {
		if (fgets(line, sizeof line, f))
			line[strcspn(line, "\n")] = 0;
		fclose(f);
	}
	// The name stays empty if the file is missing or cannot be read.
	printf("parent: %s\n", line);

	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	struct ifreq ifr;
	memset(&ifr, 0, sizeof ifr);
	strcpy(ifr.ifr_name, "ath0");
	int rc = ioctl(sock, SIOCGIFFLAGS, &ifr);
	printf("flags: %d 0x%x\n", rc, rc == 0 ? ifr.ifr_flags : 0);
	close(sock);

	printf("mode: %d\n", get_config_mode_type());
	struct wifi_cmd_context ctx;
	memset(&ctx, 0, sizeof ctx);
	ctx.cmd_sock_id = 1;
	ctx.event_sock_id = 2;
	unsigned char buf[8] = {};
	unsigned counter = 0;
	struct wifi_cmd_desc desc;
	memset(&desc, 0, sizeof desc);
	desc.data = buf;
	desc.length = sizeof buf;
	if (wifi_init_nl80211(&ctx) == 0) {
		rc = wifi_cfg80211_send_generic_command(&ctx, 74, 223, "ath0", &desc, sizeof buf);
		printf("record: %d %02x%02x%02x%02x\n", rc, buf[0], buf[1], buf[2], buf[3]);
		// Bytes 4 to 7 of the record are taken as a counter, which stays 0 if the channel did not
		// open.
		memcpy(&counter, buf + 4, sizeof counter);
		wifi_destroy_nl80211(&ctx);
	}
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	printf("clock: %lld.%09ld counter: %u\n", (long long)ts.tv_sec, ts.tv_nsec, counter);
	return 0;
}
