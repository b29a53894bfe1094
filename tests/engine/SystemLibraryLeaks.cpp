// Memory that system libraries keep for the life of the process is not ours
// to free: the leak checker is told to ignore it. Only whole libraries we do
// not build are listed.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    // SDL's video start-up (the engine's window in a second process) opens a
    // session-bus connection whose read buffer the bus library never gives
    // back.
    return "leak:libdbus-1.so\n";
}
