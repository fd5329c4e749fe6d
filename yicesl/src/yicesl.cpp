#include "yicesl.h"

const char* yicesl_version(void) { return "0.1"; }
yicesl_context yicesl_mk_context(void) { return nullptr; }
void yicesl_del_context(yicesl_context) {}
void yicesl_set_output_file(const char*) {}
void yicesl_enable_log_file(const char*) {}
int yicesl_read(yicesl_context, const char*) { return 0; }
int yicesl_inconsistent(yicesl_context) { return 0; }
int yicesl_last_check_unknown(yicesl_context) { return 0; }
const char* yicesl_get_last_error_message(void) { return "not implemented yet"; }
