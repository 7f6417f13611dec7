/* Preloaded into peer programs (lrzsz) run on a pseudo-terminal by the interop tests and the
 * benchmarks.
 *
 * On a real serial line tcdrain() waits until the last bytes have left the UART. On a
 * pseudo-terminal it returns at once, while the bytes may still wait in the kernel's flip
 * buffer on their way to the other side; lrzsz drains and then flushes both queues when it
 * exits, so on a pseudo-terminal its final ACK is often thrown away. Holding tcdrain() for a
 * moment gives the line the time a real one would take, so the tests see the peer as it
 * behaves on a real line. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

int tcdrain(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "tcdrain");
    int rc = real ? real(fd) : 0;
    if (isatty(fd)) usleep(100000);
    return rc;
}
