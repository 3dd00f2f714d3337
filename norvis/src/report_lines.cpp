/*
 * The table-driven value lines of the reports (report_internal.h): one
 * loop writes every run of lines whose values are fields of one object,
 * so that each line costs its table entry instead of a call.
 */
#include "report_lines.h"

namespace norvis {

namespace {

/* The field's value, zero-extended from its width. */
uint64_t field_value(const uint8_t *obj, const report_line &line)
{
	switch (line.wlog) {
	case 0:
		return load_u8(obj, line.field);
	case 1:
		return load_u16(obj, line.field);
	case 2:
		return load_u32(obj, line.field);
	default:
		return load_u64(obj, line.field);
	}
}

} /* namespace */

void report_lines(FILE *stream, const void *obj, const report_line *lines, size_t n)
{
	const char *text = REPORT_TEXT.data();
	const auto *bytes = static_cast<const uint8_t *>(obj);
	for (size_t i = 0; i < n; i++) {
		const report_line &line = lines[i];
		const char *label = text + line.text;
		if (line.form == FORM_HEADING) {
			fputs(label, stream);
			continue;
		}
		if (line.form == FORM_AC) {
			uint64_t per_ac[4];
			for (size_t ac = 0; ac < 4; ac++)
				per_ac[ac] = load_u64(bytes, line.field + 8 * ac);
			report_ac_lines(stream, per_ac);
			continue;
		}
		const uint64_t value = field_value(bytes, line);
		switch (line.form) {
		case FORM_L64:
			report_l64(stream, label, value);
			break;
		case FORM_L32:
			report_l32(stream, label, static_cast<uint32_t>(value));
			break;
		case FORM_L16:
			report_l16(stream, label, static_cast<uint16_t>(value));
			break;
		case FORM_L8:
			report_l8(stream, label, static_cast<uint32_t>(value));
			break;
		default:
			report_ls16(stream, label, static_cast<int32_t>(value));
			break;
		}
	}
}

} /* namespace norvis */
