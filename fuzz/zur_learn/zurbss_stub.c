/* Stand-in learning script: writes the file named by ZUR_FUZZ_OUTPUT to
 * standard output. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
	const char *path = getenv("ZUR_FUZZ_OUTPUT");
	char buf[4096];
	ssize_t n;
	int fd = path ? open(path, O_RDONLY) : -1;

	if (fd < 0)
		return 1;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		if (write(STDOUT_FILENO, buf, (size_t)n) != n)
			return 1;
	return 0;
}
