/* The smallest outside command: ends at once with status 0.  Run as
 * zurbss.sh it prints two frequencies, as a learning script would. */
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	(void)argc;
	const char *slash = strrchr(argv[0], '/');
	const char *name = slash ? slash + 1 : argv[0];
	if (strcmp(name, "zurbss.sh") == 0) {
		static const char out[] = "5180\n2412\n";
		if (write(STDOUT_FILENO, out, sizeof(out) - 1) < 0)
			return 1;
	}
	return 0;
}
