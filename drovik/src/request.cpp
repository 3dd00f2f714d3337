/* Text-argument requests: the two entry points and the MAC-address reader. */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "collector.h"
#include "drovik_internal.h"

namespace drovik {
namespace {

/*
 * Builds the request of both entry points; NULL after the message when the
 * arguments do not fit or memory is short (`*err` says which).
 */
[[nodiscard]] drovik_request *request_create(const char *fn, int argc, char **argv, int *err)
{
	assert(fn && err);
	// Only the upper bound is tested here: a request with two or fewer arguments is still queued,
	// and the service answers it with the usage text.
	if (argc > DROVIK_MAX_ARGS) {
		printf("ERROR!! %s:%d TOO MANY ARGUMENTS\n", fn, __LINE__);
		*err = DROVIK_ERR_INVAL;
		return nullptr;
	}
	for (int i = 0; i < argc; i++) {
		if (!argv || !argv[i]) {
			printf("ERROR!! %s:%d NULL ARGUMENT\n", fn, __LINE__);
			*err = DROVIK_ERR_INVAL;
			return nullptr;
		}
	}
	// Zeroed memory matters: the service takes a non-null callback field as one to call, and each
	// entry point sets only its own.
	auto *req = static_cast<drovik_request *>(calloc(1, sizeof(drovik_request)));
	if (!req) {
		printf("ERROR!! %s:%d FAILED TO ALLOCATE\n", fn, __LINE__);
		*err = DROVIK_ERR_NOMEM;
		return nullptr;
	}
	req->argc = argc;
	for (int i = 0; i < argc; i++) {
		bounded_copy(req->args[i], argv[i], DROVIK_ARG_LEN);
		// The pointers refer to the request's own copies, so one free() releases everything, but a
		// bytewise copy of the request would still point into the old one.
		req->argv[i] = req->args[i];
	}
	return req;
}

[[nodiscard]] int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} /* namespace */
} /* namespace drovik */

int drovik_get_with_text_args(void *host, int argc, char **argv, drovik_result_cb callback)
{
	int err = 0;
	drovik_request *req = drovik::request_create("drovik_get_with_text_args", argc, argv, &err);
	if (!req)
		return err;
	// The request outlives this call; drovik_api_service() frees it at the end of its run.
	req->callback = callback;
	return collector_insert(host, req, drovik_api_service);
}

int drovik_get_with_text_args_token(void *host, int argc, char **argv,
				    drovik_token_cb token_callback, void *token)
{
	int err = 0;
	drovik_request *req =
		drovik::request_create("drovik_get_with_text_args_token", argc, argv, &err);
	if (!req)
		return err;
	req->token_callback = token_callback;
	req->token = token;
	return collector_insert(host, req, drovik_api_service);
}

// Reads six pairs of hex digits into `out`, with an optional colon after each pair; text after the
// sixth is ignored. A null `text` returns 0 and leaves `out` untouched, while a failure may leave
// it partly written.
int extract_mac_addr(uint8_t *out, const char *text)
{
	if (!text)
		return 0;
	const char *p = text;
	for (int i = 0; i < 6; i++) {
		int hi = drovik::hex_digit(*p);
		if (hi < 0)
			return DROVIK_ERR_FAIL;
		p++;
		out[i] = static_cast<uint8_t>(hi << 4);
		// A text that ends early stops here or at the high digit, since NUL is no hex digit. For
		// "a1", hi = 10 stores 0xa0 and lo = 1 makes it 0xa1.
		int lo = drovik::hex_digit(*p);
		if (lo < 0)
			return DROVIK_ERR_FAIL;
		p++;
		out[i] = static_cast<uint8_t>(out[i] | lo);
		if (*p == ':')
			p++;
	}
	return 0;
}
