/*
 * yicesl: the engine's solver layer. A small text-command interface in the
 * Yices 1 input language, decided by Z3.
 *
 * One command per yicesl_read call:
 *   (define NAME::TYPE)                  an uninterpreted constant or function
 *   (define NAME::TYPE VALUE)            a named term
 *   (define (NAME P1::T1 ... Pn::Tn )::bool BODY)   a Boolean predicate
 *   (assert F)  (push)  (pop)  (check)
 * and texts holding only comments (";" to the end of the line) and blanks,
 * which are accepted and do nothing.
 *
 * TYPE is int, nat (an int that is never negative), real, bool or a function
 * type (-> T1 ... Tn T). Identifiers are any run of characters other than
 * blanks, parentheses and ';' (so a[z1], a[*] and r[3][2] are names).
 * Definitions made after a (push) disappear at the matching (pop); defining a
 * name twice in the same scope is refused; an inner scope may hide an outer
 * definition.
 *
 * Errors. Every refused command leaves the context as it was and records a
 * message. The last error message is sticky: an accepted command does not
 * clear it; only yicesl_del_context does. The engine can thus look at it once,
 * after a later (check), and still see what went wrong before.
 *
 * Unknown answers. When Z3 cannot decide a (check):
 *   - yicesl_read still returns 1 (the command itself was fine);
 *   - yicesl_inconsistent returns 0 (an unknown is never reported as unsat);
 *   - yicesl_last_check_unknown returns 1;
 *   - the sticky error message becomes a text starting with
 *     "unknown: the solver could not decide the last (check)", so an engine
 *     that checks the error text after its checks stops without a verdict.
 * A caller that treats "not inconsistent" as "satisfiable" (the safety test)
 * must look at the error text or at yicesl_last_check_unknown.
 *
 * Time limit. Every solver call of a command ((check), (push), (pop),
 * (assert) and the fact a nat definition asserts) has a wall-clock limit,
 * 3 seconds unless yicesl_set_time_limit says otherwise. A (check) that runs
 * out of it answers unknown, with the reason "a solver check ran out of its
 * time limit (3 s)", and yicesl_last_check_timed_out returns 1. Any other
 * call cut short by the limit refuses its command and leaves the context
 * unusable: every later (check) answers unknown and every other command is
 * refused, until the context is deleted. Parsing a command makes no call
 * that can take long (terms are built, never simplified). When the limit
 * cannot be kept (no watchdog thread can be started), a (check) answers
 * unknown at once without being made. Z3 does not always stop at once when
 * interrupted: a call still running 0.5 s after its deadline is stuck, and the
 * stuck handler (yicesl_set_stuck_handler), when there is one, ends the
 * process.
 *
 * Files. yicesl_set_output_file names a file that receives one line per
 * answered (check) ("sat", "unsat" or "unknown") and one line per refused
 * command ("error: " and the message). yicesl_enable_log_file names a file
 * that receives every command text as sent (comment-only texts included),
 * each followed by a line feed, so a run can be replayed command by command;
 * a line ";; new context" marks each yicesl_mk_context. Both settings are
 * process-wide and apply to every context. A file is opened (truncated) when
 * it is named; naming the file already in use again changes nothing, so a
 * rebuilt context that names its files again keeps the whole history. Both
 * are written through a buffer that is flushed when a context is deleted and
 * when the process exits normally.
 *
 * Not thread-safe: one thread drives the layer.
 */
#ifndef YICESL_H
#define YICESL_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct yicesl_context_s* yicesl_context;

/* Version text of the layer (never NULL, static storage). */
const char* yicesl_version(void);

/* A fresh, empty context; NULL only when the solver cannot be set up (the
 * reason is then in yicesl_get_last_error_message). Contexts share one Z3
 * context per process, so making a new one is cheap. */
yicesl_context yicesl_mk_context(void);

/* Frees the context (NULL is ignored) and clears the last error message. */
void yicesl_del_context(yicesl_context ctx);

/* Names the answer file (see Files above). NULL or "" stops writing it. */
void yicesl_set_output_file(const char* file_name);

/* Names the command log file (see Files above). NULL or "" stops writing it. */
void yicesl_enable_log_file(const char* file_name);

/* Runs one command. Returns 1 when it was accepted, 0 when it was refused
 * (the message is then in yicesl_get_last_error_message). A NULL context or
 * command is refused. */
int yicesl_read(yicesl_context ctx, const char* cmd);

/* Non-zero exactly when the last (check) of this context answered unsat.
 * The answer stays until the next (check), (assert), definition or (pop);
 * before any (check), and after one that answered sat or unknown, it is 0. */
int yicesl_inconsistent(yicesl_context ctx);

/* 1 when the last (check) of this context answered unknown, else 0. */
int yicesl_last_check_unknown(yicesl_context ctx);

/* 1 when the last (check) of this context answered unknown because it (or an
 * earlier command of the context) ran out of the time limit, else 0. */
int yicesl_last_check_timed_out(yicesl_context ctx);

/* The wall-clock limit of every solver call, in milliseconds, process-wide;
 * 0 means no limit. */
void yicesl_set_time_limit(unsigned milliseconds);
unsigned yicesl_get_time_limit(void);

/* Names the function called when a solver call is stuck (see Time limit);
 * NULL (the default) keeps interrupting it. The handler runs on the
 * watchdog thread while the caller's thread is inside Z3: it must end the
 * process without returning (fflush, write and _exit are fine). */
void yicesl_set_stuck_handler(void (*handler)(void));

/* The last error message, "" when no command has been refused (and no check
 * has answered unknown) since the last yicesl_del_context. The text is owned
 * by the layer and stays valid until the next yicesl_* call. */
const char* yicesl_get_last_error_message(void);

#ifdef __cplusplus
}
#endif

#endif /* YICESL_H */
