/* A host of libmarlet built with nothing but `pkg-config --cflags --libs marlet`. */
#include <marlet.h>
#include <stddef.h>

int main(int argc, char **argv)
{
	(void)argv;
	struct marlet_request req = {0};
	if (argc > 1000) {
		int32_t rc = marlet_request_handle(&req);
		marlet_free_reply_buffer(&req);
		return (int)rc;
	}
	return 0;
}
