/* A host of libdrovik built with nothing but `pkg-config --cflags --libs drovik`. */
#include <drovik.h>
#include <stddef.h>

int main(int argc, char **argv)
{
	(void)argv;
	if (argc > 1000)
		return drovik_module_get("sample") != NULL;
	return 0;
}
