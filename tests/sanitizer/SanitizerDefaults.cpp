// Sanitizer settings built into every test program and probe, so a run straight
// from ctest or the shell behaves as it does under scripts/test.sh.

extern "C" {

// No test needs a single block of 256 MB; a picture loader that allocated
// what a forged header declares fails here at once instead of paging.
const char* __asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:max_allocation_size_mb=256";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Caches that system libraries keep for the life of the process.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libglib-2.0.so\n";
}

// Reports from inside libraries that are not built with the sanitizer: the
// thread pools of OpenCV (its image operations hand buffers between them)
// and of Qt's image drawing and conversion, the
// objects OpenCV makes once on first use (matrix-expression operations, the
// codec list) behind a lock, and the wake-up descriptor glib's event loop
// makes for a Qt thread and other threads write to, whose synchronisation
// ThreadSanitizer cannot see.
const char* __tsan_default_suppressions()
{
    return "called_from_lib:libgdal.so\n"
           "called_from_lib:libtbb.so\n"
           "deadlock:libgdal.so\n"
           "race:libtbb.so\n"
           "race:libopencv_core.so\n"
           "race:libopencv_imgcodecs.so\n"
           "race:libopencv_imgproc.so\n"
           "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libglib-2.0.so\n";
}

}
