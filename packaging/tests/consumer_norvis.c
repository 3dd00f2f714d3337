/* A host of libnorvis built with nothing but `pkg-config --cflags --libs norvis`. */
#include <norvis.h>
#include <stddef.h>

int main(int argc, char **argv)
{
	(void)argv;
	norvis_config cfg = {0};
	cfg.level = STATS_LEVEL_AP;
	if (argc > 1000)
		return norvis_get(NULL, &cfg);
	return 0;
}
