// Linked only into checked builds: a sanitizer report aborts the process, so
// whoever ran it sees a signal rather than an ordinary exit status that a
// test might expect, and this holds whatever environment the process got.
extern "C" const char* __asan_default_options()
{
    return "abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1:print_stacktrace=1:halt_on_error=1";
}

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:abort_on_error=1";
}
